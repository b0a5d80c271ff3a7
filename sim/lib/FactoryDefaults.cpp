/*
 * Fills the object store of a controller with the factory settings implied by its model, and tells
 * which objects count as configuration. ApplyFactoryDefaults writes the controller-wide settings
 * first, then the settings of each motor from 1 to the model's count, then the input and output
 * channels. WriteIdentity writes the identity objects separately; ApplyFactoryDefaults does not
 * call it. Several motor limits are derived from the model's rated current and voltages.
 */
#include "FactoryDefaults.h"

#include "SimObjects.h"

namespace kestrova::sim {
namespace {

namespace o = objects;

int32_t AllChannels(int count) {
    // Builds a mask with one bit per channel: 4 channels give 15 and 0 channels give 0. A count of
    // 32 or more gives -1, with every bit set, and avoids shifting by 32.
    return count >= 32 ? -1 : (1 << count) - 1;
}

void SetMotorDefaults(ObjectStore& store, int motor) {
    const ModelSpec& model = store.Model();
    store.SetInt(o::kMinPosition, motor, -100000);
    store.SetInt(o::kMaxPosition, motor, 100000);
    store.SetInt(o::kHomePosition, motor, 0);
    store.SetInt(o::kEncoderPpr, motor, 1000);
    store.SetInt(o::kNumPolePairs, motor, 4);
    store.SetInt(o::kUseSoftLimit, motor, 0);
    // Current limits follow the model; for example, a rated current of 20 gives an overcurrent
    // limit of 30.
    store.SetFloat(o::kMaxCurrent, motor, model.ratedCurrent);
    store.SetFloat(o::kMaxVoltage, motor, model.supplyVoltage);
    store.SetFloat(o::kMaxVelocity, motor, 3000.0f);
    store.SetFloat(o::kAcceleration, motor, 1000.0f);
    store.SetFloat(o::kDeceleration, motor, 1000.0f);
    store.SetFloat(o::kOverheatLimit, motor, 80.0f);
    store.SetFloat(o::kOvercurrentLimit, motor, model.ratedCurrent * 1.5f);
    store.SetInt(o::kOvercurrentDelay, motor, 100);
    store.SetFloat(o::kPeakCurrentRatio, motor, 2.0f);
    store.SetFloat(o::kOvervoltageLimit, motor, model.ratedVoltage);
    // For example, a supply voltage of 50 gives an undervoltage limit of 20.
    store.SetFloat(o::kUndervoltageLimit, motor, model.supplyVoltage * 0.4f);
    store.SetInt(o::kStallDetection, motor, 0);
    store.SetInt(o::kVelErrorDetection, motor, 0);
    store.SetInt(o::kPosErrorDetection, motor, 0);
    store.SetInt(o::kFeedbackSensor, motor, model.brushless ? 2 : 1);
    store.SetInt(o::kProfileMode, motor, 1);
    store.SetInt(o::kStartupPowerOn, motor, 0);
    store.SetInt(o::kDirection, motor, 0);
    store.SetInt(o::kBrakeOnDelay, motor, 100);
    // The float product is truncated; for example, a rated voltage of 60 gives 54.
    store.SetInt(o::kHighVoltage, motor, static_cast<int32_t>(model.ratedVoltage * 0.9f));
    store.SetInt(o::kHighTemperature, motor, 60);
    store.SetFloat(o::kCcKp, motor, 0.5f);
    store.SetFloat(o::kCcKi, motor, 50.0f);
    store.SetFloat(o::kCcKff, motor, 0.0f);
    store.SetFloat(o::kVcKp, motor, 0.2f);
    store.SetFloat(o::kVcKi, motor, 2.0f);
    store.SetFloat(o::kVcKs, motor, 0.0f);
    store.SetFloat(o::kPcKp, motor, 1.0f);
    store.SetFloat(o::kPcKi, motor, 0.0f);
    store.SetFloat(o::kPcKd, motor, 0.05f);
}

void SetInputDefaults(ObjectStore& store) {
    const ModelSpec& model = store.Model();
    // Channels are numbered from 1 up to the model's count, so a model with no channels of a kind
    // gets no entries for it.
    for (int channel = 1; channel <= model.digitalInputs; ++channel) {
        store.SetInt(o::kDiFunction, channel, 0);
    }
    for (int channel = 1; channel <= model.digitalOutputs; ++channel) {
        store.SetInt(o::kDoFunction, channel, 0);
    }
    // Analog inputs in millivolts of a 0-5 V input, pulse inputs in microseconds of an RC pulse.
    for (int channel = 1; channel <= model.analogInputs; ++channel) {
        store.SetInt(o::kAiLinearity, channel, 0);
        store.SetInt(o::kAiFunction, channel, 0);
        store.SetInt(o::kAiInputMin, channel, 0);
        store.SetInt(o::kAiInputCenter, channel, 2500);
        store.SetInt(o::kAiInputMax, channel, 5000);
        store.SetInt(o::kAiInputDeadband, channel, 0);
    }
    for (int channel = 1; channel <= model.pulseInputs; ++channel) {
        store.SetInt(o::kPiCaptureType, channel, 0);
        store.SetInt(o::kPiLinearity, channel, 0);
        store.SetInt(o::kPiFunction, channel, 0);
        store.SetInt(o::kPiInputMin, channel, 1000);
        store.SetInt(o::kPiInputCenter, channel, 1500);
        store.SetInt(o::kPiInputMax, channel, 2000);
        store.SetInt(o::kPiInputDeadband, channel, 0);
    }
    // The enable masks are stored at sub-index 0 and switch on every channel the model has. The
    // invert masks start cleared.
    store.SetInt(o::kDiEnable, 0, AllChannels(model.digitalInputs));
    store.SetInt(o::kDiInvert, 0, 0);
    store.SetInt(o::kDoEnable, 0, AllChannels(model.digitalOutputs));
    store.SetInt(o::kDoInvert, 0, 0);
    store.SetInt(o::kAiEnable, 0, AllChannels(model.analogInputs));
    store.SetInt(o::kAiInvert, 0, 0);
    store.SetInt(o::kPiEnable, 0, AllChannels(model.pulseInputs));
    store.SetInt(o::kPiInvert, 0, 0);
}

} // namespace

void WriteIdentity(ObjectStore& store, int deviceId) {
    const ModelSpec& model = store.Model();
    store.SetInt(o::kVendorId, 0, 0);
    store.SetInt(o::kProductId, 0, model.productId);
    store.SetFloat(o::kSoftwareVersion, 0, kSoftwareVersion);
    store.SetFloat(o::kHardwareVersion, 0, kHardwareVersion);
    store.SetInt(o::kDeviceId, 0, deviceId);
    // The channel and motor counts written here come from the same model fields that
    // SetInputDefaults and ApplyFactoryDefaults loop over.
    store.SetInt(o::kNumDigitalInputs, 0, model.digitalInputs);
    store.SetInt(o::kNumDigitalOutputs, 0, model.digitalOutputs);
    store.SetInt(o::kNumAnalogInputs, 0, model.analogInputs);
    store.SetInt(o::kNumPulseInputs, 0, model.pulseInputs);
    store.SetInt(o::kNumMotors, 0, model.motors);
}

void ApplyFactoryDefaults(ObjectStore& store, int deviceId, int canBitrateKbit) {
    // The device id and CAN bit rate are taken from the arguments rather than reset to fixed
    // values.
    store.SetInt(o::kDeviceId, 0, deviceId);
    store.SetInt(o::kCanBitrate, 0, canBitrateKbit);
    store.SetInt(o::kSerialBps, 1, 115200);
    store.SetInt(o::kSerialBps, 2, 115200);
    store.SetInt(o::kSerialWatchdog, 0, 0);
    store.SetInt(o::kStartupScriptRun, 0, 0);
    store.SetInt(o::kControlMixing, 0, 0);
    store.SetInt(o::kCenterSafety, 0, 0);
    store.SetInt(o::kMinMaxSafety, 0, 0);
    store.SetInt(o::kPwmSwitching, 0, 0);
    store.SetInt(o::kPwmFrequency, 0, 1);
    // User values 1 to 32 are all cleared.
    for (int n = 1; n <= 32; ++n) {
        store.SetInt(o::kUserValue, n, 0);
    }
    store.SetFloat(o::kWheelRadius, 0, 0.1f);
    store.SetFloat(o::kAxleLength, 0, 0.5f);
    store.SetFloat(o::kGearRatio, 0, 1.0f);
    for (int motor = 1; motor <= store.Model().motors; ++motor) {
        SetMotorDefaults(store, motor);
    }
    SetInputDefaults(store);
}

bool IsConfigurationObject(const ObjectEntry& entry) {
    // Any access other than read-write rules the object out before its index is checked.
    if (entry.Access() != kAccessReadWrite) {
        return false;
    }
    switch (entry.index) {
    // These read-write objects are left out as well; every other read-write object counts as
    // configuration.
    case o::kTempValue:
    case o::kDoAllValues:
    case o::kPositionCommand:
    case o::kVelocityCommand:
    case o::kCurrentCommand:
    case o::kVoltageCommand:
    case o::kPosition:
    case o::kHallCount:
    case o::kDoValue:
        return false;
    default:
        return true;
    }
}

} // namespace kestrova::sim
