// A settings file of the INI kind: "[Section]" lines followed by "key=value" lines.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Reads a decimal integer the way settings files always have: leading blanks and a sign are
// allowed, reading stops at the first non-digit, a value without digits is 0, and values past the
// integer range saturate.
int ParseProfileInt(std::string_view text);

// The file is held in memory as lines, so that saving keeps comments, other sections and keys
// this program does not know.
class CIni {
public:
    CIni(std::string section, std::filesystem::path path);

    const std::string& Section() const { return m_section; }
    const std::filesystem::path& Path() const { return m_path; }

    // False when the file is missing or unreadable; the document is then empty.
    bool ReadFile();
    // Replaces the document with this text, as if it had been read from the file.
    void LoadContent(std::string_view text);
    // Writes the whole document through a temporary file, creating the directory if needed.
    // False when it could not be written; the old file is then unchanged.
    bool WriteFile() const;

    // Keys and section names compare without regard to case; the first matching line counts.
    std::optional<std::string> Find(std::string_view key) const;
    int ReadInt(std::string_view key, int defaultValue) const;
    // At most maxBytes bytes of the value, never cutting a UTF-8 character in two.
    std::string ReadText(std::string_view key, std::string_view defaultValue,
                         size_t maxBytes) const;

    // The key is written only before the first section line or in another section, where this
    // program never looks for it.
    bool HasKeyOnlyOutsideSection(std::string_view key) const;

    void WriteInt(std::string_view key, int value);
    // A value is one line: it ends at the first line break.
    void WriteText(std::string_view key, std::string_view value);

    // The document as it would be written.
    std::string Content() const;

private:
    std::optional<size_t> FindLine(std::string_view key) const;
    std::optional<size_t> FindLineWhere(std::string_view key, bool insideSection) const;
    size_t InsertionPoint();

    std::string m_section;
    std::filesystem::path m_path;
    std::vector<std::string> m_lines;
};

} // namespace kestrova
