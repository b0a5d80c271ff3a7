/*
 * Runs one thread's loop that waits on the pseudo-terminal and an eventfd, reads the client's
 * bytes, advances the controller bus by the wall time that passed, and turns requests into timed
 * output. Bytes build up in m_input and are parsed by the adapter, slcan or serial scanner, chosen
 * by the config. Answers are appended to m_output through Queue (wire delay and fault rules) or
 * SendAt. Both raise each due time to at least m_lastDueUs, so answers leave in order, and
 * FlushDue writes whatever is due. A serial request can hand all further input to a YmodemReceiver
 * until FinishBootLoader installs the image or restarts the controller. Everything after the read
 * runs under m_mutex, so WithBus and SetFaults callers run between passes.
 */
#include "LineServer.h"

#include "AdapterStreamScan.h"
#include "comm/can/SlcanCodec.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kestrova::sim {
namespace {

// A client that floods the line cannot make the device hoard memory: the oldest bytes go, as a
// UART's overrun would lose them.
constexpr size_t kInputLimit = 64 * 1024;
// Size of one read call. ReadInput stops once a pass has gathered kInputLimit bytes and leaves the
// rest in the terminal for the next pass.
constexpr size_t kReadChunk = 4096;
// The motion model and the inputs keep moving even while nobody asks.
constexpr uint64_t kIdleTickUs = 20000;
// Example: a 10-byte request and a 10-byte answer at 115200 baud take 200 bits, so 200 * 1000000 /
// 115200 = 1736 us after integer division.
constexpr int kBitsPerByte = 10; // start, 8 data, stop

} // namespace

// m_adapter and m_slcan take m_bus, which the header declares before them, so the bus is built
// first. The eventfd is non-blocking, so draining it in Run never stalls the loop.
LineServer::LineServer(const SimConfig& config, PseudoTerminal& terminal, FlashMemory& flash,
                       ScriptEngineFactory engines)
    : m_config(config), m_terminal(terminal), m_bus(config, flash, engines), m_adapter(m_bus),
      m_slcan(m_bus), m_faults(config.faults, config.faultSeed),
      m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

// Closes the eventfd only when creating it succeeded.
LineServer::~LineServer() {
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
}

void LineServer::Stop() {
    // The flag is set before the wake-up, so the loop sees it when the woken ppoll returns and the
    // while condition is checked again.
    m_stop = true;
    const uint64_t one = 1;
    // Adding 1 to the eventfd counter makes it readable, which ends the wait in Run at once
    // instead of after up to kIdleTickUs.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

void LineServer::SetFaults(std::vector<FaultRule> rules) {
    // Queue uses m_faults inside the loop's locked section, so the new rules take effect only
    // between two passes.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.SetRules(std::move(rules));
}

bool LineServer::InBootLoader() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bootLoader != nullptr;
}

// Returns a copy made under the lock, so the caller never sees an image that FinishBootLoader is
// still replacing.
std::vector<uint8_t> LineServer::ReceivedFirmware() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firmware;
}

