#include "comm/transport/SerialCOM.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kestrova {

struct CSerialCOM::SavedLine {
    termios settings;
};

namespace {

struct BaudCode {
    uint32_t rate;
    speed_t code;
};

constexpr BaudCode kBaudCodes[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> BaudCodeOf(uint32_t rate) {
    for (const BaudCode& entry : kBaudCodes) {
        if (entry.rate == rate) {
            return entry.code;
        }
    }
    return std::nullopt;
}

int RemainingMs(uint64_t deadlineMs) {
    const uint64_t now = TickCountMs();
    return now >= deadlineMs ? 0 : static_cast<int>(deadlineMs - now);
}

} // namespace

bool IsSupportedBaudRate(uint32_t baudRate) {
    return BaudCodeOf(baudRate).has_value();
}

CSerialCOM::CSerialCOM(std::string_view devicePath, uint32_t baudRate)
    : CCommInterface(devicePath), m_baudRate(baudRate) {}

CSerialCOM::~CSerialCOM() {
    Close();
}

bool CSerialCOM::Open() {
    if (IsOpen()) {
        return true;
    }
    m_holder.reset();
    m_lastErrno = 0;
    // Asked before the open: opening a serial device already raises its modem lines.
    const std::string device = DevicePathOf(m_name);
    const std::string lockDirectory = DefaultLockDirectory();
    m_holder = FindPortHolder(device, lockDirectory);
    if (m_holder) {
        m_lastErrno = EBUSY;
        return false;
    }
    // Non-blocking so that a modem line without carrier cannot stall the open itself.
    const int fd = ::open(m_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_lastErrno = errno;
        return false;
    }
    m_handle = fd;
    // The order matters: a non-terminal must fail before anything is changed on it, and the
    // advisory lock catches a second open that TIOCEXCL lets through for privileged users.
    if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_lastErrno = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        m_handle = -1;
        return false;
    }
    // A program that took the lock since we looked wins; one with nowhere to lock still runs.
    if (m_lock.Acquire(lockDirectory, device) == PortLock::Outcome::HeldByOther) {
        m_holder = PortHolder{m_lock.Owner(), ProcessName(m_lock.Owner())};
        m_lastErrno = EBUSY;
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        m_handle = -1;
        return false;
    }
    if (!ConfigureLine()) {
        // Callers take "open" to mean usable, so a port that would not take its settings is
        // not left half open.
        ReleasePort();
        return false;
    }
    return true;
}

bool CSerialCOM::ConfigureLine() {
    const std::optional<speed_t> speed = BaudCodeOf(m_baudRate);
    if (!speed) {
        m_lastErrno = EINVAL;
        return false;
    }
    termios line{};
    if (::tcgetattr(m_handle, &line) != 0) {
        m_lastErrno = errno;
        return false;
    }
    m_savedLine = std::make_unique<SavedLine>(SavedLine{line});
    ::tcflush(m_handle, TCIOFLUSH);

    ::cfmakeraw(&line);
    line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= (m_dataBits == 7 ? CS7 : CS8) | CLOCAL | CREAD;
    if (m_parity != 0) {
        line.c_cflag |= PARENB;
    }
    if (m_stopBits != 0) {
        line.c_cflag |= CSTOPB;
    }
    // Reads never block in the driver; the time-outs are kept here with poll().
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    ::cfsetispeed(&line, *speed);
    ::cfsetospeed(&line, *speed);
    if (::tcsetattr(m_handle, TCSANOW, &line) != 0) {
        m_lastErrno = errno;
        return false;
    }
    // Pseudo-terminals have no modem lines; that is not an error.
    const int modemLines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(m_handle, TIOCMBIC, &modemLines);
    return true;
}

void CSerialCOM::ReleasePort() {
    if (m_savedLine) {
        ::tcsetattr(m_handle, TCSANOW, &m_savedLine->settings);
        m_savedLine.reset();
    }
    ::ioctl(m_handle, TIOCNXCL);
    ::flock(m_handle, LOCK_UN);
    ::close(m_handle);
    m_handle = -1;
    m_lock.Release();
}

bool CSerialCOM::Close() {
    if (!IsOpen()) {
        return true;
    }
    // Linux releases the descriptor even when close() reports an error, so the handle is never
    // kept: reusing it could reach a file that another part of the program opened since.
    ReleasePort();
    return true;
}

