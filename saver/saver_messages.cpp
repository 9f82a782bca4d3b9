// SPDX-License-Identifier: MIT
// The full-screen saver's message table.
#include "saver/saver_messages.h"

namespace {

constexpr SaverReaction PassOn{SaverClose::Never, false, 0};
constexpr SaverReaction CloseAndPassOn{SaverClose::Always, false, 0};
constexpr SaverReaction CloseAndAnswerZero{SaverClose::Always, true, 0};

constexpr intptr_t True = 1;
constexpr intptr_t False = 0;

uintptr_t LowWord(uintptr_t value) { return value & 0xFFFF; }

}  // namespace

SaverReaction ReactInSaverMode(uint32_t message, uintptr_t wParam) {
    switch (message) {
        case WindowMessage::SetCursor:
            return {SaverClose::Never, true, True};
        case WindowMessage::MouseMove:
            return {SaverClose::IfMovedFar, true, 0};
        case WindowMessage::KeyDown:
        case WindowMessage::SysKeyDown:
        case WindowMessage::LeftButtonDown:
        case WindowMessage::MiddleButtonDown:
        case WindowMessage::RightButtonDown:
        case WindowMessage::ExtraButtonDown:
        case WindowMessage::MouseWheel:
        case WindowMessage::MouseHorizontalWheel:
            return CloseAndAnswerZero;
        case WindowMessage::PowerBroadcast:
            // TRUE also grants a query to suspend: the saver is closing
            // then, and must not keep the machine awake.
            if (wParam == PowerEvent::Suspend || wParam == PowerEvent::QuerySuspend) {
                return {SaverClose::Always, true, True};
            }
            return {SaverClose::Never, true, True};
        case WindowMessage::SysCommand: {
            // FALSE keeps Windows from starting a saver over the running one
            // and the system menu from closing it.
            const uintptr_t command = wParam & 0xFFF0;
            if (command == SystemCommand::ScreenSave || command == SystemCommand::Close) {
                return {SaverClose::Never, true, False};
            }
            return PassOn;
        }
        case WindowMessage::Activate:
            return LowWord(wParam) == 0 ? CloseAndPassOn : PassOn;
        case WindowMessage::ActivateApp:
        case WindowMessage::NcActivate:
            return wParam == 0 ? CloseAndPassOn : PassOn;
        default:
            return PassOn;
    }
}
