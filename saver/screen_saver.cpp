// Our screen-saver layer: WinMain picks the mode from the command line,
// creates the saver or preview window (whose procedure is ScreenSaverProc) or
// shows the configuration dialog, and runs the message loop until the window
// is gone.
#include "saver/screen_saver.h"

#include <cstdlib>

#include "saver/command_line.h"

namespace {

// Saver mode closes on input; preview mode leaves input to its parent.
bool FullScreen = false;

// Mouse movements of up to this many pixels from the first position seen
// are jitter, not a user.
constexpr LONG MouseSlack = 4;
bool HaveFirstCursor = false;
POINT FirstCursor{};

void CloseSaver(HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); }

// The first position is taken when the window is created, so that the
// first movement already counts.
void NoteFirstCursor() { HaveFirstCursor = GetCursorPos(&FirstCursor) != 0; }

bool MouseMovedFar() {
    POINT now;
    if (!GetCursorPos(&now)) return false;
    if (!HaveFirstCursor) {
        FirstCursor = now;
        HaveFirstCursor = true;
        return false;
    }
    return std::labs(now.x - FirstCursor.x) > MouseSlack ||
           std::labs(now.y - FirstCursor.y) > MouseSlack;
}

LRESULT SaverModeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            NoteFirstCursor();
            break;
        case WM_SETCURSOR:
            SetCursor(nullptr);
            return TRUE;
        case WM_MOUSEMOVE:
            if (MouseMovedFar()) CloseSaver(window);
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_XBUTTONDOWN:
        case WM_POWERBROADCAST:
            CloseSaver(window);
            return message == WM_POWERBROADCAST ? TRUE : 0;
        case WM_ACTIVATEAPP:
            if (wParam == FALSE) CloseSaver(window);
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) CloseSaver(window);
            break;
        default:
            break;
    }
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
    // The virtual screen spans every monitor.
    HWND window =
        CreateWindowExA(WS_EX_TOPMOST, SaverWindowClass, SaverWindowTitle, WS_POPUP | WS_VISIBLE,
                        GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                        GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                        nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    SetForegroundWindow(window);
    return RunMessageLoop();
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

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int) {
    const SaverCommand command = ParseCommandLine(arguments);
    int result = 0;
    switch (command.mode) {
        case SaverMode::Saver:
            result = RunSaver(instance);
            break;
        case SaverMode::Preview:
            result = RunPreview(instance, reinterpret_cast<HWND>(command.window));
            break;
        case SaverMode::Configure:
            result = RunConfigure(instance, reinterpret_cast<HWND>(command.window));
            break;
        case SaverMode::None:
            break;
    }
    // At once: a render thread that did not stop in time must not meet the
    // runtime's teardown.
    ExitProcess(static_cast<UINT>(result));
}
