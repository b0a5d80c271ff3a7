/*
 * Runs the master side of a raw pseudo-terminal on its own thread. Serve polls the master and a
 * stop pipe, appends arriving bytes to m_received under m_mutex, hands the accumulated unhandled
 * bytes to the handler while holding m_callMutex, then writes the answer's pieces with no lock
 * held. The destructor writes one byte to the stop pipe; it is never read, so every later poll in
 * Serve, Pause and WriteAll sees it and they all give up.
 */
#include "PtyPeer.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace kestrova::test {

PtyPeer::PtyPeer(Handler handler) : m_handler(std::move(handler)) {
    termios raw{};
    ::cfmakeraw(&raw);
    char name[128] = {};
    // The raw termios passes every byte through unchanged, with no echo or line editing.
    if (::openpty(&m_masterFd, &m_slaveFd, name, &raw, nullptr) != 0) {
        m_masterFd = m_slaveFd = -1;
        return;
    }
    ::fcntl(m_masterFd, F_SETFD, FD_CLOEXEC);
    // Writes never block, so a peer flooding a line nobody reads still stops when told.
    ::fcntl(m_masterFd, F_SETFL, ::fcntl(m_masterFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_slaveFd, F_SETFD, FD_CLOEXEC);
    // The stop pipe must exist before the thread starts, because Serve polls it; without it no
    // thread is started and IsReady is false.
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        ::close(m_masterFd);
        ::close(m_slaveFd);
        m_masterFd = m_slaveFd = -1;
        return;
    }
    m_slavePath = name;
    // Started last, after every descriptor and the slave path are set.
    m_thread = std::thread([this] { Serve(); });
}

PtyPeer::~PtyPeer() {
    if (m_thread.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_stopPipe[1], &stop, 1);
        m_thread.join();
    }
    // Closes only descriptors that were opened; a failed constructor leaves them at -1.
    for (int fd : {m_masterFd, m_slaveFd, m_stopPipe[0], m_stopPipe[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void PtyPeer::SetHandler(Handler handler) {
    // Taken in the same order as Serve, call lock first then data lock, so the two never wait on
    // each other crosswise.
    std::lock_guard<std::recursive_mutex> call(m_callMutex);
    std::lock_guard<std::mutex> hold(m_mutex);
    m_handler = std::move(handler);
}

bool PtyPeer::Send(std::span<const uint8_t> bytes) {
    return WriteAll(bytes);
}

std::vector<uint8_t> PtyPeer::Received() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_received;
}

bool PtyPeer::WaitForReceived(size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Checks every millisecond; a zero time-out still checks once after the loop.
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_received.size() >= count) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_received.size() >= count;
}

bool PtyPeer::WriteAll(std::span<const uint8_t> bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::write(m_masterFd, bytes.data() + sent, bytes.size() - sent);
        if (count > 0) {
            sent += static_cast<size_t>(count);
            continue;
        }
        // EAGAIN from the non-blocking master, EINTR or a zero count mean retry after the master
        // becomes writable.
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        pollfd fds[2] = {{m_masterFd, POLLOUT, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return false;
        }
        // A stop request ends the write unfinished.
        if (fds[1].revents != 0) {
            return false;
        }
    }
    return true;
}

bool PtyPeer::Pause(std::chrono::milliseconds delay) {
    if (delay.count() <= 0) {
        return true;
    }
    pollfd stop{m_stopPipe[0], POLLIN, 0};
    // poll returns 0 only when the whole delay passed; the stop byte, or an error, gives false.
    return ::poll(&stop, 1, static_cast<int>(delay.count())) == 0;
}

void PtyPeer::Serve() {
    std::vector<uint8_t> pending;
    uint8_t chunk[4096];
    for (;;) {
        pollfd fds[2] = {{m_masterFd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const ssize_t count = ::read(m_masterFd, chunk, sizeof chunk);
        // With the master non-blocking, a read can fail with EAGAIN after poll; the loop waits 1
        // ms and polls again.
        if (count <= 0) {
            // The slave stays open in this object, so this is only a passing condition.
            if (!Pause(std::chrono::milliseconds(1))) {
                return;
            }
            continue;
        }
        Answer answer;
        {
            std::lock_guard<std::recursive_mutex> call(m_callMutex);
            Handler handler;
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                m_received.insert(m_received.end(), chunk, chunk + count);
                // The handler is copied, so SetHandler can replace m_handler while this copy runs.
                handler = m_handler;
            }
            pending.insert(pending.end(), chunk, chunk + count);
            // Called without the data lock, so a handler may look at Received().
            if (handler) {
                answer = handler(pending);
            } else {
                // With no handler the bytes are dropped from `pending` so a handler set later does
                // not see them; they stay in m_received.
                pending.clear();
            }
        }
        // Written after the call lock is released, so SetHandler does not wait for an answer's
        // delays.
        for (const Piece& piece : answer) {
            if (!Pause(piece.delay) || !WriteAll(piece.bytes)) {
                return;
            }
        }
    }
}

} // namespace kestrova::test
