/*
 * Checks an image in three passes, each needing the one before. The header gives the code's end
 * and the variable count; decoding marks where every instruction starts and checks operands and
 * jump targets; a walk over all paths from the first instruction records the stack depth at each
 * address. Every failure names its problem and the image offset where it was found.
 */
#include "script/ImageCheck.h"

#include "script/Opcodes.h"
#include "script/ScriptImage.h"

#include <algorithm>
#include <vector>

namespace kestrova {
namespace {

constexpr int32_t kUnvisited = -1;

// The address is a byte offset in the image, header included.
ImageCheck Fail(std::string problem, size_t address) {
    return {false, std::move(problem) + " at " + std::to_string(address)};
}

class ImageChecker {
public:
    explicit ImageChecker(std::span<const uint8_t> image) : m_image(image) {}

    ImageCheck Run();

private:
    ImageCheck CheckHeader();
    ImageCheck Decode();
    ImageCheck FollowStack();
    bool Reach(size_t address, int32_t depth, std::vector<size_t>& pending);

    std::span<const uint8_t> m_image;
    size_t m_end = 0; // first byte after the code
    uint16_t m_variableCount = 0;
    std::vector<bool> m_isStart;
    // The depth on entry to each address, or kUnvisited where no path has reached it yet.
    std::vector<int32_t> m_depth;
};

ImageCheck ImageChecker::Run() {
    ImageCheck result = CheckHeader();
    if (!result.ok) {
        return result;
    }
    result = Decode();
    if (!result.ok) {
        return result;
    }
    return FollowStack();
}

ImageCheck ImageChecker::CheckHeader() {
    if (m_image.size() < kImageHeaderSize) {
        return {false, "image shorter than its header"};
    }
    if (!std::equal(kImageMagic.begin(), kImageMagic.end(), m_image.begin()) || m_image[4] != 0 ||
        m_image[7] != 0) {
        return {false, "bad header"};
    }
    m_end = kImageHeaderSize + ReadU16(m_image, kCodeLengthOffset);
    m_variableCount = ReadU16(m_image, kVariableCountOffset);
    // Zero-length code is rejected too, since no HALT could end it.
    if (m_end > m_image.size() || m_end == kImageHeaderSize) {
        return {false, "code length does not match the image"};
    }
    return {true, {}};
}

ImageCheck ImageChecker::Decode() {
    // Indexed by image offset, so the header's bytes stay false and no jump can land there.
    m_isStart.assign(m_end, false);
    size_t address = kImageHeaderSize;
    uint8_t last = opcode::kNop;
    while (address < m_end) {
        const OpcodeInfo* info = FindOpcode(m_image[address]);
        if (info == nullptr) {
            return Fail("unknown opcode", address);
        }
        const size_t length = 1 + OperandSize(info->operand);
        if (address + length > m_end) {
            return Fail("operand beyond the code", address);
        }
        if (info->operand == OperandKind::Variable &&
            ReadU16(m_image, address + 1) >= m_variableCount) {
            return Fail("variable index out of range", address);
        }
        m_isStart[address] = true;
        last = info->opcode;
        address += length;
    }
    // A missing HALT is reported at the code's end.
    if (last != opcode::kHalt) {
        return Fail("code does not end with HALT", m_end);
    }
    for (address = kImageHeaderSize; address < m_end;
         address += InstructionLength(m_image[address])) {
        // The first pass proved every opcode here known, so FindOpcode cannot return null.
        const OpcodeInfo& info = *FindOpcode(m_image[address]);
        if (info.operand != OperandKind::Address) {
            continue;
        }
        const size_t target = ReadU16(m_image, address + 1);
        if (target >= m_end || !m_isStart[target]) {
            return Fail("jump into no instruction", address);
        }
    }
    return {true, {}};
}

// False when the address is reached with a depth other than the one seen before.
bool ImageChecker::Reach(size_t address, int32_t depth, std::vector<size_t>& pending) {
    // Each address enters the worklist only on its first visit, so the walk ends after at most one
    // visit per instruction.
    if (m_depth[address] == kUnvisited) {
        m_depth[address] = depth;
        pending.push_back(address);
        return true;
    }
    return m_depth[address] == depth;
}

ImageCheck ImageChecker::FollowStack() {
    m_depth.assign(m_end, kUnvisited);
    std::vector<size_t> pending;
    Reach(kImageHeaderSize, 0, pending);
    while (!pending.empty()) {
        const size_t address = pending.back();
        pending.pop_back();
        const OpcodeInfo& info = *FindOpcode(m_image[address]);
        const int32_t depth = m_depth[address];
        // For example, ADD, which pops 2, reached with depth 1 is an underflow.
        if (depth < info.pops) {
            return Fail("stack underflow", address);
        }
        const int32_t after = depth - info.pops + info.pushes;
        if (info.opcode == opcode::kHalt) {
            if (depth != 0) {
                return Fail("values left on the stack", address);
            }
            continue;
        }
        // For every instruction but HALT this lies before m_end, because the code is known to end
        // with HALT.
        const size_t next = address + 1 + OperandSize(info.operand);
        const bool jumps = info.operand == OperandKind::Address;
        // A conditional jump reaches both its target and the next instruction with the depth after
        // its pop: JPF at depth 1 passes depth 0 to both.
        if (jumps && !Reach(ReadU16(m_image, address + 1), after, pending)) {
            return Fail("stack depth differs between paths", address);
        }
        // JP goes only to its target, so code after it is reached, if at all, by another path.
        if (info.opcode != opcode::kJump && !Reach(next, after, pending)) {
            return Fail("stack depth differs between paths", address);
        }
    }
    return {true, {}};
}

} // namespace

ImageCheck CheckImage(std::span<const uint8_t> image) {
    // A fresh checker for each image, so no state carries over between calls.
    return ImageChecker(image).Run();
}

} // namespace kestrova
