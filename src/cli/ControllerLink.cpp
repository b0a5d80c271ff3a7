#include "ControllerLink.h"

#include "KOVA/KOVA_Serial.h"
#include "comm/transport/SerialCOM.h"

#include <cerrno>
#include <cstring>

namespace kestrova::cli {
namespace {

// The name a link is known by: the device path without "/dev/".
std::string LinkName(std::string_view path) {
    constexpr std::string_view kDev = "/dev/";
    return std::string(path.substr(0, kDev.size()) == kDev ? path.substr(kDev.size()) : path);
}

std::string OpenFailureReason(const CSerialCOM& port) {
    switch (port.LastErrno()) {
    case ENOTTY:
        return "not a serial device";
    case EBUSY:
        return "in use by another program";
    default:
        return std::strerror(port.LastErrno());
    }
}

} // namespace

std::string DescribeTarget(const LinkOptions& link) {
    return "device " + std::to_string(link.deviceId) + " on " + link.port;
}

std::string_view DescribeFailure(ExchangeFailure failure) {
    switch (failure) {
    case ExchangeFailure::NotSent:
        return "cannot write to the port";
    case ExchangeFailure::LinkFailed:
        return "the port failed";
    case ExchangeFailure::NoAnswer:
        return "no answer";
    case ExchangeFailure::IncompleteAnswer:
        return "incomplete answer";
    case ExchangeFailure::BadFrame:
        return "bad frame";
    case ExchangeFailure::OtherDevice:
        return "answer from another device";
    case ExchangeFailure::ErrorAnswer:
        return "error answer";
    case ExchangeFailure::WrongObject:
        return "answer for another object";
    case ExchangeFailure::BadChecksum:
        return "bad frame (checksum)";
    case ExchangeFailure::None:
    case ExchangeFailure::Unknown:
        break;
    }
    return "failed";
}

int OpenController(CliContext& context, ControllerLink& link) {
    const LinkOptions& options = context.link;
    if (options.port.empty()) {
        context.err << "kestrova-cli: no port given (--port PATH)\n";
        return kExitUsage;
    }
    if (options.can) {
        context.err << "kestrova-cli: CAN links are not available in this build\n";
        return kExitFailed;
    }
    auto port = std::make_unique<CSerialCOM>(options.port, static_cast<uint32_t>(options.baud));
    if (!port->Open()) {
        context.err << "kestrova-cli: cannot open port " << options.port << ": "
                    << OpenFailureReason(*port) << "\n";
        return kExitFailed;
    }
    port->SetTimeouts(100, 100, 0);
    link.controller = std::make_unique<CKOVA_Serial>(*port, LinkName(options.port),
                                                     options.deviceId, options.timeoutMs);
    link.transport = std::move(port);
    return kExitOk;
}

} // namespace kestrova::cli
