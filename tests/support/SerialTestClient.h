// A bare serial client for tests: opens a device (a pseudo-terminal of the virtual controller)
// raw at a given speed and exchanges bytes and frames with a deadline. Deliberately independent
// of the program's own connection classes, so a test can check the device without them.
#pragma once

#include "KOVA/ProtocolFrame.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrova::test {

class SerialTestClient {
public:
    SerialTestClient(const std::string& path, int baud);
    ~SerialTestClient();
    SerialTestClient(const SerialTestClient&) = delete;
    SerialTestClient& operator=(const SerialTestClient&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool SetBaud(int baud);
    bool Write(std::span<const uint8_t> bytes);
    // Reads until `count` bytes arrived or the time is up; returns what arrived.
    std::vector<uint8_t> Read(size_t count, int timeoutMs);
    // Everything that arrives within the time.
    std::vector<uint8_t> Drain(int timeoutMs);

    // One request frame out, one 13-byte answer back (nullopt when none came in time).
    std::optional<SerialFrame> Exchange(uint8_t deviceId, const ObjectMessage& request,
                                        int timeoutMs = 200);
    // Reads and writes with the usual type forms; nullopt when there was no answer.
    std::optional<SerialFrame> ReadObject(uint8_t deviceId, int index, int subIndex,
                                          uint8_t typeCode = kProtoInt32, int timeoutMs = 200);
    std::optional<SerialFrame> WriteInt(uint8_t deviceId, int index, int subIndex, int32_t value,
                                        uint8_t typeCode = kProtoInt32, int timeoutMs = 200);
    std::optional<SerialFrame> WriteFloat(uint8_t deviceId, int index, int subIndex, float value,
                                          int timeoutMs = 200);

private:
    int m_fd = -1;
};

// The value an answer frame carries, decoded by its own type code.
WireValue AnswerValue(const SerialFrame& frame);
uint8_t AnswerClass(const SerialFrame& frame);

} // namespace kestrova::test
