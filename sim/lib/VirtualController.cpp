/*
 * Simulates one motor controller. An object store answers protocol requests, motor models move in
 * fixed time steps, and an optional script runs after each step. Handle turns a request into
 * ReadObject or into Write, which dispatches commands, set-points and script download, and passes
 * any other object through LimitSetting before storing it. Advance gathers elapsed time and runs
 * Step in fixed slices. Publish copies motor, I/O and system state back into the store, so it must
 * follow any change a client should see. Reboot rebuilds everything from factory defaults, flash
 * and the installed firmware versions.
 */
#include "VirtualController.h"

#include "FactoryDefaults.h"
#include "SettingLimits.h"
#include "SimObjects.h"
#include "firmware/FirmwareInfo.h"

#include <algorithm>
#include <cmath>

namespace kestrova::sim {
namespace {

namespace o = objects;

// Catching up after a long pause (a stopped debugger, a suspended process) is capped so one
// request never waits for minutes of simulated motion.
constexpr double kLongestCatchUp = 5.0;

// Only these four codes can be decoded. A write with any other type gets an error answer before
// DecodeValue runs.
bool IsKnownTypeCode(uint8_t code) {
    return code == kProtoInt8 || code == kProtoInt16 || code == kProtoInt32 || code == kProtoFloat;
}

// The answer keeps the index, sub-index and type code so the client can match it to its request,
// but it carries no value.
ObjectMessage ErrorAnswer(const ObjectMessage& request) {
    ObjectMessage answer = request;
    answer.command = kClassError | TypeCodeOf(request.command);
    answer.value = {};
    return answer;
}

// The value is encoded in the object's own type, not the request's, so an int32 write to a float
// object is answered as a float.
ObjectMessage ValueAnswer(const ObjectMessage& request, uint8_t commandClass,
                          const ObjectEntry& entry, const WireValue& value) {
    ObjectMessage answer = request;
    answer.command = static_cast<uint8_t>(commandClass | entry.ProtocolTypeCode());
    answer.value = value.isFloat ? EncodeValue(entry.ProtocolTypeCode(), value.real)
                                 : EncodeValue(entry.ProtocolTypeCode(), value.integer);
    return answer;
}

WireValue Integer(int32_t value) {
    WireValue wire;
    wire.integer = value;
    return wire;
}

WireValue Real(float value) {
    WireValue wire;
    wire.isFloat = true;
    wire.real = value;
    return wire;
}

} // namespace

// The constructor ends in Reboot, so a new controller already holds defaults, flash contents and
// published state. Loads live in m_loads so they survive each reboot.
VirtualController::VirtualController(int configuredId, const ModelSpec& model, FlashMemory& flash,
                                     std::unique_ptr<ScriptEngine> engine)
    : m_configuredId(configuredId), m_deviceId(configuredId), m_flash(flash), m_store(model),
      m_loads(static_cast<size_t>(model.motors)), m_io(model),
      m_engine(engine ? std::move(engine) : MakeScriptMachine()) {
    Reboot();
}

void VirtualController::Reboot() {
    // Stopping first clears m_scriptRunning, so the startup-run check below loads and starts the
    // script afresh instead of finding it already running.
    StopScript();
    // Fresh motor models lose position, faults and set-points. Only the loads are carried over.
    m_motors.assign(static_cast<size_t>(Model().motors), MotorModel(Model()));
    for (size_t motor = 0; motor < m_motors.size(); ++motor) {
        m_motors[motor].SetLoad(m_loads[motor]);
    }
    m_inputCommands = InputCommandSupervisor(Model().motors);
    // Versions from an accepted firmware image override the identity defaults, and because they
    // are kept in members they survive every later reboot.
    WriteIdentity(m_store, m_configuredId);
    if (m_installedSoftwareVersion) {
        m_store.SetFloat(o::kSoftwareVersion, 0, *m_installedSoftwareVersion);
    }
    if (m_installedHardwareVersion) {
        m_store.SetFloat(o::kHardwareVersion, 0, *m_installedHardwareVersion);
    }
    LoadConfiguration();
    // Read after flash is loaded, so a saved device id or bit rate takes effect only here.
    // RemotePeer matches on m_deviceId, not on the configured id.
    m_deviceId = m_store.GetInt(o::kDeviceId, 0);
    m_canBitrateKbit = m_store.GetInt(o::kCanBitrate, 0);
    m_settings.clear();
    for (int motor = 1; motor <= Model().motors; ++motor) {
        m_settings.push_back(Settings(motor));
    }
    // A script saved in flash is restored and loaded but not run. It runs only if startup-run is
    // set below. If Restore fails, no program is loaded.
    if (const FlashImage* image = m_flash.Find(m_configuredId); image && !image->script.empty()) {
        if (m_script.Restore(image->script)) {
            m_engine->Load(m_script.Program(), m_script.VariableCount());
            m_store.SetScriptVariableCount(m_script.VariableCount());
        }
    }
    for (int motor = 1; motor <= Model().motors; ++motor) {
        // Only the value 1 powers the motor at startup. Values 0 and 2 leave it off here.
        if (m_store.GetInt(o::kStartupPowerOn, motor) == 1) {
            m_motors[static_cast<size_t>(motor - 1)].PowerOn();
        }
    }
    if (m_store.GetInt(o::kStartupScriptRun, 0) != 0) {
        StartScript();
    }
    Publish();
}

void VirtualController::Restart() {
    Reboot();
}

// An invalid image, or one for another product, changes no version but still reboots the
// controller.
void VirtualController::InstallFirmware(std::span<const uint8_t> image) {
    const FirmwareInfo info = ParseFirmwareInfo(image);
    if (info.valid && info.productId == Model().productId) {
        // A field the block leaves out reads as 0: that version stays.
        if (info.softwareVersion > 0.0) {
            m_installedSoftwareVersion = static_cast<float>(info.softwareVersion);
        }
        if (info.hardwareVersion > 0.0) {
            m_installedHardwareVersion = static_cast<float>(info.hardwareVersion);
        }
    }
    Reboot();
}

// Factory defaults come first so objects missing from flash still have values. Saved entries are
// applied only to known configuration objects at sub-indexes this model has, so entries for motors
// it lacks are skipped.
void VirtualController::LoadConfiguration() {
    ApplyFactoryDefaults(m_store, m_configuredId);
    const FlashImage* image = m_flash.Find(m_configuredId);
    if (image == nullptr) {
        return;
    }
    for (const FlashValue& saved : image->values) {
        const ObjectEntry* entry = FindObjectByIndex(saved.index);
        if (entry != nullptr && IsConfigurationObject(*entry) &&
            m_store.IsValidSubIndex(*entry, saved.subIndex)) {
            m_store.Set(saved.index, saved.subIndex, saved.value);
        }
    }
}

// Controller-wide objects are saved at sub-index 0, and per-motor or per-channel objects from 1 up
// to the model's highest. A two-motor model, for example, saves sub-indexes 1 and 2. The script
// program goes into the same image, and the result is what the flash store reports.
bool VirtualController::SaveToFlash() {
    FlashImage image;
    for (const ObjectEntry& entry : ObjectDictionary()) {
        if (!IsConfigurationObject(entry)) {
            continue;
        }
        const int first = entry.subIndexKind == SubIndexKind::Controller ? 0 : 1;
        const int last = m_store.HighestSubIndex(entry.subIndexKind);
        for (int sub = first; sub <= last; ++sub) {
            image.values.push_back({entry.index, sub, m_store.Get(entry.index, sub)});
        }
    }
    const auto program = m_script.Program();
    image.script.assign(program.begin(), program.end());
    return m_flash.Store(m_configuredId, std::move(image));
}

std::optional<ObjectMessage> VirtualController::Handle(const ObjectMessage& request) {
    const uint8_t commandClass = CommandClassOf(request.command);
    // Classes other than read and write get no answer at all, not an error answer.
    if (commandClass != kClassRead && commandClass != kClassWrite) {
        return std::nullopt;
    }
    const ObjectEntry* entry = FindObjectByIndex(request.index);
    if (commandClass == kClassRead) {
        WireValue value;
        if (entry == nullptr || !ReadObject(request.index, request.subIndex, value)) {
            return ErrorAnswer(request);
        }
        return ValueAnswer(request, kClassReadAnswer, *entry, value);
    }
    // The request's type code only chooses how the payload is decoded. CheckWrite gates access
    // before any side effect.
    const uint8_t typeCode = TypeCodeOf(request.command);
    if (entry == nullptr || !IsKnownTypeCode(typeCode) ||
        m_store.CheckWrite(request.index, request.subIndex) != AccessCheck::Allowed) {
        return ErrorAnswer(request);
    }
    const WireValue written = DecodeValue(typeCode, request.value);
    // Write may return a value other than the one written, such as a limited maximum or the
    // set-point an input keeps in force. The acknowledgement carries that value.
    const std::optional<WireValue> accepted = Write(*entry, request.subIndex, written);
    if (!accepted) {
        return ErrorAnswer(request);
    }
    return ValueAnswer(request, kClassAck, *entry, *accepted);
}

bool VirtualController::ReadObject(int index, int subIndex, WireValue& value) {
    if (m_store.CheckRead(index, subIndex) != AccessCheck::Allowed) {
        return false;
    }
    // Script variables live in the engine, not the store. Sub-index n reads engine variable n-1 as
    // a real.
    if (index == o::kScriptVariable) {
        value = Real(m_engine->Variable(subIndex - 1));
        return true;
    }
    value = m_store.Get(index, subIndex);
    return true;
}

// The write path for scripts and CAN peers. It makes the same access check and calls the same
// Write as a protocol write, but reports only success or failure.
bool VirtualController::WriteObject(int index, int subIndex, const WireValue& value) {
    const ObjectEntry* entry = FindObjectByIndex(index);
    if (entry == nullptr || m_store.CheckWrite(index, subIndex) != AccessCheck::Allowed) {
        return false;
    }
    return Write(*entry, subIndex, value).has_value();
}

// A controller's own id reaches itself without the bus. Other ids depend on the bus lookup, and
// with none set they fail.
VirtualController* VirtualController::RemotePeer(int deviceId) {
    if (deviceId == m_deviceId) {
        return this;
    }
    return m_canBus ? m_canBus(deviceId) : nullptr;
}

bool VirtualController::ReadRemoteObject(int deviceId, int index, int subIndex, WireValue& value) {
    VirtualController* peer = RemotePeer(deviceId);
    return peer != nullptr && peer->ReadObject(index, subIndex, value);
}

bool VirtualController::WriteRemoteObject(int deviceId, int index, int subIndex,
                                          const WireValue& value) {
    VirtualController* peer = RemotePeer(deviceId);
    return peer != nullptr && peer->WriteObject(index, subIndex, value);
}

std::optional<WireValue> VirtualController::Write(const ObjectEntry& entry, int subIndex,
                                                  const WireValue& value) {
    // Narrowing first means every case below sees the object's own type. Each case returns what
    // the object holds afterwards.
    const WireValue narrowed = NarrowToType(entry.Type(), value);
    switch (entry.index) {
    case o::kSystemCommand:
        // Command objects are stored only after the command succeeded, so a refused code never
        // shows up in the store.
        if (!SystemCommand(narrowed.integer)) {
            return std::nullopt;
        }
        return m_store.Set(entry.index, subIndex, narrowed);
    case o::kCommand:
        if (!MotorCommand(subIndex, narrowed.integer)) {
            return std::nullopt;
        }
        return m_store.Set(entry.index, subIndex, narrowed);
    case o::kPositionCommand:
    case o::kVelocityCommand:
    case o::kCurrentCommand:
    case o::kVoltageCommand:
        return WriteSetPoint(entry.index, subIndex, narrowed);
    case o::kPosition:
        // This and the hall count go into the motor model. The shared Publish at the end writes
        // the model's value back, and the answer is read from the store after that.
        m_motors[static_cast<size_t>(subIndex - 1)].SetPosition(narrowed.integer);
        break;
    case o::kHallCount:
        m_motors[static_cast<size_t>(subIndex - 1)].SetHallCount(narrowed.integer);
        break;
    case o::kDoAllValues:
        WriteDigitalOutputs(narrowed.integer);
        Publish();
        // The answer is re-read from the store after Publish instead of echoing the mask.
        return m_store.Get(entry.index, subIndex);
    case o::kScriptSize: {
        // A download cannot begin while the script runs. The answer carries the size BeginDownload
        // settled on.
        if (m_scriptRunning) {
            return std::nullopt;
        }
        const std::optional<int32_t> size = m_script.BeginDownload(narrowed.integer);
        if (!size) {
            return std::nullopt;
        }
        return Integer(*size);
    }
    case o::kScriptCode:
        if (!m_script.AppendWord(narrowed.integer)) {
            return std::nullopt;
        }
        return narrowed;
    default: {
        // A refused value leaves the store untouched and yields an error answer. A limited one is
        // stored and acknowledged as limited, for example a max current above the rated current
        // comes back as the rated current.
        const std::optional<WireValue> limited = LimitSetting(entry, narrowed, Model());
        if (!limited) {
            return std::nullopt;
        }
        const WireValue stored = m_store.Set(entry.index, subIndex, *limited);
        // Each motor's settings are cached. A change to a per-motor object refreshes that motor's
        // cache so the next Step uses the new limits.
        if (static_cast<size_t>(subIndex) <= m_settings.size() && subIndex >= 1 &&
            entry.subIndexKind == SubIndexKind::Motor) {
            m_settings[static_cast<size_t>(subIndex - 1)] = Settings(subIndex);
        }
        Publish();
        return stored;
    }
    }
    Publish();
    return m_store.Get(entry.index, subIndex);
}

std::optional<WireValue> VirtualController::WriteSetPoint(int index, int motor,
                                                          const WireValue& value) {
    // The motor model picks the set-point it keeps within its settings. Publish then writes every
    // target back to the store.
    MotorModel& model = m_motors[static_cast<size_t>(motor - 1)];
    const MotorSettings& settings = m_settings[static_cast<size_t>(motor - 1)];
    WireValue kept;
    if (model.InputCommanded()) {
        // An input has the motor: the set-point in force stays, and the answer says so.
        return m_store.Get(index, motor);
    }
    switch (index) {
    case o::kPositionCommand:
        kept = Integer(model.CommandPosition(value.integer, settings));
        break;
    case o::kVelocityCommand:
        kept = Real(model.CommandVelocity(value.real, settings));
        break;
    case o::kCurrentCommand:
        kept = Real(model.CommandCurrent(value.real, settings));
        break;
    default:
        kept = Real(model.CommandVoltage(value.real, settings));
        break;
    }
    Publish();
    return kept;
}

void VirtualController::WriteDigitalOutputs(int32_t mask) {
    const int32_t inverted = m_store.GetInt(o::kDoInvert, 0);
    for (int channel = 1; channel <= Model().digitalOutputs; ++channel) {
        // Bit n-1 of the mask drives channel n, flipped by the matching bit of DO invert. For
        // example, mask 0b01 with invert 0b11 gives channel 1 = 0 and channel 2 = 1.
        const bool driven = ((mask >> (channel - 1)) & 1) != 0;
        const bool invert = ((inverted >> (channel - 1)) & 1) != 0;
        m_store.SetInt(o::kDoValue, channel, driven != invert ? 1 : 0);
    }
}

// Unknown codes, and a power-on the model refuses, return false, so Write answers with an error
// and stores nothing. Publish runs either way.
bool VirtualController::MotorCommand(int motor, int32_t code) {
    MotorModel& model = m_motors[static_cast<size_t>(motor - 1)];
    bool done = true;
    switch (code) {
    case motorcmd::kPowerOff:
        model.PowerOff();
        break;
    case motorcmd::kPowerOn:
        done = model.PowerOn();
        break;
    case motorcmd::kClearFault:
        model.ClearFault();
        break;
    case motorcmd::kSlowdownStop:
        model.SlowdownStop();
        break;
    case motorcmd::kQuickStop:
        model.QuickStop();
        break;
    default:
        done = false;
        break;
    }
    Publish();
    return done;
}

// Commands that return early skip the settings refresh below. Reset has already rebuilt the
// settings in Reboot. The others refresh every motor, since loading from flash or restoring
// defaults can change the limits.
bool VirtualController::SystemCommand(int32_t code) {
    switch (code) {
    case syscmd::kSaveToFlash:
        return SaveToFlash();
    case syscmd::kLoadFromFlash:
        LoadConfiguration();
        break;
    case syscmd::kAcceptScript:
        // Accepting needs a stopped script. The accepted program is then loaded and its variable
        // count is exposed through the store.
        if (m_scriptRunning || !m_script.Accept()) {
            return false;
        }
        m_engine->Load(m_script.Program(), m_script.VariableCount());
        m_store.SetScriptVariableCount(m_script.VariableCount());
        break;
    case syscmd::kRunScript:
        return StartScript();
    case syscmd::kStopScript:
        StopScript();
        break;
    case syscmd::kFactoryDefaults:
        // The bus address and bit rate stay: a controller must stay reachable where it is.
        ApplyFactoryDefaults(m_store, m_store.GetInt(o::kDeviceId, 0),
                             m_store.GetInt(o::kCanBitrate, 0));
        break;
    case syscmd::kReset:
        Reboot();
        return true;
    case syscmd::kEnterBootLoader:
        // Entering the boot loader stops the script and powers off every motor. It then leaves a
        // request that TakeBootLoaderRequest hands out exactly once.
        if (!m_bootLoaderReachable) {
            return false;
        }
        StopScript();
        for (MotorModel& motor : m_motors) {
            motor.PowerOff();
        }
        m_bootLoaderRequested = true;
        break;
    default:
        return false;
    }
    for (int motor = 1; motor <= Model().motors; ++motor) {
        m_settings[static_cast<size_t>(motor - 1)] = Settings(motor);
    }
    Publish();
    return true;
}

// Fails only when there is no program. Starting a running script succeeds without restarting it.
bool VirtualController::StartScript() {
    if (!m_script.HasProgram()) {
        return false;
    }
    if (!m_scriptRunning) {
        m_engine->Load(m_script.Program(), m_script.VariableCount());
        m_engine->Start();
        m_scriptRunning = true;
    }
    Publish();
    return true;
}

// Does not publish. The callers publish afterwards, or Advance does after its steps, so the
// running bit reaches the store.
void VirtualController::StopScript() {
    if (m_scriptRunning) {
        m_engine->Stop();
        m_scriptRunning = false;
    }
}

bool VirtualController::TakeBootLoaderRequest() {
    const bool requested = m_bootLoaderRequested;
    m_bootLoaderRequested = false;
    return requested;
}

// Skips the read access check. Only the object and its sub-index must exist for this model.
std::optional<WireValue> VirtualController::Peek(int index, int subIndex) const {
    const ObjectEntry* entry = FindObjectByIndex(index);
    if (entry == nullptr || !m_store.IsValidSubIndex(*entry, subIndex)) {
        return std::nullopt;
    }
    if (index == o::kScriptVariable) {
        return Real(m_engine->Variable(subIndex - 1));
    }
    return m_store.Get(index, subIndex);
}

bool VirtualController::SetLoad(int motor, const MotorLoad& load) {
    if (motor < 1 || motor > Model().motors) {
        return false;
    }
    // Kept in m_loads as well, so Reboot reapplies the load to the new motor models.
    m_loads[static_cast<size_t>(motor - 1)] = load;
    m_motors[static_cast<size_t>(motor - 1)].SetLoad(load);
    return true;
}

// Sets inputs, faults, supply voltage and temperature directly in the models. Other writable
// objects go through Write with its limits, and read-only ones are stored as given, where the next
// Publish may overwrite those it owns.
bool VirtualController::Poke(int index, int subIndex, const WireValue& value) {
    const ObjectEntry* entry = FindObjectByIndex(index);
    if (entry == nullptr || !m_store.IsValidSubIndex(*entry, subIndex)) {
        return false;
    }
    const WireValue narrowed = NarrowToType(entry->Type(), value);
    switch (index) {
    case o::kDiValue:
        m_io.PinDigitalInput(subIndex, narrowed.integer != 0);
        break;
    case o::kAiValue:
        m_io.PinAnalogInput(subIndex, narrowed.integer);
        break;
    case o::kPiValue:
        m_io.PinPulseInput(subIndex, narrowed.integer);
        break;
    case o::kFault:
        // 0 clears the motor's faults. Any other value is raised as a fault mask of fault:: bits.
        if (narrowed.integer == 0) {
            m_motors[static_cast<size_t>(subIndex - 1)].ClearFault();
        } else {
            m_motors[static_cast<size_t>(subIndex - 1)].RaiseFault(narrowed.integer);
        }
        break;
    case o::kBatteryVoltage:
        // From here on BatteryVoltage starts from this value instead of the model's nominal
        // supply, and still subtracts the sag under load.
        m_pinnedSupply = narrowed.real;
        break;
    case o::kTemperature:
        m_motors[static_cast<size_t>(subIndex - 1)].SetTemperature(narrowed.real);
        break;
    default:
        if (entry->IsWritable()) {
            return Write(*entry, subIndex, narrowed).has_value();
        }
        m_store.Set(index, subIndex, narrowed);
        return true;
    }
    Publish();
    return true;
}

void VirtualController::Advance(double seconds) {
    // The negated comparison also rejects NaN, so zero, negative and NaN durations do nothing.
    if (!(seconds > 0.0)) {
        return;
    }
    // Time beyond kLongestCatchUp is dropped. A remainder shorter than one step waits for the next
    // call, and Publish runs once after all the steps, not after each one.
    m_pendingSeconds = std::min(m_pendingSeconds + seconds, kLongestCatchUp);
    bool stepped = false;
    while (m_pendingSeconds >= kStepSeconds) {
        Step(kStepSeconds);
        m_pendingSeconds -= kStepSeconds;
        stepped = true;
    }
    if (stepped) {
        Publish();
    }
}

void VirtualController::Step(double seconds) {
    // Inputs are evaluated before the motors step, so an input command or a home load takes effect
    // in the same step.
    m_io.Advance(seconds);
    const InputActions actions = m_io.EvaluateFunctions(m_store, BatteryVoltage());
    if (actions.runScript) {
        StartScript();
    }
    for (int motor : actions.loadHomeMotors) {
        m_motors[static_cast<size_t>(motor - 1)].SetPosition(
            m_store.GetInt(o::kHomePosition, motor));
    }
    ApplyInputCommands(actions.commands);
    for (size_t i = 0; i < m_motors.size(); ++i) {
        m_motors[i].Step(seconds, m_settings[i], actions.motors[i]);
    }
    if (!m_scriptRunning) {
        return;
    }
    // The script reads the objects as they are at this step, not as the last request left them.
    Publish();
    // A false return from Run means the script ended or faulted. StopScript clears the running
    // flag, and the fault stays readable through SystemStatus.
    if (!m_engine->Run(seconds, *this)) {
        StopScript();
    }
}

void VirtualController::ApplyInputCommands(const std::vector<CommandInput>& inputs) {
    InputCommandSupervisor::Checks checks;
    checks.centerSafety = m_store.GetInt(o::kCenterSafety, 0) != 0;
    checks.minMaxSafety = m_store.GetInt(o::kMinMaxSafety, 0) != 0;
    // The supervisor decides for each motor whether an input command applies under the center and
    // min/max checks. A motor without one is released, and serial set-points reach it again, as
    // WriteSetPoint shows.
    const auto commands = m_inputCommands.Supervise(inputs, m_motors, checks);
    for (size_t i = 0; i < m_motors.size(); ++i) {
        if (commands[i]) {
            m_motors[i].FollowInput(*commands[i], m_settings[i]);
        } else {
            m_motors[i].ReleaseInput();
        }
    }
}

// A snapshot of one motor's limits from the store, taken at Reboot, after a per-motor write and
// after system commands, not on every Step.
MotorSettings VirtualController::Settings(int motor) const {
    MotorSettings settings;
    settings.maxCurrent = m_store.GetFloat(o::kMaxCurrent, motor);
    settings.maxVoltage = m_store.GetFloat(o::kMaxVoltage, motor);
    settings.maxVelocity = m_store.GetFloat(o::kMaxVelocity, motor);
    settings.acceleration = m_store.GetFloat(o::kAcceleration, motor);
    settings.deceleration = m_store.GetFloat(o::kDeceleration, motor);
    settings.minPosition = m_store.GetInt(o::kMinPosition, motor);
    settings.maxPosition = m_store.GetInt(o::kMaxPosition, motor);
    settings.useSoftLimit = m_store.GetInt(o::kUseSoftLimit, motor) != 0;
    settings.encoderPpr = m_store.GetInt(o::kEncoderPpr, motor);
    settings.polePairs = m_store.GetInt(o::kNumPolePairs, motor);
    settings.overheatLimit = m_store.GetFloat(o::kOverheatLimit, motor);
    settings.overcurrentLimit = m_store.GetFloat(o::kOvercurrentLimit, motor);
    settings.overcurrentDelayMs = m_store.GetInt(o::kOvercurrentDelay, motor);
    settings.peakCurrentRatio = m_store.GetFloat(o::kPeakCurrentRatio, motor);
    settings.overvoltageLimit = m_store.GetFloat(o::kOvervoltageLimit, motor);
    settings.undervoltageLimit = m_store.GetFloat(o::kUndervoltageLimit, motor);
    settings.stallDetection = m_store.GetInt(o::kStallDetection, motor);
    settings.velocityErrorDetection = m_store.GetInt(o::kVelErrorDetection, motor);
    settings.positionErrorDetection = m_store.GetInt(o::kPosErrorDetection, motor);
    return settings;
}

int32_t VirtualController::SystemStatus() const {
    int32_t status = m_scriptRunning ? kSystemScriptRunning : 0;
    if (const ScriptFault fault = m_engine->Fault(); fault != ScriptFault::None) {
        // The fault code goes into the top byte. For example, a fault whose code is 3 gives
        // 0x03020000, plus 0x10000 while the script runs.
        status |= kSystemScriptFault | (static_cast<int32_t>(fault) << kSystemScriptFaultShift);
    }
    return status;
}

float VirtualController::BatteryVoltage() const {
    // The sag is 0.02 times the total |V·I| over the nominal voltage. For example, 24 V nominal
    // with 240 W drawn reads 24 - 0.02·240/24 = 23.8 V.
    const float nominal = m_pinnedSupply.value_or(Model().supplyVoltage);
    float drawn = 0.0f;
    for (const MotorModel& motor : m_motors) {
        drawn += std::fabs(motor.Voltage() * motor.Current());
    }
    // A little sag under load, as a real pack shows.
    return nominal - 0.02f * drawn / std::max(1.0f, nominal);
}

void VirtualController::Publish() {
    const float battery = BatteryVoltage();
    // The 0.1 A base draw is counted even with every motor idle. Each motor then adds |V·I| over
    // the battery voltage, so 12 V at 5 A on a 24 V pack adds 2.5 A.
    float drawn = 0.1f;
    const int32_t scriptBit = m_scriptRunning ? status::kScriptRunning : 0;
    for (int motor = 1; motor <= Model().motors; ++motor) {
        const MotorModel& model = m_motors[static_cast<size_t>(motor - 1)];
        const MotorSettings& settings = m_settings[static_cast<size_t>(motor - 1)];
        m_store.SetInt(o::kStatus, motor, model.Status() | scriptBit);
        m_store.SetInt(o::kFault, motor, model.Fault());
        m_store.SetInt(o::kPositionCommand, motor, model.PositionTarget());
        m_store.SetFloat(o::kVelocityCommand, motor, model.VelocityTarget());
        m_store.SetFloat(o::kCurrentCommand, motor, model.CurrentTarget());
        m_store.SetFloat(o::kVoltageCommand, motor, model.VoltageTarget());
        m_store.SetFloat(o::kTemperature, motor, model.Temperature());
        m_store.SetFloat(o::kVoltage, motor, model.Voltage());
        m_store.SetFloat(o::kCurrent, motor, model.Current());
        m_store.SetFloat(o::kVelocity, motor, model.Velocity());
        m_store.SetInt(o::kPosition, motor, model.Position());
        m_store.SetInt(o::kHallCount, motor, model.HallCount());
        // Position maps linearly onto -1..1 across the min..max span. With min 0 and max 1000 the
        // middle is 500, so position 750 reads 0.5. A span of zero or less reads 0.
        const float span = static_cast<float>(settings.maxPosition) - settings.minPosition;
        const float middle = (static_cast<float>(settings.maxPosition) + settings.minPosition) / 2;
        m_store.SetFloat(o::kAiPotentiometer, motor,
                         span > 0 ? std::clamp((model.Position() - middle) / (span / 2), -1.f, 1.f)
                                  : 0.0f);
        m_store.SetFloat(o::kAiTachometer, motor,
                         settings.maxVelocity > 0
                             ? std::clamp(model.Velocity() / settings.maxVelocity, -1.f, 1.f)
                             : 0.0f);
        drawn += std::fabs(model.Voltage() * model.Current()) / std::max(1.0f, battery);
    }
    m_store.SetFloat(o::kBatteryVoltage, 0, battery);
    m_store.SetFloat(o::kBatteryCurrent, 0, drawn);
    m_store.SetInt(o::kSystemStatus, 0, SystemStatus());
    // The I/O objects are written last, after the motor objects they may depend on.
    m_io.PublishInputs(m_store);
    m_io.PublishOutputs(m_store, m_motors);
}

} // namespace kestrova::sim
