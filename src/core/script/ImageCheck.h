// A structural check of a bytecode image, for anything that receives one: the fuzzing of the
// compiler, and a controller that must not run a damaged download.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrova {

struct ImageCheck {
    bool ok = false;
    std::string problem; // empty when ok
};

// Checks the header (magic, zero bytes, code length within the bytes given), that the code
// decodes into known instructions with whole operands and ends with HALT, that jumps land on
// instructions and variables are below the variable count, and that the stack depth is the same
// on every path into an instruction, never runs below zero and is zero at HALT.
ImageCheck CheckImage(std::span<const uint8_t> image);

} // namespace kestrova
