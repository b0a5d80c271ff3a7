/*
 * Runs every object read and write of a controller connection through one locked exchange. GetVal
 * and SetVal encode the value and call Exchange. Exchange builds the request, drains any answer
 * still owed to an earlier request for the same object, lets the subclass's Transact do the line
 * work, and records why it failed. The late-answer guard's window is sized from the response
 * time-out. The observer is told afterwards, outside the lock. Identify reads the identification
 * objects in turn.
 */
#include "KOVA/KOVA_Interface.h"

#include "objects/ObjectDictionary.h"
#include "platform/Clock.h"

namespace kestrova {
namespace {

// A late answer seen on a real line comes well within two more response time-outs.
constexpr int kLateAnswerWindowFactor = 2;

// Only these two leave an answer possibly still on its way; a refused or spoiled answer has
// already arrived.
bool MayBeAnsweredLate(ExchangeFailure failure) {
    return failure == ExchangeFailure::NoAnswer || failure == ExchangeFailure::IncompleteAnswer;
}

} // namespace

int32_t MotorTypeOf(int32_t productId) {
    // Example: product id 1234 gives 123 % 10 = 3. A negative id gives a digit of zero or below,
    // for instance -1234 gives -3, because division truncates toward zero.
    return (productId / 10) % 10;
}

CKOVA_Interface::CKOVA_Interface(std::string_view portName, int32_t deviceId,
                                 int32_t responseTimeoutMs)
    : m_portName(portName), m_deviceId(deviceId), m_responseTimeoutMs(responseTimeoutMs),
      m_lateAnswers(kLateAnswerWindowFactor * responseTimeoutMs) {}

bool CKOVA_Interface::Exchange(uint8_t typeCode, bool isWrite, int index, int subIndex,
                               const ValueBytes& value, WireValue& answer) {
    bool ok = false;
    ExchangeFailure failure = ExchangeFailure::None;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        ObjectMessage request;
        // The command byte joins the value's type code with the read or write class bits.
        request.command = static_cast<uint8_t>(typeCode | (isWrite ? kClassWrite : kClassRead));
        // The index is cut to 16 bits and the sub-index to 8 bits, so 0x10005 goes out as 5. The
        // observer is still told the uncut values.
        request.index = static_cast<uint16_t>(index & 0xFFFF);
        request.subIndex = static_cast<uint8_t>(subIndex & 0xFF);
        request.value = isWrite ? value : ValueBytes{};
        // This reset before Transact lets a failure that set no reason be caught below as Unknown.
        m_lastFailure = ExchangeFailure::None;
        // A positive wait means an answer may still be owed for this object. It is drained first
        // so it cannot be taken for this request's answer.
        if (const int owedMs = m_lateAnswers.WaitBefore(index, subIndex, TickCountMs());
            owedMs > 0) {
            DropLateAnswers(owedMs);
        }
        ok = Transact(request, isWrite, answer);
        if (ok) {
            m_lastFailure = ExchangeFailure::None;
        } else if (m_lastFailure == ExchangeFailure::None) {
            m_lastFailure = ExchangeFailure::Unknown;
        }
        if (MayBeAnsweredLate(m_lastFailure)) {
            // Only timed-out exchanges are noted, with the time, so a later exchange of the same
            // object can wait out the late reply.
            m_lateAnswers.Missed(index, subIndex, TickCountMs());
        }
        // The failure is copied while the lock is held, because another exchange may overwrite
        // m_lastFailure once the lock is released.
        failure = m_lastFailure;
    }
    // Outside the lock: a watcher may show something, and must never hold up another exchange.
    if (m_observer) {
        m_observer({index, subIndex, isWrite, failure});
    }
    return ok;
}

bool CKOVA_Interface::SetVal(int32_t& value, int index, int subIndex) {
    WireValue answer;
    if (!Exchange(kProtoInt32, true, index, subIndex, EncodeValue(kProtoInt32, value), answer)) {
        return false;
    }
    // The value carried by the acknowledgement replaces the caller's, and it may differ from the
    // value sent.
    value = answer.AsInt32();
    return true;
}

bool CKOVA_Interface::SetVal(float& value, int index, int subIndex) {
    WireValue answer;
    if (!Exchange(kProtoFloat, true, index, subIndex, EncodeValue(kProtoFloat, value), answer)) {
        return false;
    }
    value = answer.AsFloat();
    return true;
}

bool CKOVA_Interface::GetVal(int32_t& value, int index, int subIndex) {
    WireValue answer;
    if (!Exchange(kProtoInt32, false, index, subIndex, {}, answer)) {
        return false;
    }
    value = answer.AsInt32();
    return true;
}

bool CKOVA_Interface::GetVal(float& value, int index, int subIndex) {
    WireValue answer;
    if (!Exchange(kProtoFloat, false, index, subIndex, {}, answer)) {
        return false;
    }
    value = answer.AsFloat();
    return true;
}

bool CKOVA_Interface::Identify() {
    ControllerIdentity id;
    // The && chain stops at the first failed read, so later fields keep their zero defaults.
    const bool ok =
        GetVal(id.vendorId, obj::kVendorId, 0) && GetVal(id.productId, obj::kProductId, 0) &&
        GetVal(id.reportedDeviceId, obj::kDeviceId, 0) &&
        GetVal(id.softwareVersion, obj::kSoftwareVersion, 0) &&
        GetVal(id.hardwareVersion, obj::kHardwareVersion, 0) &&
        GetVal(id.digitalInputs, obj::kNumDigitalInputs, 0) &&
        GetVal(id.digitalOutputs, obj::kNumDigitalOutputs, 0) &&
        GetVal(id.analogInputs, obj::kNumAnalogInputs, 0) &&
        GetVal(id.pulseInputs, obj::kNumPulseInputs, 0) && GetVal(id.motors, obj::kNumMotors, 0);
    if (!ok) {
        // Fields read before the failure are kept, as each read stores into the connection.
        m_identity = id;
        return false;
    }
    // The motor type is derived only after every read succeeded; after a failure it stays 0.
    id.motorType = MotorTypeOf(id.productId);
    m_identity = id;
    return true;
}

} // namespace kestrova
