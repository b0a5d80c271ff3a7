// The controller's script memory: a download arrives as a size, then 32-bit words, then a
// confirmation that checks the image before it replaces the stored program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrova::sim {

class ScriptSlot {
public:
    static constexpr int32_t kCapacity = 32768;
    // Header (magic, code length, variable count) plus HALT.
    static constexpr int32_t kSmallestImage = 11;

    // Starts a download of this many bytes; nullopt when it cannot fit (the old program stays).
    std::optional<int32_t> BeginDownload(int32_t size);
    // False when no download is open or every word has already arrived.
    bool AppendWord(int32_t word);
    // Checks the download (complete, magic, header length equal to the size, HALT at the end)
    // and makes it the stored program. On failure the stored program stays.
    bool Accept();

    bool HasProgram() const { return !m_program.empty(); }
    std::span<const uint8_t> Program() const { return m_program; }
    int VariableCount() const { return m_variableCount; }
    // Bytes announced by the last download and bytes received so far.
    int32_t AnnouncedSize() const { return m_announced; }
    size_t ReceivedBytes() const { return m_download.size(); }

    // Replaces the stored program without a download (flash load, tests).
    bool Restore(std::span<const uint8_t> image);

private:
    static std::optional<int> CheckImage(std::span<const uint8_t> image);

    int32_t m_announced = 0;
    bool m_open = false;
    std::vector<uint8_t> m_download;
    std::vector<uint8_t> m_program;
    int m_variableCount = 0;
};

} // namespace kestrova::sim