bool CSerialCOM::WaitFor(short events, int maxMs) {
    pollfd entry{m_handle, events, 0};
    int result;
    do {
        result = ::poll(&entry, 1, std::max(maxMs, 0));
    } while (result < 0 && errno == EINTR);
    return result > 0 && (entry.revents & events) != 0;
}

bool CSerialCOM::HasHungUp() const {
    pollfd entry{m_handle, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0;
}

int CSerialCOM::Read(std::span<uint8_t> buffer) {
    if (!IsOpen()) {
        return -1;
    }
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(m_readTotalMs, 0));
    size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t count = ::read(m_handle, buffer.data() + got, buffer.size() - got);
        if (count > 0) {
            got += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            m_lastErrno = errno;
            return got > 0 ? static_cast<int>(got) : -1;
        }
        // A hung-up line reads 0 and polls readable for ever; without this the loop would spin
        // until the time-out instead of reporting the line gone.
        if (count == 0 && HasHungUp()) {
            m_lastErrno = EIO;
            return got > 0 ? static_cast<int>(got) : -1;
        }
        int waitMs = RemainingMs(deadline);
        if (got > 0 && m_readIntervalMs > 0) {
            waitMs = std::min(waitMs, m_readIntervalMs);
        }
        if (waitMs == 0 || !WaitFor(POLLIN, waitMs)) {
            break;
        }
    }
    return static_cast<int>(got);
}

int CSerialCOM::Write(std::span<const uint8_t> data) {
    if (!IsOpen()) {
        return -1;
    }
    const bool bounded = m_writeTotalMs > 0;
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(m_writeTotalMs, 0));
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t count = ::write(m_handle, data.data() + sent, data.size() - sent);
        if (count > 0) {
            sent += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            m_lastErrno = errno;
            return -1;
        }
        const int waitMs = bounded ? RemainingMs(deadline) : 1000;
        if (bounded && waitMs == 0) {
            break;
        }
        WaitFor(POLLOUT, waitMs);
    }
    return static_cast<int>(sent);
}

void CSerialCOM::Purge() {
    if (!IsOpen()) {
        return;
    }
    ::tcflush(m_handle, TCIOFLUSH);
    // Bytes already past the driver's queue can still be reported; drop them as well, but only
    // those reported now, so a line that keeps streaming cannot hold the purge forever.
    uint8_t scrap[256];
    for (int left = BytesAvailable(); left > 0;) {
        const auto chunk = static_cast<size_t>(std::min<int>(left, sizeof scrap));
        const ssize_t count = ::read(m_handle, scrap, chunk);
        if (count <= 0) {
            break;
        }
        left -= static_cast<int>(count);
    }
}

bool CSerialCOM::SetTimeouts(int readMs, int writeMs, int intervalMs) {
    if (!IsOpen() || readMs < 0 || writeMs < 0 || intervalMs < 0) {
        return false;
    }
    m_readTotalMs = readMs;
    m_writeTotalMs = writeMs;
    m_readIntervalMs = intervalMs;
    return true;
}

int CSerialCOM::BytesAvailable() {
    if (!IsOpen()) {
        return -1;
    }
    int count = 0;
    if (::ioctl(m_handle, FIONREAD, &count) != 0) {
        m_lastErrno = errno;
        return -1;
    }
    return count;
}

std::string CSerialCOM::LinkFault() const {
    switch (m_lastErrno) {
    case 0:
        return {};
    // A USB adapter pulled out, or the far end of a pseudo-terminal gone.
    case EIO:
    case ENODEV:
    case ENXIO:
        return "the device was disconnected";
    default:
        return std::strerror(m_lastErrno);
    }
}

void CSerialCOM::WaitForInput(int maxMs) {
    if (!IsOpen() || maxMs <= 0) {
        return;
    }
    pollfd entry{m_handle, POLLIN, 0};
    const int result = ::poll(&entry, 1, maxMs);
    // A hung-up line reports at once forever; pace the caller instead of letting it spin.
    if (result > 0 && (entry.revents & POLLIN) == 0) {
        SleepMs(1);
    }
}

} // namespace kestrova
