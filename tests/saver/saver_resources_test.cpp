// SPDX-License-Identifier: MIT
// The resources of the built GlintorSaver.scr, read the way Windows reads
// them: the module loaded as data, as the Screen Saver Settings and Explorer
// load a saver they only show.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <set>
#include <string>

#include "saver/resource_ids.h"
#include "saver_version.h"

namespace {

const wchar_t* SaverFile() {
    static const std::wstring file = [] {
        const std::string narrow = GLINTOR_SAVER_FILE;
        return std::wstring(narrow.begin(), narrow.end());
    }();
    return file.c_str();
}

class SaverResourcesTest : public testing::Test {
  protected:
    void SetUp() override {
        module = LoadLibraryExW(SaverFile(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << "cannot load " << GLINTOR_SAVER_FILE << " as data";
    }
    void TearDown() override {
        if (module != nullptr) FreeLibrary(module);
    }

    const void* Resource(const char* type, int id, DWORD* size = nullptr) {
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
        if (found == nullptr) return nullptr;
        if (size != nullptr) *size = SizeofResource(module, found);
        HGLOBAL loaded = LoadResource(module, found);
        return loaded != nullptr ? LockResource(loaded) : nullptr;
    }

    HMODULE module = nullptr;
};

TEST_F(SaverResourcesTest, DescriptionIsTheSaversName) {
    wchar_t text[64] = {};
    ASSERT_GT(LoadStringW(module, IDS_DESCRIPTION, text, 64), 0);
    EXPECT_EQ(std::wstring(text), L"Glintor");
}

// The icon directory as the resource compiler stores it.
#pragma pack(push, 2)
struct IconDirectoryEntry {
    BYTE width;  // 0 for 256
    BYTE height;
    BYTE colors;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
struct IconDirectory {
    WORD reserved;
    WORD type;  // 1: icons
    WORD count;
    IconDirectoryEntry entries[1];
};
#pragma pack(pop)

TEST_F(SaverResourcesTest, IconHasEverySizeExplorerShows) {
    const auto* directory = static_cast<const IconDirectory*>(Resource(RT_GROUP_ICON, ID_APP));
    ASSERT_NE(directory, nullptr) << "no icon group " << ID_APP;
    ASSERT_EQ(directory->type, 1);
    std::set<int> sizes;
    for (WORD i = 0; i < directory->count; ++i) {
        const IconDirectoryEntry& entry = directory->entries[i];
        sizes.insert(entry.width == 0 ? 256 : entry.width);
        EXPECT_EQ(entry.bitCount, 32) << "entry " << i;
    }
    for (const int size : {16, 20, 24, 32, 40, 48, 64, 128, 256}) {
        EXPECT_EQ(sizes.count(size), 1u) << "no " << size << " px image";
    }

    // Each size as Windows picks and decodes it (256 is stored as PNG).
    for (const int size : {16, 32, 48, 256}) {
        SCOPED_TRACE(size);
        const int id = LookupIconIdFromDirectoryEx(
            reinterpret_cast<PBYTE>(const_cast<IconDirectory*>(directory)), TRUE, size, size,
            LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0);
        DWORD bytes = 0;
        const void* image = Resource(RT_ICON, id, &bytes);
        ASSERT_NE(image, nullptr);
        HICON icon = CreateIconFromResourceEx(static_cast<PBYTE>(const_cast<void*>(image)), bytes,
                                              TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP color{};
        EXPECT_NE(GetObjectW(info.hbmColor, sizeof color, &color), 0);
        EXPECT_EQ(color.bmWidth, size);
        EXPECT_EQ(color.bmHeight, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

std::wstring VersionString(const std::string& block, const wchar_t* name) {
    UINT length = 0;
    wchar_t* text = nullptr;
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + std::wstring(name);
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) ||
        text == nullptr) {
        return L"(none)";
    }
    return std::wstring(text);
}

TEST(SaverVersionTest, VersionIsTheProjects) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(SaverFile(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(SaverFile(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD high = MAKELONG(GLINTOR_VERSION_MINOR, GLINTOR_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, GLINTOR_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);

    const std::string text = GLINTOR_VERSION_TEXT;
    const std::wstring version(text.begin(), text.end());
    EXPECT_EQ(VersionString(block, L"FileVersion"), version);
    EXPECT_EQ(VersionString(block, L"ProductVersion"), version);
    EXPECT_EQ(VersionString(block, L"ProductName"), L"Glintor");
    EXPECT_EQ(VersionString(block, L"OriginalFilename"), L"GlintorSaver.scr");
}

}  // namespace
