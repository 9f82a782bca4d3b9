// SPDX-License-Identifier: MIT
// ScreenSaverProc as the procedure of a window of this process: creation
// starts one render thread, destruction stops it before the window goes.
#include <gtest/gtest.h>
#include <windows.h>
// Needs the types of windows.h.
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "saver/render_thread.h"
#include "saver/screen_saver.h"
#include "saver/settings_file.h"
#include "tests/saver/setting_record.h"
#include "tests/saver/window_pixels.h"

namespace {

int ThreadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

// Waits a bounded time for the process to reach `expected` threads.
// Waits up to 5 s: tracing workers stop with the frame but linger, idle,
// for up to a second (WorkerPool::IdleTimeout) before they end.
int WaitForThreadCount(int expected) {
    int count = ThreadsOfThisProcess();
    for (int i = 0; i < 250 && count != expected; ++i) {
        Sleep(20);
        count = ThreadsOfThisProcess();
    }
    return count;
}

void PumpMessages() {
    MSG message;
    // WM_QUIT from the window's destruction included: this is not the saver's loop.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// Polls for up to 10 s, handling the window's messages meanwhile.
template <typename Condition>
bool WaitUntil(const Condition& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        PumpMessages();
        Sleep(20);
    }
    return condition();
}

bool AnyDrawn(const std::vector<uint32_t>& pixels) {
    for (uint32_t pixel : pixels) {
        if (pixel != 0) return true;
    }
    return false;
}

void SendDisplayState(HWND window, uint32_t state) {
    std::vector<unsigned char> record = DisplayStateRecord(state);
    SendMessageA(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                 reinterpret_cast<LPARAM>(record.data()));
}

class SaverProcTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        WNDCLASSA saverClass{};
        saverClass.lpfnWndProc = ScreenSaverProc;
        saverClass.hInstance = GetModuleHandleA(nullptr);
        saverClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        saverClass.lpszClassName = "GlintorSaverProcTest";
        RegisterClassA(&saverClass);
    }
    void TearDown() override {
        std::remove(SettingsFilePath);
        PumpMessages();
    }
    HWND Create(int width, int height) {
        return CreateWindowExA(0, "GlintorSaverProcTest", "Preview", WS_POPUP | WS_VISIBLE, 0, 0,
                               width, height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
};

TEST_F(SaverProcTest, CreationStartsExactlyOneRenderThreadAndDestructionEndsIt) {
    const int before = ThreadsOfThisProcess();
    ASSERT_GT(before, 0);
    // A window without area: frames are empty, so the render thread is the
    // only thread that can appear.
    HWND window = Create(0, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SaverWindow, window);
    Sleep(300);
    EXPECT_EQ(ThreadsOfThisProcess(), before + 1);
    DestroyWindow(window);
    EXPECT_EQ(WaitForThreadCount(before), before);
}

TEST_F(SaverProcTest, DestructionStopsTheRenderThreadPromptly) {
    // Whether the destruction meets the thread in a frame or in its wait for
    // the next second, it must be gone at once, and its idle workers soon
    // after.
    std::ofstream(SettingsFilePath, std::ios::binary) << "NumSpheres=20000";
    const int before = ThreadsOfThisProcess();
    HWND window = Create(160, 120);
    ASSERT_NE(window, nullptr);
    Sleep(500);
    PumpMessages();
    const auto start = std::chrono::steady_clock::now();
    DestroyWindow(window);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    EXPECT_EQ(WaitForThreadCount(before), before);
}

// Frames of a few spheres in a small window take milliseconds, so a window
// left alone shows a new frame every second; with the display off it must
// show nothing new, and erasing must not wipe what was drawn.
TEST_F(SaverProcTest, DisplayOffPausesTheFramesAndErasingSparesTheirRows) {
    constexpr int Width = 64;
    constexpr int Height = 48;
    std::ofstream(SettingsFilePath, std::ios::binary) << "NumSpheres=5";
    HWND window = Create(Width, Height);
    ASSERT_NE(window, nullptr);
    const auto topRow = [&] { return ReadBack(window, Width, 1); };
    ASSERT_TRUE(WaitUntil([&] { return AnyDrawn(topRow()); })) << "no row drawn";

    SendDisplayState(window, 0);
    // The row under way, and its frame's last display calls, end first.
    Sleep(500);
    const std::vector<uint32_t> shown = ReadBack(window, Width, Height);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW);
    EXPECT_EQ(ReadBack(window, Width, Height), shown) << "erasing wiped drawn rows";

    HDC dc = GetDC(window);
    RECT client{0, 0, Width, Height};
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, dc);
    // Long enough for a frame or two of the next seconds' scenes.
    for (int i = 0; i < 100; ++i) {
        PumpMessages();
        Sleep(20);
    }
    EXPECT_FALSE(AnyDrawn(topRow())) << "drawn with the display off";

    SendDisplayState(window, 1);
    EXPECT_TRUE(WaitUntil([&] { return AnyDrawn(topRow()); }))
        << "no frame after the display came back";
    DestroyWindow(window);
}

TEST_F(SaverProcTest, RegisterDialogClassesAsksForTheDialog) {
    EXPECT_EQ(RegisterDialogClasses(GetModuleHandleA(nullptr)), TRUE);
}

}  // namespace
