// A connection to one controller: reads and writes one object at a time.
#pragma once

#include "KOVA/LateAnswerGuard.h"
#include "KOVA/ProtocolFrame.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrova {

// What Identify learns of a controller.
struct ControllerIdentity {
    int32_t vendorId = 0;
    int32_t productId = 0;
    int32_t motorType = 0; // tens digit of the product id; 1 = brushless
    int32_t reportedDeviceId = 0;
    float softwareVersion = 0.0f;
    float hardwareVersion = 0.0f;
    int32_t digitalInputs = 0;
    int32_t digitalOutputs = 0;
    int32_t analogInputs = 0;
    int32_t pulseInputs = 0;
    int32_t motors = 0;
};

// Why the last GetVal or SetVal of a connection failed. The calls themselves only say true or
// false; tools that must tell the user what went wrong ask the connection afterwards.
enum class ExchangeFailure : uint8_t {
    None,
    NotSent,          // the request could not be written
    LinkFailed,       // the transport reported a failure while waiting for the answer
    NoAnswer,         // nothing arrived within the response time-out
    IncompleteAnswer, // part of a frame arrived, the rest did not
    BadFrame,         // start byte, length, class or end byte wrong
    OtherDevice,      // an answer from another device id
    ErrorAnswer,      // the controller refused the request (class 0x80)
    WrongObject,      // an answer for another index or sub-index
    BadChecksum,
    Unknown
};

// What one exchange of a connection came to; `failure` is None when it succeeded.
struct ExchangeReport {
    int index;
    int subIndex;
    bool isWrite;
    ExchangeFailure failure;
};

// Told of every exchange, after it ended, on the thread that made it.
using ExchangeObserver = std::function<void(const ExchangeReport&)>;

// (product id / 10) mod 10, truncating.
int32_t MotorTypeOf(int32_t productId);

class CKOVA_Interface {
public:
    CKOVA_Interface(std::string_view portName, int32_t deviceId, int32_t responseTimeoutMs);
    CKOVA_Interface(const CKOVA_Interface&) = delete;
    CKOVA_Interface& operator=(const CKOVA_Interface&) = delete;
    virtual ~CKOVA_Interface() = default;

    // Synchronous. True on success; SetVal then holds the value the acknowledgement carries.
    // On failure the caller's variable keeps its value.
    virtual bool SetVal(int32_t& value, int index, int subIndex);
    virtual bool SetVal(float& value, int index, int subIndex);
    virtual bool GetVal(int32_t& value, int index, int subIndex);
    virtual bool GetVal(float& value, int index, int subIndex);

    // Reads the identification objects in order, stopping at the first failure.
    bool Identify();

    const std::string& PortName() const { return m_portName; }
    int32_t DeviceId() const { return m_deviceId; }
    int32_t ResponseTimeout() const { return m_responseTimeoutMs; }
    const ControllerIdentity& Identity() const { return m_identity; }
    // Reason of the last failed exchange; None after a success.
    ExchangeFailure LastFailure() const { return m_lastFailure; }
    // What the line under the connection says of its own failure (a network port's "the server
    // closed the connection"); empty when it has nothing to add.
    virtual std::string LinkFault() const { return {}; }
    // For Identify and for stand-in connections in tests.
    void SetIdentity(const ControllerIdentity& identity) { m_identity = identity; }
    // Replaces the watcher of this connection's exchanges (none: nobody is told). It watches
    // only; the exchanges and their order stay as they are.
    void SetExchangeObserver(ExchangeObserver observer) { m_observer = std::move(observer); }

protected:
    // One request/answer exchange with every check of the link. The lock is held by the caller.
    // On success `answer` holds the answer's value decoded by its own type code.
    virtual bool Transact(const ObjectMessage& request, bool isWrite, WireValue& answer) = 0;
    // Transact records why it failed.
    void SetLastFailure(ExchangeFailure failure) { m_lastFailure = failure; }
    // Waits this long, dropping every answer that arrives: none is owed to a request then.
    // Links without a line (stand-ins) have nothing to drop.
    virtual void DropLateAnswers(int /*forMs*/) {}

private:
    bool Exchange(uint8_t typeCode, bool isWrite, int index, int subIndex, const ValueBytes& value,
                  WireValue& answer);

    std::string m_portName;
    int32_t m_deviceId;
    int32_t m_responseTimeoutMs;
    ControllerIdentity m_identity;
    ExchangeFailure m_lastFailure = ExchangeFailure::None;
    ExchangeObserver m_observer;
    LateAnswerGuard m_lateAnswers;
    std::recursive_mutex m_lock;
};

} // namespace kestrova
