/*
 * Runs the demo motion on a controller and puts things back afterwards. Start records motor 1's
 * velocity command and whether it powered the motor, then downloads and runs the script page's
 * build. Undo stops the script and restores what was recorded. A non-null controller pointer marks
 * a running demo, and Start calls Undo first, so a second Start restores the first run before
 * recording again.
 */
#include "app/DemoMotion.h"

#include "ui/pages/ScriptEditorTab.h"

#include "KOVA/KOVA_Interface.h"
#include "objects/ObjectDictionary.h"

namespace kestrova::gui {
namespace {

constexpr int kDemoMotor = 1;
constexpr int32_t kPowerOnBit = 0x1;

} // namespace

const char* const kDemoScript = "// Ramp motor 1 up and down\n"
                                "speed = 0;\n"
                                "step = 50;\n"
                                "loop:\n"
                                "    speed += step;\n"
                                "    if (speed >= 1000 || speed <= -1000) step = -step;\n"
                                "    setv(_vc, 1, speed);\n"
                                "    sleep(100);\n"
                                "    goto loop;\n";

void CDemoMotion::Start(CKOVA_Interface& controller, CScriptEditorTab& scriptPage) {
    Undo();
    m_controller = &controller;
    float velocityCommand = 0.0f;
    // Saved only when the read succeeds; otherwise Undo writes no velocity back.
    if (controller.GetVal(velocityCommand, obj::kVelocityCommand, kDemoMotor)) {
        m_velocityCommand = velocityCommand;
    }
    int32_t status = 0;
    // Power is switched on only when the status read succeeds and bit 0 is clear. m_poweredOn is
    // true only if the power-on write succeeded, so Undo powers off only a motor this demo
    // powered.
    if (controller.GetVal(status, obj::kStatus, kDemoMotor) && (status & kPowerOnBit) == 0) {
        int32_t powerOn = motorcmd::kPowerOn;
        m_poweredOn = controller.SetVal(powerOn, obj::kCommand, kDemoMotor);
    }
    scriptPage.DownloadScript();
    scriptPage.RunStopScript();
}

void CDemoMotion::Undo() {
    if (m_controller == nullptr) {
        return;
    }
    int32_t stop = syscmd::kStopScript;
    // The system command goes to index 0. It is sent even when the script never started.
    m_controller->SetVal(stop, obj::kSystemCommand, 0);
    if (m_velocityCommand) {
        float command = *m_velocityCommand;
        m_controller->SetVal(command, obj::kVelocityCommand, kDemoMotor);
    }
    if (m_poweredOn) {
        int32_t powerOff = motorcmd::kPowerOff;
        m_controller->SetVal(powerOff, obj::kCommand, kDemoMotor);
    }
    m_controller = nullptr;
    m_velocityCommand.reset();
    m_poweredOn = false;
}

} // namespace kestrova::gui
