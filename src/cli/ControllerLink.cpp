/*
 * Opens the controller connection that the link options name and fills a ControllerLink with it.
 * Without --can the port is opened as a byte stream and wrapped in CKOVA_Serial. With --can the
 * bit rate is checked against the adapter's list, a CAN channel is opened and set to that rate,
 * and the result is wrapped in CKOVA_CAN. Each failure writes one line to context.err and returns
 * kExitUsage or kExitFailed. DescribeTarget and DescribeFailure supply wording that other commands
 * use in their messages.
 */
#include "ControllerLink.h"

#include "KOVA/ExchangeStatus.h"
#include "KOVA/KOVA_CAN.h"
#include "KOVA/KOVA_Serial.h"
#include "comm/can/CanChannelOpen.h"
#include "comm/scan/SerialPortList.h"
#include "comm/transport/ByteStream.h"

#include <algorithm>
#include <array>

namespace kestrova::cli {
namespace {

// The rates the adapter's bit-rate command takes, in kbit/s.
constexpr std::array<int, 8> kCanBitratesKbit = {1000, 800, 500, 250, 125, 50, 25, 10};

// The bit rate is checked before the channel is opened, so a rate such as 300 returns kExitUsage
// without touching the adapter.
int OpenCanController(CliContext& context, ControllerLink& link) {
    const LinkOptions& options = context.link;
    const int kbit = options.canBitrateKbit;
    if (std::find(kCanBitratesKbit.begin(), kCanBitratesKbit.end(), kbit) ==
        kCanBitratesKbit.end()) {
        context.err << "kestrova-cli: CAN bit rate " << kbit
                    << " kbit/s is not one of 1000 800 500 250 125 50 25 10\n";
        return kExitUsage;
    }
    // The kind word comes from the port name alone and is only used in the messages below.
    const std::string_view kind = CanChannelKindText(options.port);
    CanChannelOpen opened = OpenCanChannel(options.port);
    if (!opened.channel) {
        context.err << "kestrova-cli: cannot open " << kind << " " << options.port << ": "
                    << opened.failure << "\n";
        return kExitFailed;
    }
    std::unique_ptr<CCanChannel> adapter = std::move(opened.channel);
    // SetUpBitRate takes bit/s, so --can-bitrate 500 becomes 500000.
    const CanSetUp setUp = adapter->SetUpBitRate(kbit * 1000);
    // A warning is printed whenever it is set, even when the set-up then succeeds.
    if (!setUp.warning.empty()) {
        context.err << "kestrova-cli: warning: " << setUp.warning << "\n";
    }
    if (!setUp.ok) {
        context.err << "kestrova-cli: " << kind << " " << options.port << " " << setUp.failure
                    << "\n";
        return kExitFailed;
    }
    // The controller keeps a reference to *adapter. Moving the unique_ptr into the link does not
    // move the object, so the reference stays valid. The member order in ControllerLink destroys
    // the controller before the adapter.
    link.controller = std::make_unique<CKOVA_CAN>(*adapter, LinkNameOf(options.port),
                                                  options.deviceId, options.timeoutMs);
    link.adapter = std::move(adapter);
    return kExitOk;
}

} // namespace

std::string DescribeTarget(const LinkOptions& link) {
    return "device " + std::to_string(link.deviceId) + " on " + link.port;
}

std::string_view DescribeFailure(ExchangeFailure failure) {
    // The window's status line and the command line say the same; a read's wording here.
    return ExchangeFailureReason(failure, false);
}

// The checks run in this order: an empty port is a usage error, --can takes the CAN path, a CAN
// channel name given without --can is a usage error, and anything else is opened as a serial port
// at options.baud.
int OpenController(CliContext& context, ControllerLink& link) {
    const LinkOptions& options = context.link;
    if (options.port.empty()) {
        context.err << "kestrova-cli: no port given (--port PATH)\n";
        return kExitUsage;
    }
    if (options.can) {
        return OpenCanController(context, link);
    }
    // Without --can the path after "slcan:" would be looked for as a file of that name.
    if (IsCanChannelName(options.port)) {
        context.err << "kestrova-cli: " << options.port
                    << " is a CAN channel: add --can, with the --id of the controller on its "
                       "bus\n";
        return kExitUsage;
    }
    ByteStreamOpen opened = OpenByteStream(options.port, static_cast<uint32_t>(options.baud));
    if (!opened.stream) {
        context.err << "kestrova-cli: cannot open port " << options.port << ": " << opened.failure
                    << "\n";
        return kExitFailed;
    }
    opened.stream->SetTimeouts(100, 100, 0);
    // As on the CAN path, the controller refers to the stream, and the stream is moved into the
    // link only after the controller holds it.
    link.controller = std::make_unique<CKOVA_Serial>(*opened.stream, LinkNameOf(options.port),
                                                     options.deviceId, options.timeoutMs);
    link.transport = std::move(opened.stream);
    return kExitOk;
}

} // namespace kestrova::cli
