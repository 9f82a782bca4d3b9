// SPDX-License-Identifier: MIT
// The full-screen saver's message table: what ends it, what it answers, and
// the slack of the pointer on displays of different density.
#include "saver/saver_messages.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Messages and parameters the saver must let pass, in Windows' numbering.
constexpr uint32_t Paint = 0x000F;
constexpr uint32_t KeyUp = 0x0101;
constexpr uint32_t LeftButtonUp = 0x0202;
constexpr uint32_t Timer = 0x0113;
constexpr uintptr_t ResumeSuspend = 0x0007;
constexpr uintptr_t PowerStatusChange = 0x000A;
constexpr uintptr_t ResumeAutomatic = 0x0012;
constexpr uintptr_t PowerSettingChange = 0x8013;
constexpr uintptr_t Minimize = 0xF020;
constexpr uintptr_t MonitorPower = 0xF170;
constexpr uintptr_t WaActive = 1;
constexpr uintptr_t WaClickActive = 2;

TEST(SaverMessagesTest, EndsOnInputSleepAndLostActivationOnly) {
    const SaverReaction passOn{SaverClose::Never, false, 0};
    const SaverReaction endInput{SaverClose::Always, true, 0};
    const SaverReaction endPassOn{SaverClose::Always, false, 0};
    const SaverReaction powerKept{SaverClose::Never, true, 1};
    const SaverReaction powerEnds{SaverClose::Always, true, 1};
    const SaverReaction refused{SaverClose::Never, true, 0};
    const struct {
        const char* name;
        uint32_t message;
        uintptr_t wParam;
        SaverReaction expected;
    } cases[] = {
        {"create", WindowMessage::Create, 0, passOn},
        {"paint", Paint, 0, passOn},
        {"timer", Timer, 1, passOn},
        {"cursor hidden", WindowMessage::SetCursor, 0, {SaverClose::Never, true, 1}},
        {"mouse move", WindowMessage::MouseMove, 0, {SaverClose::IfMovedFar, true, 0}},
        {"key", WindowMessage::KeyDown, 0x41, endInput},
        {"system key", WindowMessage::SysKeyDown, 0x12, endInput},
        {"key released", KeyUp, 0x41, passOn},
        {"left button", WindowMessage::LeftButtonDown, 1, endInput},
        {"middle button", WindowMessage::MiddleButtonDown, 0x10, endInput},
        {"right button", WindowMessage::RightButtonDown, 2, endInput},
        {"extra button", WindowMessage::ExtraButtonDown, 0x10020, endInput},
        {"button released", LeftButtonUp, 0, passOn},
        {"wheel", WindowMessage::MouseWheel, 0x00780000, endInput},
        {"wheel back", WindowMessage::MouseWheel, 0xFF880000, endInput},
        {"horizontal wheel", WindowMessage::MouseHorizontalWheel, 0x00780000, endInput},
        {"suspend", WindowMessage::PowerBroadcast, PowerEvent::Suspend, powerEnds},
        {"query suspend", WindowMessage::PowerBroadcast, PowerEvent::QuerySuspend, powerEnds},
        {"battery or mains", WindowMessage::PowerBroadcast, PowerStatusChange, powerKept},
        {"power setting", WindowMessage::PowerBroadcast, PowerSettingChange, powerKept},
        {"resume", WindowMessage::PowerBroadcast, ResumeSuspend, powerKept},
        {"automatic resume", WindowMessage::PowerBroadcast, ResumeAutomatic, powerKept},
        {"another saver", WindowMessage::SysCommand, SystemCommand::ScreenSave, refused},
        {"another saver, system bits", WindowMessage::SysCommand, SystemCommand::ScreenSave | 2,
         refused},
        {"system menu close", WindowMessage::SysCommand, SystemCommand::Close, refused},
        {"minimize", WindowMessage::SysCommand, Minimize, passOn},
        {"monitor power", WindowMessage::SysCommand, MonitorPower, passOn},
        {"deactivated", WindowMessage::Activate, 0, endPassOn},
        {"deactivated, minimized", WindowMessage::Activate, 0x00010000, endPassOn},
        {"activated", WindowMessage::Activate, WaActive, passOn},
        {"activated by click", WindowMessage::Activate, WaClickActive, passOn},
        {"other application", WindowMessage::ActivateApp, 0, endPassOn},
        {"this application", WindowMessage::ActivateApp, 1, passOn},
        {"caption inactive", WindowMessage::NcActivate, 0, endPassOn},
        {"caption active", WindowMessage::NcActivate, 1, passOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SaverReaction reaction = ReactInSaverMode(c.message, c.wParam);
        EXPECT_EQ(reaction.close, c.expected.close);
        EXPECT_EQ(reaction.answered, c.expected.answered);
        EXPECT_EQ(reaction.result, c.expected.result);
    }
}

}  // namespace
