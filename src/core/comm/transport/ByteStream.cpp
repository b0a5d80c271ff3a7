#include "comm/transport/ByteStream.h"

#include "comm/transport/SerialCOM.h"

#include <cerrno>
#include <cstring>

namespace kestrova {

std::string SerialOpenFailure(const CSerialCOM& port) {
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
    auto port = std::make_unique<CSerialCOM>(portName, baudRate);
    if (!port->Open()) {
        return {nullptr, SerialOpenFailure(*port)};
    }
    return {std::move(port), {}};
}

} // namespace kestrova