void LineServer::Run() {
    // Answers held for their wire time leave on the microsecond, not 50 us late.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    // The clock starts here rather than at construction. Otherwise the first Advance would cover
    // all the time since m_lastAdvanceUs was zero.
    m_lastAdvanceUs = TickCountUs();
    std::vector<uint8_t> chunk;
    while (!m_stop) {
        uint64_t nowUs = TickCountUs();
        // NextWakeUs never returns less than nowUs, so this subtraction cannot wrap, and the idle
        // tick caps it at 20000 us.
        const uint64_t waitUs = NextWakeUs(nowUs) - nowUs;
        pollfd fds[2] = {{m_terminal.MasterFd(), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // Example: 20000 us becomes 0 s and 20000000 ns.
        const timespec timeout{static_cast<time_t>(waitUs / 1000000),
                               static_cast<long>((waitUs % 1000000) * 1000)};
        ::ppoll(fds, 2, &timeout, nullptr);
        // Reading the eventfd resets its counter. Left undrained, every later ppoll would return
        // at once.
        if ((fds[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = ::read(m_wakeFd, &count, sizeof count);
        }
        chunk.clear();
        if ((fds[0].revents & POLLIN) != 0) {
            // Input is read before the lock is taken, so other threads are blocked only while
            // bytes are being served.
            ReadInput(chunk);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        nowUs = TickCountUs();
        // Example: 20000 us since the last pass advances the bus by 0.02 s.
        m_bus.Advance(static_cast<double>(nowUs - m_lastAdvanceUs) / 1e6);
        m_lastAdvanceUs = nowUs;
        if (!chunk.empty()) {
            Serve(chunk, nowUs);
        }
        if (m_bootLoader) {
            // The boot loader is polled every pass, not only when bytes arrive. Its time is in
            // milliseconds, and whatever it returns is sent no earlier than now.
            SendAt(m_bootLoader->Poll(nowUs / 1000), nowUs);
            if (m_bootLoader->Finished()) {
                FinishBootLoader();
            }
        }
        // Flushing comes last, so an answer with no wire delay leaves in the same pass that made
        // it.
        FlushDue(nowUs);
    }
}

// Reads until read returns 0 or fails, or until kInputLimit bytes are gathered. It returns false
// only for an error other than EAGAIN or EINTR.
bool LineServer::ReadInput(std::vector<uint8_t>& chunk) {
    uint8_t buffer[kReadChunk];
    for (;;) {
        const ssize_t count = ::read(m_terminal.MasterFd(), buffer, sizeof buffer);
        if (count <= 0) {
            return count == 0 || errno == EAGAIN || errno == EINTR;
        }
        chunk.insert(chunk.end(), buffer, buffer + count);
        if (chunk.size() >= kInputLimit) {
            return true;
        }
    }
}

// Waits for the earliest of: the idle tick, the first queued answer and the boot loader's next
// poll. A due time already past counts as now. Example: with now 1000 and the first answer due at
// 900, the wake time is 1000, so ppoll does not wait.
uint64_t LineServer::NextWakeUs(uint64_t nowUs) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    uint64_t wake = nowUs + kIdleTickUs;
    if (!m_output.empty()) {
        wake = std::min(wake, std::max(nowUs, m_output.front().dueUs));
    }
    if (m_bootLoader) {
        // NextPollMs is in milliseconds and is converted to microseconds for comparison.
        wake = std::min(wake, std::max(nowUs, m_bootLoader->NextPollMs() * 1000));
    }
    return wake;
}

void LineServer::Serve(std::span<const uint8_t> bytes, uint64_t nowUs) {
    // Bytes sent at another speed arrive as noise: nothing in them is a request. A USB
    // serial-line CAN adapter takes any speed.
    if (!m_config.slcan && m_terminal.ClientBaud() != m_config.LineBaud()) {
        // Both the buffered input and this chunk are dropped, so a partial frame from before the
        // speed change cannot be completed by later bytes.
        m_input.clear();
        return;
    }
    if (m_bootLoader) {
        // The boot loader gets the raw bytes directly. They never enter m_input.
        ServeBootLoader(bytes, nowUs);
        return;
    }
    m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    // Example: 60 KiB already buffered plus an 8 KiB chunk gives 68 KiB, and the oldest 4 KiB are
    // erased.
    if (m_input.size() > kInputLimit) {
        m_input.erase(m_input.begin(),
                      m_input.begin() + static_cast<ptrdiff_t>(m_input.size() - kInputLimit));
    }
    if (m_config.adapter) {
        ServeAdapterFrames(nowUs);
    } else if (m_config.slcan) {
        ServeSlcanLines(nowUs);
    } else {
        ServeSerialFrames(nowUs);
    }
}

// Walks m_input with the offset used and erases the consumed bytes once at the end. A NeedMore
// result leaves a partial frame in place for the next chunk.
void LineServer::ServeSerialFrames(uint64_t nowUs) {
    size_t used = 0;
    while (used < m_input.size()) {
        const auto rest = std::span<const uint8_t>(m_input).subspan(used);
        const SerialScan scan = ScanSerialStream(rest);
        if (scan.kind == SerialScan::NeedMore) {
            break;
        }
        if (scan.kind == SerialScan::Skip) {
            used += scan.count;
            continue;
        }
        // Any other scan result is taken to start a whole frame of kSerialFrameSize bytes. Byte 2
        // of the frame picks the controller and also addresses the answer.
        const auto frame = rest.first<kSerialFrameSize>();
        used += scan.count;
        VirtualController* controller = m_bus.FindBySerialId(frame[2]);
        if (controller == nullptr) {
            continue; // another device's frame
        }
        const std::optional<ObjectMessage> answer =
            m_bus.Dispatch(*controller, SerialFrameMessage(frame));
        if (!answer) {
            continue;
        }
        const SerialFrame bytes = EncodeSerialFrame(frame[2], *answer);
        Queue(std::vector<uint8_t>(bytes.begin(), bytes.end()), kSerialFrameSize,
              FrameFormat::Serial, nowUs);
        // The answer to the request that started the boot loader is queued first. Input that
        // followed it is then dropped so it is not read as frames, and the final erase is skipped
        // because m_input is already empty.
        if (VirtualController* booting = m_bus.TakeBootLoaderRequest()) {
            m_input.clear();
            EnterBootLoader(*booting, nowUs);
            return;
        }
    }
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<ptrdiff_t>(used));
}

void LineServer::ServeAdapterFrames(uint64_t nowUs) {
    size_t used = 0;
    while (used < m_input.size()) {
        const auto rest = std::span<const uint8_t>(m_input).subspan(used);
        const AdapterScan scan = ScanAdapterStream(rest);
        if (scan.kind == AdapterScan::NeedMore) {
            break;
        }
        // Skip and frame results both advance by scan.count, unlike the serial loop, which
        // advances in each branch separately.
        used += scan.count;
        if (scan.kind == AdapterScan::Skip) {
            continue;
        }
        const std::optional<AdapterFrameBytes> answer =
            m_adapter.HandleFrame(rest.first<kAdapterFrameSize>());
        if (answer) {
            Queue(std::vector<uint8_t>(answer->begin(), answer->end()), kAdapterFrameSize,
                  FrameFormat::Adapter, nowUs);
        }
    }
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<ptrdiff_t>(used));
}

void LineServer::ServeSlcanLines(uint64_t nowUs) {
    size_t used = 0;
    while (used < m_input.size()) {
        const auto rest = std::span<const uint8_t>(m_input).subspan(used);
        const SlcanScan scan = ScanSlcanStream(rest);
        if (scan.kind == SlcanScan::NeedMore) {
            break;
        }
        used += scan.count;
        if (scan.kind != SlcanScan::Line) {
            continue;
        }
        const std::string reply = m_slcan.HandleLine(
            std::string_view(reinterpret_cast<const char*>(rest.data()), scan.count - 1));
        // slcan replies bypass the wire delay and the fault rules and are due now, though never
        // before earlier output.
        SendAt(std::vector<uint8_t>(reply.begin(), reply.end()), nowUs);
    }
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<ptrdiff_t>(used));
}

void LineServer::Queue(std::vector<uint8_t> answer, size_t requestBytes, FrameFormat format,
                       uint64_t nowUs) {
    uint64_t dueUs = nowUs;
    if (m_config.wireDelay) {
        const uint64_t bits = (requestBytes + answer.size()) * kBitsPerByte;
        // The time counts both the request and the answer crossing the line at LineBaud.
        dueUs += bits * 1000000 / static_cast<uint64_t>(m_config.LineBaud());
    }
    // One line, one byte at a time: answers leave in the order they were made.
    dueUs = std::max(dueUs, m_lastDueUs);
    // Fault rules may split, delay or change the answer. Each piece's afterUs is added to the
    // running due time, so the pieces follow one another, and m_lastDueUs ends at the last piece.
    for (TimedBytes& piece : m_faults.Apply(std::move(answer), format)) {
        dueUs += piece.afterUs;
        m_output.push_back({dueUs, std::move(piece.bytes)});
    }
    m_lastDueUs = dueUs;
}

void LineServer::SendAt(std::vector<uint8_t> bytes, uint64_t dueUs) {
    // An empty reply is ignored, so it cannot push m_lastDueUs forward.
    if (!bytes.empty()) {
        dueUs = std::max(dueUs, m_lastDueUs);
        m_output.push_back({dueUs, std::move(bytes)});
        m_lastDueUs = dueUs;
    }
}

void LineServer::FlushDue(uint64_t nowUs) {
    while (!m_output.empty() && m_output.front().dueUs <= nowUs) {
        const std::vector<uint8_t>& bytes = m_output.front().bytes;
        // A client that stopped reading loses what does not fit, like a real line.
        [[maybe_unused]] const ssize_t written =
            ::write(m_terminal.MasterFd(), bytes.data(), bytes.size());
        m_output.pop_front();
    }
}

void LineServer::EnterBootLoader(VirtualController& controller, uint64_t nowUs) {
    m_bootController = &controller;
    // The receiver is started with the current time in milliseconds. The byte counter restarts so
    // wire time from earlier traffic is not counted.
    m_bootLoader = std::make_unique<YmodemReceiver>(nowUs / 1000);
    m_bootBytesUnanswered = 0;
}

void LineServer::ServeBootLoader(std::span<const uint8_t> bytes, uint64_t nowUs) {
    // A boot loader cannot acknowledge a block before the block has crossed the wire. Over a
    // pseudo-terminal it would, and a sender that drops stale input right after writing a block
    // would then throw the acknowledgement away.
    m_bootBytesUnanswered += bytes.size();
    std::vector<uint8_t> reply = m_bootLoader->Receive(bytes, nowUs / 1000);
    if (!reply.empty()) {
        // Example: 1000 unanswered bytes at 115200 baud give 10000 bits, so 10000 * 1000000 /
        // 115200 = 86805 us.
        const uint64_t wireUs = m_bootBytesUnanswered * kBitsPerByte * 1000000 /
                                static_cast<uint64_t>(m_config.LineBaud());
        m_bootBytesUnanswered = 0;
        SendAt(std::move(reply), nowUs + wireUs);
    }
    // Checked here as well as in Run, so a transfer that ends on received bytes is finished in the
    // same pass.
    if (m_bootLoader->Finished()) {
        FinishBootLoader();
    }
}

void LineServer::FinishBootLoader() {
    // Only a transfer in state Done replaces m_firmware, so after a failed transfer
    // ReceivedFirmware still returns the last complete image. A failed save is only reported on
    // stderr.
    if (m_bootLoader->GetState() == YmodemReceiver::State::Done) {
        m_firmware = m_bootLoader->File();
        if (!m_config.firmwareOutPath.empty()) {
            const FileWriteResult saved = WriteFileAtomically(
                m_config.firmwareOutPath,
                std::string_view(reinterpret_cast<const char*>(m_firmware.data()),
                                 m_firmware.size()));
            if (!saved.written) {
                std::fprintf(stderr, "kestrova-sim: %s\n", saved.error.c_str());
            }
        }
    }
    // The state is read before reset destroys the receiver.
    const bool received = m_bootLoader->GetState() == YmodemReceiver::State::Done;
    m_bootLoader.reset();
    // Leftover transfer bytes are dropped so they are not parsed as frames once normal serving
    // resumes.
    m_input.clear();
    if (m_bootController != nullptr) {
        if (received) {
            m_bootController->InstallFirmware(m_firmware);
        } else {
            m_bootController->Restart();
        }
        m_bootController = nullptr;
    }
}

} // namespace kestrova::sim
