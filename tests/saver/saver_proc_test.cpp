// SPDX-License-Identifier: MIT
// ScreenSaverProc as the procedure of a window of this process: creation
// starts one render thread, destruction stops it before the window goes;
// the display's state, the power source and a change of the monitors as
// the render thread follows them.
#include <gtest/gtest.h>
#include <windows.h>
// Needs the types of windows.h.
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "core/util/worker_pool.h"
#include "saver/render_thread.h"
#include "saver/screen_saver.h"
#include "saver/settings_file.h"
#include "saver/thread_budget.h"
#include "tests/saver/memory_surface.h"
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

// The saver leaves by ExitProcess at once; this program leaves through main
// and the runtime's exit, which can deadlock with a thread ending at the
// same moment (seen once under Wine). The worker pool's idle threads end
// IdleTimeout after the last frame of any test, so the program waits for
// twice that before it leaves.
class PoolThreadsEndBeforeExit : public testing::Environment {
  public:
    void TearDown() override { std::this_thread::sleep_for(2 * WorkerPool::IdleTimeout); }
};

[[maybe_unused]] testing::Environment* const EndPoolThreadsBeforeExit =
    testing::AddGlobalTestEnvironment(new PoolThreadsEndBeforeExit);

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

void SendSetting(HWND window, const std::vector<unsigned char>& record) {
    SendMessageA(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                 reinterpret_cast<LPARAM>(record.data()));
}

void SendDisplayState(HWND window, uint32_t state) {
    SendSetting(window, DisplayStateRecord(state));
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
        if (parent != nullptr) DestroyWindow(parent);
        std::remove(SettingsFilePath);
        PumpMessages();
    }
    HWND Create(int width, int height) {
        return CreateWindowExA(0, "GlintorSaverProcTest", "Preview", WS_POPUP | WS_VISIBLE, 0, 0,
                               width, height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    // A preview: a child of a window of its own.
    HWND CreatePreview(int width, int height) {
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        return CreateWindowExA(0, "GlintorSaverProcTest", "Preview", WS_CHILD | WS_VISIBLE, 0, 0,
                               width, height, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    HWND parent = nullptr;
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

// The window fitted to new monitors, then told of the change, as our
// screen-saver layer does: frames of the new size follow within a second
// or two, from the top row.
TEST_F(SaverProcTest, DisplayChangeRefitsTheFrames) {
    constexpr int Width = 64;
    constexpr int Height = 48;
    constexpr int NewWidth = 96;
    constexpr int NewHeight = 72;
    std::ofstream(SettingsFilePath, std::ios::binary) << "NumSpheres=5";
    HWND window = Create(Width, Height);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return AnyDrawn(ReadBack(window, Width, 1)); }));

    SetWindowPos(window, nullptr, 0, 0, NewWidth, NewHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    const auto changed = static_cast<uint32_t>(std::time(nullptr));
    SendMessageA(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(NewWidth, NewHeight));
    // A frame of the new size, begun after the change: its top row is the
    // new size's, right to the last column.
    const auto newFrameShown = [&] {
        const std::vector<uint32_t> top = ReadBack(window, NewWidth, 1);
        for (uint32_t seed = changed; seed <= changed + 3; ++seed) {
            const std::vector<uint32_t> expected = FramePixels(seed, 5, NewWidth, NewHeight);
            if (std::equal(top.begin(), top.end(), expected.begin())) return true;
        }
        return false;
    };
    EXPECT_TRUE(WaitUntil(newFrameShown)) << "no frame of the new size after the change";
    DestroyWindow(window);
}

// Windows, and Wine as it starts its desktop, also announce display changes
// that move nothing: the frames are left alone then, not blackened and
// begun again (at a million spheres the new scene would leave the window
// black for a while).
TEST_F(SaverProcTest, DisplayChangeThatMovesNothingLeavesTheFrames) {
    constexpr int Width = 64;
    constexpr int Height = 48;
    std::ofstream(SettingsFilePath, std::ios::binary) << "NumSpheres=1000000";
    HWND window = Create(Width, Height);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return AnyDrawn(ReadBack(window, Width, 1)); }));
    SendMessageA(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(Width, Height));
    for (int i = 0; i < 50; ++i) {
        PumpMessages();
        ASSERT_TRUE(AnyDrawn(ReadBack(window, Width, 1))) << "the frame was wiped";
        Sleep(10);
    }
    DestroyWindow(window);
}

// Processor time of each thread of this process, in 100 ns units.
std::map<DWORD, ULONGLONG> ThreadTimes() {
    std::map<DWORD, ULONGLONG> times;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return times;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        FILETIME created, exited, kernel, user;
        if (thread != nullptr && GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
            const auto ticks = [](const FILETIME& t) {
                return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime;
            };
            times[entry.th32ThreadID] = ticks(kernel) + ticks(user);
        }
        if (thread != nullptr) CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return times;
}

// The threads that computed for at least a tenth of `milliseconds`: the
// tracing ones. The worker pool keeps idle threads from earlier frames, so
// the number of threads alone would say nothing.
int BusyThreads(DWORD milliseconds) {
    const std::map<DWORD, ULONGLONG> before = ThreadTimes();
    for (DWORD waited = 0; waited < milliseconds; waited += 20) {
        PumpMessages();
        Sleep(20);
    }
    int busy = 0;
    for (const auto& [id, time] : ThreadTimes()) {
        const auto earlier = before.find(id);
        const ULONGLONG start = earlier != before.end() ? earlier->second : 0;
        if (time - start >= ULONGLONG{milliseconds} * 10000 / 10) ++busy;
    }
    return busy;
}

// Scenes that take seconds keep every thread they are given busy.
TEST_F(SaverProcTest, ThreadsFollowTheSettingTheBatteryAndThePreview) {
    const struct {
        const char* name;
        const char* settings;
        bool preview;
        bool onBattery;
        int threads;
    } cases[] = {
        {"the Threads setting", "NumSpheres=1000000\nThreads=3", false, false, 3},
        {"half of them on battery", "NumSpheres=1000000\nThreads=4", false, true, 2},
        {"all of them on battery when asked", "NumSpheres=1000000\nThreads=3\nOnBattery=all", false,
         true, 3},
        {"the preview", "NumSpheres=1000000", true, false, MaxPreviewThreads},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(SettingsFilePath, std::ios::binary) << c.settings;
        HWND window = c.preview ? CreatePreview(320, 240) : Create(320, 240);
        ASSERT_NE(window, nullptr);
        if (c.onBattery) SendSetting(window, SettingRecord(PowerSourceGuid, 4, 1));
        // The scene's generation and tree first, then its rows.
        const int busy = BusyThreads(3000);
        // The tracing threads, and the render thread that shows their rows.
        EXPECT_LE(busy, c.threads + 1);
        EXPECT_GE(busy, std::min(c.threads, static_cast<int>(std::thread::hardware_concurrency())));
        DestroyWindow(window);
        if (parent != nullptr) DestroyWindow(parent);
        parent = nullptr;
    }
}

TEST_F(SaverProcTest, RegisterDialogClassesAsksForTheDialog) {
    EXPECT_EQ(RegisterDialogClasses(GetModuleHandleA(nullptr)), TRUE);
}

}  // namespace
