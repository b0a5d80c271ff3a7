/*
 * Assembles a downloaded script in m_download word by word, and copies it into m_program only once
 * Accept has trimmed it to the announced size and CheckImage has passed it. BeginDownload must
 * come first; AppendWord and Accept refuse to act while no download is open, and every failure
 * leaves the stored program untouched.
 */
#include "ScriptSlot.h"

namespace kestrova::sim {
namespace {

constexpr uint8_t kMagic[4] = {0x21, 0x53, 0x43, 0x52}; // "!SCR"
constexpr uint8_t kHalt = 255;
constexpr size_t kHeaderSize = 10;

uint16_t ReadU16(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

} // namespace

std::optional<int32_t> ScriptSlot::BeginDownload(int32_t size) {
    // A refused size also discards any download in progress.
    if (size < kSmallestImage || size > kCapacity) {
        m_open = false;
        m_download.clear();
        return std::nullopt;
    }
    m_announced = size;
    m_open = true;
    m_download.clear();
    m_download.reserve(static_cast<size_t>(size) + 3);
    return size;
}

bool ScriptSlot::AppendWord(int32_t word) {
    // With 11 bytes announced, three words bring 12 bytes and a fourth is refused.
    if (!m_open || m_download.size() >= static_cast<size_t>(m_announced)) {
        return false;
    }
    const auto bits = static_cast<uint32_t>(word);
    for (int i = 0; i < 4; ++i) {
        m_download.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    return true;
}

std::optional<int> ScriptSlot::CheckImage(std::span<const uint8_t> image) {
    if (image.size() < static_cast<size_t>(kSmallestImage)) {
        return std::nullopt;
    }
    for (size_t i = 0; i < 4; ++i) {
        if (image[i] != kMagic[i]) {
            return std::nullopt;
        }
    }
    // The code length at offset 5 plus the header must equal the image exactly; an 11-byte image
    // therefore declares a code length of 1, the HALT alone.
    const size_t codeLength = ReadU16(image, 5);
    if (kHeaderSize + codeLength != image.size() || image.back() != kHalt) {
        return std::nullopt;
    }
    return ReadU16(image, 8);
}

bool ScriptSlot::Accept() {
    if (!m_open || m_download.size() < static_cast<size_t>(m_announced)) {
        return false;
    }
    // The last word may carry up to three bytes beyond the image.
    std::vector<uint8_t> image(m_download.begin(), m_download.begin() + m_announced);
    // The download is closed whether or not the check below passes.
    m_open = false;
    m_download.clear();
    return Restore(image);
}

bool ScriptSlot::Restore(std::span<const uint8_t> image) {
    const std::optional<int> variables = CheckImage(image);
    if (!variables) {
        return false;
    }
    m_program.assign(image.begin(), image.end());
    m_variableCount = *variables;
    return true;
}

} // namespace kestrova::sim
