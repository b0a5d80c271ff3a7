// One virtual motor controller: its objects, motors, inputs and outputs, script memory and
// system commands. Answers requests of the object protocol exactly as a device would, whatever
// line (serial frame or CAN message) carried them. Not thread-safe: its owner locks.
#pragma once

#include "FlashMemory.h"
#include "InputCommandSupervisor.h"
#include "IoModel.h"
#include "KOVA/ProtocolFrame.h"
#include "ModelTable.h"
#include "MotorModel.h"
#include "ObjectStore.h"
#include "ScriptEngine.h"
#include "ScriptSlot.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kestrova::sim {

class VirtualController final : public ScriptHost {
public:
    // The motion model advances in steps of this length, whatever the caller's rhythm.
    static constexpr double kStepSeconds = 0.001;

    // The controller on a CAN bus that answers to a device id, or nullptr.
    using CanDirectory = std::function<VirtualController*(int deviceId)>;

    // configuredId names the controller's flash section; the id it answers to comes from its
    // configuration (the configured id until a saved _device_id says otherwise). Without an
    // engine the controller runs scripts on its own bytecode machine.
    VirtualController(int configuredId, const ModelSpec& model, FlashMemory& flash,
                      std::unique_ptr<ScriptEngine> engine = nullptr);

    int ConfiguredId() const { return m_configuredId; }
    int DeviceId() const { return m_deviceId; }
    int CanBitrateKbit() const { return m_canBitrateKbit; }
    const ModelSpec& Model() const { return m_store.Model(); }

    // A read or write request gets its answer: class 0x40 with the value, 0x20 with the value as
    // accepted (limited), or 0x80 when refused. Answers carry the object's own type code.
    // Frames of any other class get no answer.
    std::optional<ObjectMessage> Handle(const ObjectMessage& request);

    // Lets this much time pass, in fixed steps.
    void Advance(double seconds);

    // Set by _system_command 9090: the line is to be handed to the boot loader. Reading clears it.
    bool TakeBootLoaderRequest();
    // Without a serial port of its own (behind a CAN adapter) there is no boot loader to go to.
    void SetBootLoaderReachable(bool reachable) { m_bootLoaderReachable = reachable; }
    // Puts the controller on a CAN bus: its scripts reach the others there with getrv/setrv.
    void JoinCanBus(CanDirectory directory) { m_canBus = std::move(directory); }
    // After a firmware download: the controller starts again.
    void Restart();
    // After a complete firmware download: the controller starts again running that image, so it
    // reports the image's software (and hardware) version from then on. An image without an
    // information block for this model leaves the versions as they were.
    void InstallFirmware(std::span<const uint8_t> image);

    // Direct access without the line's access rules, for tests and tools. Peek reads any object
    // on a valid sub-index. Poke writes like a line write, and also sets what the line cannot:
    // input levels (_di_value, _ai_value, _pi_value pin them), faults (_fault: raise bits, 0
    // clears), the supply (_battery_voltage), the temperature (_temperature).
    std::optional<WireValue> Peek(int index, int subIndex) const;
    bool Poke(int index, int subIndex, const WireValue& value);
    // The mechanics of a motor (1 = first): a load torque, shorted leads. It stays through a
    // reset, as a jammed shaft would. False for a motor the model does not have.
    bool SetLoad(int motor, const MotorLoad& load);

    bool ScriptRunning() const { return m_scriptRunning; }
    const ScriptSlot& Script() const { return m_script; }

    // ScriptHost: a script sees the objects as the line does.
    bool ReadObject(int index, int subIndex, WireValue& value) override;
    bool WriteObject(int index, int subIndex, const WireValue& value) override;
    bool ReadRemoteObject(int deviceId, int index, int subIndex, WireValue& value) override;
    bool WriteRemoteObject(int deviceId, int index, int subIndex, const WireValue& value) override;

private:
    std::optional<WireValue> Write(const ObjectEntry& entry, int subIndex, const WireValue& value);
    std::optional<WireValue> WriteSetPoint(int index, int motor, const WireValue& value);
    bool MotorCommand(int motor, int32_t code);
    bool SystemCommand(int32_t code);
    bool SaveToFlash();
    void LoadConfiguration();
    void Reboot();
    bool StartScript();
    void StopScript();
    void WriteDigitalOutputs(int32_t mask);
    // The controller that a script's remote access reaches: itself by its own id, another
    // only over a CAN bus.
    VirtualController* RemotePeer(int deviceId);
    int32_t SystemStatus() const;

    void Step(double seconds);
    void ApplyInputCommands(const std::vector<CommandInput>& inputs);
    MotorSettings Settings(int motor) const;
    void Publish();
    float BatteryVoltage() const;

    int m_configuredId;
    int m_deviceId;
    int m_canBitrateKbit = 1000;
    FlashMemory& m_flash;
    ObjectStore m_store;
    std::vector<MotorModel> m_motors;
    std::vector<MotorSettings> m_settings;
    std::vector<MotorLoad> m_loads;
    InputCommandSupervisor m_inputCommands{0};
    IoModel m_io;
    ScriptSlot m_script;
    std::unique_ptr<ScriptEngine> m_engine;
    CanDirectory m_canBus;
    bool m_scriptRunning = false;
    bool m_bootLoaderRequested = false;
    bool m_bootLoaderReachable = true;
    std::optional<float> m_pinnedSupply;
    // The versions of the last firmware image installed; none: the model's own.
    std::optional<float> m_installedSoftwareVersion;
    std::optional<float> m_installedHardwareVersion;
    double m_pendingSeconds = 0.0;
};

} // namespace kestrova::sim
