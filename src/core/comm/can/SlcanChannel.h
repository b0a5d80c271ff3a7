// A serial-line CAN adapter (CANable, USBtin and the like): ASCII commands and frames over a
// byte stream. The stream's own line speed means nothing to such USB adapters.
#pragma once

#include "KOVA/CommInterface.h"
#include "comm/can/CanChannel.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kestrova {

constexpr int kSlcanReceiveTimeoutMs = 33;
constexpr int kSlcanCommandTimeoutMs = 200;
constexpr uint32_t kSlcanStreamBaud = 115200;

class CSlcanChannel final : public CCanChannel {
public:
    // Takes over a stream its creator has opened (or tried to: a closed one fails every call).
    explicit CSlcanChannel(std::unique_ptr<CCommInterface> stream,
                           int receiveTimeoutMs = kSlcanReceiveTimeoutMs);
    // Closes the CAN channel, so the adapter is left as it was found.
    ~CSlcanChannel() override;

    bool SendCanMessage(const CanMessage& message) override;
    // Skips acknowledgements and frames that are not ours; a bell means the adapter refused
    // the frame we sent, which is a failed link rather than a missing answer.
    CanReceive TryReceiveCanMessage(CanMessage& message) override;
    void DropWaitingInput() override;
    void PurgeLink() override;
    // Close, `S`, open. A rate the protocol lacks fails before anything is sent.
    CanSetUp SetUpBitRate(int32_t bitRate) override;
    bool IsLinkOpen() const override { return m_stream->IsOpen(); }
    // A refused frame, or what the stream says of its failure.
    std::string LinkFault() const override;

private:
    enum class CommandResult { Accepted, Refused, NoAnswer, LinkFailed };
    CommandResult Command(std::string_view command);
    CommandResult CloseThenSetRate(std::string_view rateCommand);
    // Drops what comes until the line has been quiet a while, so that the next command's
    // answer is its own and not a late answer to an earlier one.
    void DrainUntilQuiet();
    bool WriteText(std::string_view text);
    // Reads what has arrived, waiting up to the deadline for more; false when the link failed.
    bool ReadMore(uint64_t deadlineMs);

    std::unique_ptr<CCommInterface> m_stream;
    int m_receiveTimeoutMs;
    std::vector<uint8_t> m_input;
    bool m_channelOpen = false;
    bool m_frameRefused = false;
};

} // namespace kestrova
