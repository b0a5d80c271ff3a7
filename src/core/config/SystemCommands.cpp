/*
 * Maps each configuration system command to the code written to the system-command object and to
 * the pause the controller needs afterwards, then sends a command and waits out that pause.
 */
#include "config/SystemCommands.h"

#include "objects/ObjectDictionary.h"
#include "platform/Clock.h"

namespace kestrova {
namespace {

// Storing the flash or restoring the factory values takes the controller this long; an
// exchange sent meanwhile goes unanswered.
constexpr int kFlashWaitMs = 100;

} // namespace

// Reset falls through to the final return, so any value outside the four enumerators also yields
// the reset code.
int32_t SystemCommandCode(ConfigSystemCommand command) {
    switch (command) {
    case ConfigSystemCommand::SaveToFlash:
        return syscmd::kSaveToFlash;
    case ConfigSystemCommand::LoadFromFlash:
        return syscmd::kLoadFromFlash;
    case ConfigSystemCommand::FactoryDefaults:
        return syscmd::kFactoryDefaults;
    case ConfigSystemCommand::Reset:
        break;
    }
    return syscmd::kReset;
}

int SystemCommandWaitMs(ConfigSystemCommand command) {
    const bool writesFlash = command == ConfigSystemCommand::SaveToFlash ||
                             command == ConfigSystemCommand::FactoryDefaults;
    return writesFlash ? kFlashWaitMs : 0;
}

bool SendConfigSystemCommand(CKOVA_Interface& controller, ConfigSystemCommand command) {
    int32_t value = SystemCommandCode(command);
    const bool acknowledged = controller.SetVal(value, obj::kSystemCommand, 0);
    // The pause runs whether or not the write was acknowledged, so a command the controller did
    // act on still gets its time.
    if (const int wait = SystemCommandWaitMs(command); wait > 0) {
        SleepMs(wait);
    }
    return acknowledged;
}

} // namespace kestrova
