// SPDX-License-Identifier: MIT
// Dialog resource 2003 as it is linked into the module: a classic template,
// field by field, controls in order.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "saver/dialog_ids.h"
#include "saver/screen_saver.h"

namespace {

// Reads the words of a classic dialog template in order.
struct TemplateReader {
    const uint8_t* at;

    uint16_t Word() {
        uint16_t value;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return value;
    }
    uint32_t Dword() {
        uint32_t value;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return value;
    }
    int16_t Short() { return static_cast<int16_t>(Word()); }
    std::string String() {
        std::string text;
        for (uint16_t c = Word(); c != 0; c = Word()) text += static_cast<char>(c);
        return text;
    }
    // A class or resource name: 0xFFFF and an atom, or a string.
    std::string NameOrAtom() {
        uint16_t first;
        std::memcpy(&first, at, sizeof first);
        if (first == 0xFFFF) {
            Word();
            char atom[8];
            std::snprintf(atom, sizeof atom, "#%u", unsigned{Word()});
            return atom;
        }
        return String();
    }
    void AlignToDword(const uint8_t* base) {
        while ((at - base) % 4 != 0) ++at;
    }
};

struct ExpectedControl {
    uint32_t style;
    int16_t x, y, cx, cy;
    uint16_t id;
    const char* windowClass;
    const char* text;
};

TEST(DialogTemplateTest, IsExactlyTheConfigurationDialog) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(DLG_SCRNSAVECONFIGURE),
                                   MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    ASSERT_NE(resource, nullptr);
    const auto* base = static_cast<const uint8_t*>(LockResource(LoadResource(module, resource)));
    ASSERT_NE(base, nullptr);
    TemplateReader in{base};

    EXPECT_EQ(in.Dword(), 0x80C808C0u) << "style";
    EXPECT_EQ(in.Dword(), 0u) << "extended style";
    const uint16_t count = in.Word();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(in.Short(), 0);
    EXPECT_EQ(in.Short(), 0);
    EXPECT_EQ(in.Short(), 186);
    EXPECT_EQ(in.Short(), 94);
    EXPECT_EQ(in.NameOrAtom(), "") << "menu";
    EXPECT_EQ(in.NameOrAtom(), "") << "class";
    EXPECT_EQ(in.String(), "Glintor Configure");
    EXPECT_EQ(in.Word(), 8) << "point size";
    EXPECT_EQ(in.String(), "MS Sans Serif");

    const ExpectedControl controls[] = {
        {0x50010001, 65, 73, 50, 14, IDOK, "#128", "OK"},
        {0x50020000, 7, 35, 69, 8, 0xFFFF, "#130", "Numberf Of Spheres :"},
        {0x50812080, 79, 33, 40, 14, IDC_SPHERE_COUNT, "#129", ""},
    };
    ASSERT_EQ(count, std::size(controls));
    for (const ExpectedControl& control : controls) {
        SCOPED_TRACE(control.text);
        in.AlignToDword(base);
        EXPECT_EQ(in.Dword(), control.style);
        EXPECT_EQ(in.Dword(), 0u) << "extended style";
        EXPECT_EQ(in.Short(), control.x);
        EXPECT_EQ(in.Short(), control.y);
        EXPECT_EQ(in.Short(), control.cx);
        EXPECT_EQ(in.Short(), control.cy);
        EXPECT_EQ(in.Word(), control.id);
        EXPECT_EQ(in.NameOrAtom(), control.windowClass);
        EXPECT_EQ(in.NameOrAtom(), control.text);
        EXPECT_EQ(in.Word(), 0) << "creation data";
    }
}

TEST(DialogTemplateTest, ManifestDeclaresPerMonitorDpiAwareness) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(resource, nullptr);
    const auto* text = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    const std::string manifest(text, SizeofResource(module, resource));
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2,PerMonitor</dpiAwareness>"), std::string::npos);
}

}  // namespace
