// SPDX-License-Identifier: MIT
// How the full-screen saver answers its window's messages: which ones end
// it, which it answers itself and what it answers. It ends on a key, a mouse
// button, the wheel, a mouse movement beyond the slack, the loss of
// activation and the machine going to sleep; it refuses to be replaced by
// another saver or closed by the system menu. Kept free of Windows headers,
// so the host tests run the very table that the saver uses; the message
// numbers are Windows' own.
#pragma once

#include <cstdint>

namespace WindowMessage {
inline constexpr uint32_t Create = 0x0001;
inline constexpr uint32_t Activate = 0x0006;
inline constexpr uint32_t SetCursor = 0x0020;
inline constexpr uint32_t ActivateApp = 0x001C;
inline constexpr uint32_t NcActivate = 0x0086;
inline constexpr uint32_t KeyDown = 0x0100;
inline constexpr uint32_t SysKeyDown = 0x0104;
inline constexpr uint32_t SysCommand = 0x0112;
inline constexpr uint32_t MouseMove = 0x0200;
inline constexpr uint32_t LeftButtonDown = 0x0201;
inline constexpr uint32_t RightButtonDown = 0x0204;
inline constexpr uint32_t MiddleButtonDown = 0x0207;
inline constexpr uint32_t MouseWheel = 0x020A;
inline constexpr uint32_t ExtraButtonDown = 0x020B;
inline constexpr uint32_t MouseHorizontalWheel = 0x020E;
inline constexpr uint32_t PowerBroadcast = 0x0218;
}  // namespace WindowMessage

// The wParam of a power broadcast: the two that mean the machine goes to
// sleep. Every other one (battery level, power source, resumption, a
// registered setting) leaves the saver running.
namespace PowerEvent {
inline constexpr uintptr_t QuerySuspend = 0x0000;
inline constexpr uintptr_t Suspend = 0x0004;
}  // namespace PowerEvent

// The wParam of a system command; its low four bits are the system's own.
namespace SystemCommand {
inline constexpr uintptr_t Close = 0xF060;
inline constexpr uintptr_t ScreenSave = 0xF140;
}  // namespace SystemCommand

enum class SaverClose {
    Never,
    Always,
    // When the pointer has left the slack around where it first was.
    IfMovedFar,
};

struct SaverReaction {
    SaverClose close = SaverClose::Never;
    // True: the saver answers `result` itself; false: the default window
    // handling answers.
    bool answered = false;
    intptr_t result = 0;
};

// The saver's reaction to one message in full-screen mode. For SetCursor
// the answer is TRUE and the caller hides the pointer.
SaverReaction ReactInSaverMode(uint32_t message, uintptr_t wParam);
