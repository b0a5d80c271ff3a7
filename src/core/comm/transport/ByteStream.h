// Opening the byte stream that a port name names. The prefix picks the backend (tcp://HOST:PORT,
// rfc2217://HOST:PORT); a name without one is a serial device path, as it always was.
#pragma once

#include "KOVA/CommInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kestrova {

class CSerialCOM;

// An open stream, or none and the reason in a few words ("not a serial device",
// "busy (pid 42, minicom)", "connection refused", ...), for a one-line message.
struct ByteStreamOpen {
    std::unique_ptr<CCommInterface> stream;
    std::string failure;
};

// Opens the stream at this line speed with no time-outs set yet. A raw TCP stream has no line
// speed of its own: the server's line keeps the rate it was given there.
ByteStreamOpen OpenByteStream(std::string_view portName, uint32_t baudRate);

// Why this serial port did not open, in the same words.
std::string SerialOpenFailure(const CSerialCOM& port);

} // namespace kestrova
