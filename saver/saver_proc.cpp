// The saver window's message hook and the dialog-class hook: the window's
// creation starts the render thread, its destruction stops it; everything
// else is the default handler's.
#include "saver/render_thread.h"
#include "saver/screen_saver.h"

extern "C" BOOL WINAPI RegisterDialogClasses(HANDLE) { return TRUE; }

extern "C" LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // The handle is stored first, so the thread always finds it.
            SaverWindow = window;
            StartRenderThread();
            break;
        case WM_DESTROY:
            StopRenderThread();
            break;
        default:
            break;
    }
    return DefScreenSaverProc(window, message, wParam, lParam);
}
