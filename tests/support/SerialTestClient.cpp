/*
 * Talks to a serial device over a raw, non-blocking descriptor and waits with poll against
 * deadlines. Exchange encodes one request, writes all of it, and reads exactly one frame's worth
 * of bytes back. ReadObject, WriteInt and WriteFloat build the request with the class ORed with a
 * type code and call Exchange. AnswerValue and AnswerClass then look inside the frame that came
 * back.
 */
#include "SerialTestClient.h"

#include "platform/Clock.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace kestrova::test {
namespace {

// Speeds not listed fall back to 115200, so asking for 4800 opens the device at 115200 without an
// error.
speed_t SpeedOf(int baud) {
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B115200;
    }
}

} // namespace

SerialTestClient::SerialTestClient(const std::string& path, int baud) {
    // O_NONBLOCK keeps reads and writes from blocking, since all waiting is done with poll, and
    // O_NOCTTY stops the device from becoming the controlling terminal.
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // If the speed cannot be set, the descriptor is closed and IsOpen reports false.
    if (m_fd >= 0 && !SetBaud(baud)) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Flushing drops any bytes left on the line from before the client opened it.
    if (m_fd >= 0) {
        ::tcflush(m_fd, TCIOFLUSH);
    }
}

SerialTestClient::~SerialTestClient() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// cfmakeraw turns off echo, line editing and character translation, so frame bytes pass through
// unchanged.
bool SerialTestClient::SetBaud(int baud) {
    termios settings{};
    if (::tcgetattr(m_fd, &settings) != 0) {
        return false;
    }
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, SpeedOf(baud));
    ::cfsetospeed(&settings, SpeedOf(baud));
    return ::tcsetattr(m_fd, TCSANOW, &settings) == 0;
}

bool SerialTestClient::Write(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A failed write waits up to one second for room to write; if poll times out or fails,
        // false is returned, and bytes already written stay written.
        const ssize_t count = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (count < 0) {
            pollfd fd{m_fd, POLLOUT, 0};
            if (::poll(&fd, 1, 1000) <= 0) {
                return false;
            }
            continue;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

std::vector<uint8_t> SerialTestClient::Read(size_t count, int timeoutMs) {
    std::vector<uint8_t> bytes;
    // With count 13 and timeoutMs 200, bytes are gathered until 13 have come or 200 ms have
    // passed.
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(timeoutMs);
    while (bytes.size() < count) {
        const uint64_t now = TickCountMs();
        if (now >= deadline) {
            break;
        }
        pollfd fd{m_fd, POLLIN, 0};
        // poll waits only for the time left, and a timeout or error just goes back to the deadline
        // check.
        if (::poll(&fd, 1, static_cast<int>(deadline - now)) <= 0) {
            continue;
        }
        uint8_t buffer[256];
        // Each read is capped at the bytes still wanted, so bytes after the wanted count stay
        // queued for the next Read.
        const size_t wanted = std::min(sizeof buffer, count - bytes.size());
        const ssize_t got = ::read(m_fd, buffer, wanted);
        if (got > 0) {
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
    }
    return bytes;
}

std::vector<uint8_t> SerialTestClient::Drain(int timeoutMs) {
    // The cap is so large that Drain ends on its deadline.
    return Read(1 << 20, timeoutMs);
}

std::optional<SerialFrame> SerialTestClient::Exchange(uint8_t deviceId,
                                                      const ObjectMessage& request, int timeoutMs) {
    const SerialFrame frame = EncodeSerialFrame(deviceId, request);
    if (!Write(frame)) {
        return std::nullopt;
    }
    // A short answer gives nullopt, and the bytes that did arrive are dropped.
    const std::vector<uint8_t> answer = Read(kSerialFrameSize, timeoutMs);
    if (answer.size() != kSerialFrameSize) {
        return std::nullopt;
    }
    SerialFrame result{};
    std::copy(answer.begin(), answer.end(), result.begin());
    return result;
}

std::optional<SerialFrame> SerialTestClient::ReadObject(uint8_t deviceId, int index, int subIndex,
                                                        uint8_t typeCode, int timeoutMs) {
    ObjectMessage request;
    request.command = static_cast<uint8_t>(kClassRead | typeCode);
    request.index = static_cast<uint16_t>(index);
    request.subIndex = static_cast<uint8_t>(subIndex);
    return Exchange(deviceId, request, timeoutMs);
}

std::optional<SerialFrame> SerialTestClient::WriteInt(uint8_t deviceId, int index, int subIndex,
                                                      int32_t value, uint8_t typeCode,
                                                      int timeoutMs) {
    ObjectMessage request;
    request.command = static_cast<uint8_t>(kClassWrite | typeCode);
    request.index = static_cast<uint16_t>(index);
    request.subIndex = static_cast<uint8_t>(subIndex);
    request.value = EncodeValue(typeCode, value);
    return Exchange(deviceId, request, timeoutMs);
}

std::optional<SerialFrame> SerialTestClient::WriteFloat(uint8_t deviceId, int index, int subIndex,
                                                        float value, int timeoutMs) {
    ObjectMessage request;
    request.command = static_cast<uint8_t>(kClassWrite | kProtoFloat);
    request.index = static_cast<uint16_t>(index);
    request.subIndex = static_cast<uint8_t>(subIndex);
    request.value = EncodeValue(kProtoFloat, value);
    return Exchange(deviceId, request, timeoutMs);
}

WireValue AnswerValue(const SerialFrame& frame) {
    const ObjectMessage message = SerialFrameMessage(frame);
    return DecodeValue(TypeCodeOf(message.command), message.value);
}

uint8_t AnswerClass(const SerialFrame& frame) {
    // The command byte is read at index 3 without decoding the whole frame.
    return CommandClassOf(frame[3]);
}

} // namespace kestrova::test
