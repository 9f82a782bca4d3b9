// SPDX-License-Identifier: MIT
// Our screen-saver layer: WinMain picks the mode from the command line,
// creates the saver or preview window (whose procedure is ScreenSaverProc) or
// shows the configuration dialog, and runs the message loop until the window
// is gone.
#include "saver/screen_saver.h"

#include <cstdint>

#include "core/util/pointer_slack.h"
#include "saver/command_line.h"
#include "saver/saver_messages.h"

// The message table declares Windows' numbers itself, so it builds on the
// host; here they are checked against the platform's.
static_assert(WindowMessage::Create == WM_CREATE && WindowMessage::Activate == WM_ACTIVATE);
static_assert(WindowMessage::SetCursor == WM_SETCURSOR);
static_assert(WindowMessage::ActivateApp == WM_ACTIVATEAPP);
static_assert(WindowMessage::NcActivate == WM_NCACTIVATE);
static_assert(WindowMessage::KeyDown == WM_KEYDOWN && WindowMessage::SysKeyDown == WM_SYSKEYDOWN);
static_assert(WindowMessage::SysCommand == WM_SYSCOMMAND);
static_assert(WindowMessage::MouseMove == WM_MOUSEMOVE);
static_assert(WindowMessage::LeftButtonDown == WM_LBUTTONDOWN);
static_assert(WindowMessage::RightButtonDown == WM_RBUTTONDOWN);
static_assert(WindowMessage::MiddleButtonDown == WM_MBUTTONDOWN);
static_assert(WindowMessage::ExtraButtonDown == WM_XBUTTONDOWN);
static_assert(WindowMessage::MouseWheel == WM_MOUSEWHEEL);
static_assert(WindowMessage::MouseHorizontalWheel == WM_MOUSEHWHEEL);
static_assert(WindowMessage::PowerBroadcast == WM_POWERBROADCAST);
static_assert(PowerEvent::Suspend == PBT_APMSUSPEND);
static_assert(PowerEvent::QuerySuspend == PBT_APMQUERYSUSPEND);
static_assert(SystemCommand::Close == SC_CLOSE && SystemCommand::ScreenSave == SC_SCREENSAVE);

namespace {

// Saver mode closes on input; preview mode leaves input to its parent.
bool FullScreen = false;

// Mouse movements within the slack of the first position seen are jitter,
// not a user. The slack follows the density of the monitor under the
// pointer, which this per-monitor aware process sees in physical pixels.
bool HaveFirstCursor = false;
POINT FirstCursor{};
int32_t CursorSlack = PointerSlack(0);

void CloseSaver(HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); }

// shcore.dll's GetDpiForMonitor, declared here; MDT_EFFECTIVE_DPI is 0.
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int EffectiveDpi = 0;

// The monitor's DPI where Windows knows one (8.1 and later), else the
// system's; 0 when neither can be had.
UINT DpiAt(POINT point) {
    UINT dpi = 0;
    // From the system folder only, never from beside the saver.
    if (HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        // Through void(*)(), which any function pointer may be cast to and from.
        const auto getDpi = reinterpret_cast<GetDpiForMonitorFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0;
        UINT y = 0;
        if (getDpi != nullptr && SUCCEEDED(getDpi(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST),
                                                  EffectiveDpi, &x, &y))) {
            dpi = x;
        }
        FreeLibrary(shcore);
    }
    if (dpi != 0) return dpi;
    if (HDC screen = GetDC(nullptr)) {
        const int systemDpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        if (systemDpi > 0) return static_cast<UINT>(systemDpi);
    }
    return 0;
}

void NoteFirstCursor(POINT at) {
    FirstCursor = at;
    HaveFirstCursor = true;
    CursorSlack = PointerSlack(DpiAt(at));
}

bool MouseMovedFar() {
    POINT now;
    if (!GetCursorPos(&now)) return false;
    if (!HaveFirstCursor) {
        NoteFirstCursor(now);
        return false;
    }
    return MovedBeyondSlack(int64_t{now.x} - FirstCursor.x, int64_t{now.y} - FirstCursor.y,
                            CursorSlack);
}

// The virtual screen, which spans every monitor.
RECT VirtualScreen() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
            top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

