/*
 * Turns a compiled image back into readable text. FormatListing builds a ListingWriter, which
 * first indexes the labels by address. Run then walks the image from the end of the header, one
 * instruction at a time. For each one it prints any label defined there, the mnemonic and a
 * decoded operand. The variable names follow, by index. WriteListing formats the whole text before
 * handing it to WriteFileAtomically.
 */
#include "script/ScriptListing.h"

#include "platform/AtomicFile.h"
#include "script/Opcodes.h"
#include "script/ScriptImage.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <map>
#include <string_view>

namespace kestrova {
namespace {

// Address -> the first name in byte-wise order among the labels defined there.
std::map<int32_t, std::string_view> LabelsByAddress(std::span<const ListingLabel> labels) {
    std::map<int32_t, std::string_view> byAddress;
    for (const ListingLabel& label : labels) {
        // A negative address marks a label that was never defined, so it never names a line.
        if (label.address < 0) {
            continue;
        }
        // emplace keeps the first name seen for an address, and the check below replaces it with
        // any smaller one. For example, "loop" then "again" at address 12 leave "again".
        auto [slot, inserted] = byAddress.emplace(label.address, label.name);
        if (!inserted && label.name < slot->second) {
            slot->second = label.name;
        }
    }
    return byAddress;
}

// The low half comes from offset and the high half from offset + 2.
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint32_t>(ReadU16(bytes, offset)) |
           (static_cast<uint32_t>(ReadU16(bytes, offset + 2)) << 16);
}

// "%f": six decimals with a "." whatever the process locale says.
void AppendFixed(std::string& out, double value) {
    // Big enough for the fixed form of any double: about 309 integer digits, a sign, a point and
    // six decimals.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
}

class ListingWriter {
public:
    ListingWriter(std::span<const uint8_t> image, std::span<const ListingLabel> labels,
                  std::span<const std::string> variableNames)
        : m_image(image), m_labels(LabelsByAddress(labels)), m_variableNames(variableNames) {}

    std::string Run();

private:
    void AppendOperand(const OpcodeInfo& info, size_t operandOffset);

    std::span<const uint8_t> m_image;
    std::map<int32_t, std::string_view> m_labels;
    std::span<const std::string> m_variableNames;
    std::string m_out;
};

std::string ListingWriter::Run() {
    m_out = "# ";
    // Only the magic's bytes are echoed, and never past the end of a short image.
    for (size_t i = 0; i < kImageMagic.size() && i < m_image.size(); ++i) {
        m_out += static_cast<char>(m_image[i]);
    }
    m_out += "\n\n# Bytecodes\n";
    // The header is not decoded; the first instruction starts right after it.
    size_t address = kImageHeaderSize;
    while (address < m_image.size()) {
        // Labels are looked up only at instruction starts, so a label pointing inside an
        // instruction is never printed.
        if (const auto label = m_labels.find(static_cast<int32_t>(address));
            label != m_labels.end()) {
            m_out.append(label->second).append(":\n");
        }
        const OpcodeInfo* info = FindOpcode(m_image[address]);
        m_out += "\t\t";
        m_out += info != nullptr ? info->mnemonic : "[UNKNOWN]";
        // Stepping by the instruction's length keeps the walk on instruction starts, operand bytes
        // included.
        const size_t length = InstructionLength(m_image[address]);
        // A cut-off operand is not read; it can only come from a damaged image.
        if (info != nullptr && address + length <= m_image.size()) {
            AppendOperand(*info, address + 1);
        }
        m_out += '\n';
        address += length;
    }
    m_out += "\n# Variables\n";
    for (size_t i = 0; i < m_variableNames.size(); ++i) {
        m_out.append("\t\t[").append(std::to_string(i)).append("]\t");
        m_out.append(m_variableNames[i]).append("\n");
    }
    // m_out is moved out, so a writer yields its text once; FormatListing uses each writer for a
    // single Run.
    return std::move(m_out);
}

// offset is the byte after the opcode. The suffix marks the operand width: an Int8 byte 0xFF
// prints "-1(B)". A Float operand's 32 bits are reinterpreted as a float and then widened for
// printing.
void ListingWriter::AppendOperand(const OpcodeInfo& info, size_t offset) {
    switch (info.operand) {
    case OperandKind::None:
        break;
    case OperandKind::Int8:
        m_out += std::to_string(static_cast<int8_t>(m_image[offset])) + "(B)";
        break;
    case OperandKind::Int16:
        m_out += std::to_string(static_cast<int16_t>(ReadU16(m_image, offset))) + "(W)";
        break;
    case OperandKind::Int32:
        m_out += std::to_string(static_cast<int32_t>(ReadU32(m_image, offset))) + "(D)";
        break;
    case OperandKind::Float:
        AppendFixed(m_out, static_cast<double>(std::bit_cast<float>(ReadU32(m_image, offset))));
        m_out += "(F)";
        break;
    case OperandKind::Variable: {
        const uint16_t index = ReadU16(m_image, offset);
        // An index beyond the variable table prints "(undefined)" instead of reading past it.
        m_out += index < m_variableNames.size() ? m_variableNames[index] : "(undefined)";
        break;
    }
    case OperandKind::Address:
        // A jump target with no label defined at that address prints nothing after the mnemonic.
        if (const auto label = m_labels.find(ReadU16(m_image, offset)); label != m_labels.end()) {
            m_out.append(label->second);
        }
        break;
    }
}

} // namespace

std::string FormatListing(std::span<const uint8_t> image, std::span<const ListingLabel> labels,
                          std::span<const std::string> variableNames) {
    return ListingWriter(image, labels, variableNames).Run();
}

bool WriteListing(const std::string& path, std::span<const uint8_t> image,
                  std::span<const ListingLabel> labels,
                  std::span<const std::string> variableNames) {
    const std::string text = FormatListing(image, labels, variableNames);
    // Only the written flag is passed on; the text is built in full before anything touches the
    // file.
    return WriteFileAtomically(path, text).written;
}

} // namespace kestrova
