/*
 * Opens a port name as a byte stream. A name with a network prefix is parsed and connected as a
 * raw TCP or RFC 2217 stream, and any other name is opened as a serial device. Each failure comes
 * back as a short reason.
 */
#include "comm/transport/ByteStream.h"

#include "comm/transport/NetPortName.h"
#include "comm/transport/Rfc2217Stream.h"
#include "comm/transport/SerialCOM.h"
#include "comm/transport/TcpStream.h"

#include <cerrno>
#include <cstring>

namespace kestrova {
namespace {

ByteStreamOpen OpenNetStream(std::string_view portName, uint32_t baudRate) {
    const NetPortParse parsed = ParseNetPortName(portName);
    if (!parsed.name) {
        return {nullptr, parsed.failure};
    }
    const NetPortName& name = *parsed.name;
    std::unique_ptr<CTcpStream> stream;
    if (name.rfc2217) {
        stream = std::make_unique<CRfc2217Stream>(portName, name.host, name.port, baudRate);
    } else {
        stream = std::make_unique<CTcpStream>(portName, name.host, name.port);
    }
    if (!stream->Open()) {
        return {nullptr, stream->LinkFault()};
    }
    return {std::move(stream), {}};
}

} // namespace

std::string SerialOpenFailure(const CSerialCOM& port) {
    // A process found holding the port is reported before errno is looked at, so the message names
    // who has it.
    if (port.Holder()) {
        return BusyText(*port.Holder());
    }
    switch (port.LastErrno()) {
    case ENOTTY:
        return "not a serial device";
    case EBUSY:
        return "in use by another program";
    default:
        return std::strerror(port.LastErrno());
    }
}

ByteStreamOpen OpenByteStream(std::string_view portName, uint32_t baudRate) {
    // A prefixed name that fails to parse still goes the network way, so its parse failure is the
    // reason returned.
    if (IsNetPortName(portName)) {
        return OpenNetStream(portName, baudRate);
    }
    auto port = std::make_unique<CSerialCOM>(portName, baudRate);
    if (!port->Open()) {
        return {nullptr, SerialOpenFailure(*port)};
    }
    return {std::move(port), {}};
}

} // namespace kestrova