LRESULT SaverModeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first position is taken when the window is created, so that the
    // first movement already counts.
    POINT at;
    if (message == WM_CREATE && GetCursorPos(&at)) NoteFirstCursor(at);
    // A monitor added, removed or resized: the window covers them all again.
    if (message == WM_DISPLAYCHANGE) {
        const RECT screen = VirtualScreen();
        SetWindowPos(window, nullptr, screen.left, screen.top, screen.right - screen.left,
                     screen.bottom - screen.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (message == WM_SETCURSOR) SetCursor(nullptr);
    const SaverReaction reaction = ReactInSaverMode(message, wParam);
    if (reaction.close == SaverClose::Always ||
        (reaction.close == SaverClose::IfMovedFar && MouseMovedFar())) {
        CloseSaver(window);
    }
    if (reaction.answered) return reaction.result;
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterSaverClass(HINSTANCE instance) {
    WNDCLASSA saverClass{};
    saverClass.lpfnWndProc = ScreenSaverProc;
    saverClass.hInstance = instance;
    // The preview's pointer; the full-screen saver hides it on WM_SETCURSOR.
    saverClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    saverClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    saverClass.lpszClassName = SaverWindowClass;
    return RegisterClassA(&saverClass) != 0;
}

int RunMessageLoop() {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

int RunSaver(HINSTANCE instance) {
    if (HWND running = FindWindowA(SaverWindowClass, SaverWindowTitle)) {
        SetForegroundWindow(running);
        return 0;
    }
    if (!RegisterSaverClass(instance)) return 1;
    FullScreen = true;
    const RECT screen = VirtualScreen();
    HWND window =
        CreateWindowExA(WS_EX_TOPMOST, SaverWindowClass, SaverWindowTitle, WS_POPUP | WS_VISIBLE,
                        screen.left, screen.top, screen.right - screen.left,
                        screen.bottom - screen.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    SetForegroundWindow(window);
    return RunMessageLoop();
}

// A parent whose process ends without destroying it (killed, crashed) may
// leave the preview behind, tracing on every core for nobody: so it is
// looked for this often, and the preview ends when it is gone.
constexpr UINT ParentWatchInterval = 250;
HWND PreviewParent = nullptr;
HWND PreviewWindow = nullptr;

void CALLBACK EndWithParent(HWND, UINT, UINT_PTR, DWORD) {
    if (IsWindow(PreviewParent)) return;
    // The preview may already have gone with it, unannounced.
    if (!IsWindow(PreviewWindow) || !DestroyWindow(PreviewWindow)) PostQuitMessage(0);
}

int RunPreview(HINSTANCE instance, HWND parent) {
    if (!IsWindow(parent) || !RegisterSaverClass(instance)) return 1;
    RECT client;
    GetClientRect(parent, &client);
    // A child window goes when its parent goes, which ends the loop.
    HWND window = CreateWindowExA(0, SaverWindowClass, PreviewWindowTitle, WS_CHILD | WS_VISIBLE, 0,
                                  0, client.right - client.left, client.bottom - client.top, parent,
                                  nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    PreviewParent = parent;
    PreviewWindow = window;
    SetTimer(nullptr, 0, ParentWatchInterval, EndWithParent);
    return RunMessageLoop();
}

// The dialog manager expects a pointer-sized result; the exported procedure
// keeps its BOOL.
INT_PTR CALLBACK ConfigureDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ScreenSaverConfigureDialog(dialog, message, wParam, lParam);
}

int RunConfigure(HINSTANCE instance, HWND owner) {
    if (!RegisterDialogClasses(instance)) return 0;
    DialogBoxParamA(instance, MAKEINTRESOURCEA(DLG_SCRNSAVECONFIGURE), owner, ConfigureDialogProc,
                    0);
    return 0;
}

}  // namespace

extern "C" LRESULT WINAPI DefScreenSaverProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (FullScreen) return SaverModeMessage(window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The whole line: the runtime's tail starts inside an unquoted program
    // path that holds blanks.
    const SaverCommand command = ParseCommandLine(GetCommandLineW());
    int result = 0;
    switch (command.mode) {
        case SaverMode::Saver:
            result = RunSaver(instance);
            break;
        case SaverMode::Preview:
            result = RunPreview(instance, reinterpret_cast<HWND>(command.window));
            break;
        case SaverMode::Configure:
            result = RunConfigure(instance, command.ownedByForeground
                                                ? GetForegroundWindow()
                                                : reinterpret_cast<HWND>(command.window));
            break;
        case SaverMode::None:
            break;
    }
    // At once: a render thread that did not stop in time must not meet the
    // runtime's teardown.
    ExitProcess(static_cast<UINT>(result));
}
