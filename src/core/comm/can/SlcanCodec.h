// Pure codec of the ASCII serial-line CAN protocol: bit-rate commands, frames out and in, and
// finding the adapter's lines and refusals in a received byte stream.
#pragma once

#include "comm/can_adapter/AdapterFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

constexpr char kSlcanEnd = '\r';
constexpr char kSlcanBell = '\a'; // the adapter refused a command

// The digit of the `S` command for a bit rate in bit/s; none for a rate the protocol lacks.
std::optional<char> SlcanBitrateDigit(int32_t bitRate);
// The bit rate an `S` digit sets, in bit/s.
std::optional<int32_t> SlcanBitrateOfDigit(char digit);
// "10 20 50 100 125 250 500 800 1000", for messages.
std::string_view SlcanBitratesText();

// "tIIIL" and two hex digits per data byte, then CR. Standard identifiers only.
std::string EncodeSlcanFrame(const CanMessage& message);

enum class SlcanLineKind {
    Frame,           // a standard data frame
    Acknowledgement, // an empty line, or `z`/`Z` after a sent frame
    Other,           // valid, but nothing for us: extended or remote frames, version, status
    Malformed,
};

struct SlcanLine {
    SlcanLineKind kind = SlcanLineKind::Malformed;
    CanMessage message; // Frame only; data bytes beyond the length are zero
};

// One line without its CR. A frame may carry a 4-digit timestamp after its data.
SlcanLine DecodeSlcanLine(std::string_view line);

struct SlcanScan {
    enum Kind { NeedMore, Line, Bell, Skip } kind;
    size_t count; // bytes to take: a line with its CR, the bell, or what is skipped
};

// Finds the next line or refusal at the start of the buffer. Bytes before a bell that no CR
// ended are skipped.
SlcanScan ScanSlcanStream(std::span<const uint8_t> buffer);

} // namespace kestrova
