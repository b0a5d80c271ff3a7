// Serves one line: reads the client's bytes from the pseudo-terminal, finds frames in them,
// hands requests to the controllers (directly, or through an adapter emulator), spoils answers
// as the fault rules say, delays them by their wire time and writes them back. Hands the line
// to the boot loader when a controller asks for it. The motion of every controller follows the
// wall clock while the loop runs.
#pragma once

#include "AdapterEmulator.h"
#include "ControllerBus.h"
#include "FaultInjector.h"
#include "FlashMemory.h"
#include "PseudoTerminal.h"
#include "SimConfig.h"
#include "SlcanEmulator.h"
#include "YmodemReceiver.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrova::sim {

class LineServer {
public:
    LineServer(const SimConfig& config, PseudoTerminal& terminal, FlashMemory& flash,
               ScriptEngineFactory engines);
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // Serves until Stop; call on the serving thread.
    void Run();
    // Safe from any thread; Run returns soon after.
    void Stop();

    // Runs f(bus) under the line's lock, between two requests.
    template <typename F>
    auto WithBus(F&& f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(m_bus);
    }
    void SetFaults(std::vector<FaultRule> rules);
    bool InBootLoader() const;
    // The image of the last complete firmware transfer.
    std::vector<uint8_t> ReceivedFirmware() const;

private:
    struct Outgoing {
        uint64_t dueUs;
        std::vector<uint8_t> bytes;
    };

    void Serve(std::span<const uint8_t> bytes, uint64_t nowUs);
    void ServeSerialFrames(uint64_t nowUs);
    void ServeAdapterFrames(uint64_t nowUs);
    void ServeSlcanLines(uint64_t nowUs);
    void Queue(std::vector<uint8_t> answer, size_t requestBytes, FrameFormat format,
               uint64_t nowUs);
    void EnterBootLoader(VirtualController& controller, uint64_t nowUs);
    void ServeBootLoader(std::span<const uint8_t> bytes, uint64_t nowUs);
    void FinishBootLoader();
    void SendAt(std::vector<uint8_t> bytes, uint64_t dueUs);
    void FlushDue(uint64_t nowUs);
    uint64_t NextWakeUs(uint64_t nowUs) const;
    bool ReadInput(std::vector<uint8_t>& chunk);

    SimConfig m_config;
    PseudoTerminal& m_terminal;
    ControllerBus m_bus;
    AdapterEmulator m_adapter;
    SlcanEmulator m_slcan;
    FaultInjector m_faults;
    std::unique_ptr<YmodemReceiver> m_bootLoader;
    VirtualController* m_bootController = nullptr;
    std::vector<uint8_t> m_firmware;
    size_t m_bootBytesUnanswered = 0;

    std::vector<uint8_t> m_input;
    std::deque<Outgoing> m_output;
    uint64_t m_lastDueUs = 0;
    uint64_t m_lastAdvanceUs = 0;

    mutable std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    int m_wakeFd = -1;
};

} // namespace kestrova::sim
