// The fixed table of controller objects: names, value type, access and sub-index convention.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kestrova {

// Which sub-indexes an object answers on; the table's flags do not carry this, every client
// follows the convention of the object.
enum class SubIndexKind : uint8_t {
    Controller,    // sub-index 0
    Motor,         // 1 .. number of motors
    DigitalInput,  // 1 .. number of digital inputs
    DigitalOutput, // 1 .. number of digital outputs
    AnalogInput,   // 1 .. number of analog inputs
    PulseInput,    // 1 .. number of pulse inputs
    Numbered32,    // 1 .. 32
    SerialPort,    // 1 RS-232, 2 USB virtual COM port
    ScriptVariable // variable number + 1
};

// Dictionary type codes (bits 0-7 of flags).
enum ObjectType : uint8_t { kTypeInt8 = 1, kTypeInt16 = 2, kTypeInt32 = 3, kTypeFloat = 4 };
// Access codes (bits 8-15 of flags).
enum ObjectAccess : uint8_t { kAccessRead = 1, kAccessWrite = 2, kAccessReadWrite = 3 };

struct ObjectEntry {
    int32_t index;
    const char* shortName;
    const char* longName;
    uint32_t flags;
    SubIndexKind subIndexKind;

    uint8_t Type() const { return static_cast<uint8_t>(flags & 0xFF); }
    uint8_t Access() const { return static_cast<uint8_t>((flags >> 8) & 0xFF); }
    bool IsFloat() const { return Type() == kTypeFloat; }
    bool IsReadable() const { return (Access() & kAccessRead) != 0; }
    bool IsWritable() const { return (Access() & kAccessWrite) != 0; }
    // The protocol's type code for this object: (type - 1) * 4.
    uint8_t ProtocolTypeCode() const { return static_cast<uint8_t>((Type() - 1) * 4); }
};

std::span<const ObjectEntry> ObjectDictionary();

struct ObjectLookup {
    bool found;
    int32_t index; // 0 when not found
};

// Exact, case-sensitive match against the short name, then the long name, row by row.
ObjectLookup FindObjectByName(std::string_view name);
// The first row with this index, or nullptr.
const ObjectEntry* FindObjectByIndex(int32_t index);

// Well-known object indexes used across the program.
namespace obj {
constexpr int kVendorId = 1;
constexpr int kProductId = 2;
constexpr int kSoftwareVersion = 3;
constexpr int kHardwareVersion = 4;
constexpr int kSystemStatus = 5;
constexpr int kSystemCommand = 7;
constexpr int kBatteryVoltage = 8;
constexpr int kBatteryCurrent = 9;
constexpr int kDeviceId = 11;
constexpr int kCanBitrate = 12;
constexpr int kSerialBps = 13;
constexpr int kMinMaxSafety = 23;
constexpr int kPwmFrequency = 32;
constexpr int kTempValue = 57;
constexpr int kNumDigitalInputs = 60;
constexpr int kDiAllValues = 63;
constexpr int kNumDigitalOutputs = 65;
constexpr int kDoAllValues = 68;
constexpr int kNumAnalogInputs = 70;
constexpr int kNumPulseInputs = 75;
constexpr int kNumMotors = 80;
constexpr int kCommand = 101;
constexpr int kStatus = 102;
constexpr int kFault = 103;
constexpr int kPositionCommand = 111;
constexpr int kVelocityCommand = 112;
constexpr int kCurrentCommand = 113;
constexpr int kVoltageCommand = 114;
constexpr int kTemperature = 121;
constexpr int kVoltage = 122;
constexpr int kCurrent = 123;
constexpr int kVelocity = 124;
constexpr int kPosition = 125;
constexpr int kDiValue = 201;
constexpr int kDiFunction = 202;
constexpr int kDoValue = 211;
constexpr int kDoFunction = 212;
constexpr int kAiValue = 221;
constexpr int kAiConvertedValue = 222;
constexpr int kPiValue = 231;
constexpr int kPiConvertedValue = 232;
constexpr int kScriptSize = 250;
constexpr int kScriptCode = 251;
constexpr int kScriptVariable = 252;
} // namespace obj

// Values written to _system_command.
namespace syscmd {
constexpr int kSaveToFlash = 1;
constexpr int kLoadFromFlash = 2;
constexpr int kAcceptScript = 3;
constexpr int kRunScript = 8;
constexpr int kStopScript = 9;
constexpr int kFactoryDefaults = 98;
constexpr int kReset = 99;
constexpr int kEnterBootLoader = 9090;
} // namespace syscmd

// Values written to _command.
namespace motorcmd {
constexpr int kPowerOff = 0;
constexpr int kPowerOn = 1;
constexpr int kClearFault = 2;
constexpr int kSlowdownStop = 6;
constexpr int kQuickStop = 7;
} // namespace motorcmd

} // namespace kestrova
