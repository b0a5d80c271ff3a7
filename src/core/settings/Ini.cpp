/*
 * Keeps an INI file as a vector of its lines and answers reads and writes against the one section
 * named at construction. ReadFile or LoadContent fill the lines. Find, ReadInt and ReadText locate
 * the first key inside the section, matching names without regard to ASCII case. WriteText and
 * WriteInt replace that line or insert a new one at the end of the section, creating the header
 * when there is none. Content joins the lines again and WriteFile hands them to
 * WriteFileAtomically, so untouched lines come back as they were read.
 */
#include "settings/Ini.h"

#include "platform/AtomicFile.h"

#include <climits>
#include <fstream>
#include <sstream>

namespace kestrova {
namespace {

// Anything larger is not a settings file; reading it would only cost memory.
constexpr std::uintmax_t kMaxFileBytes = 16u * 1024u * 1024u;

// Besides blanks this also drops "\r", so lines from files with CRLF endings compare equal.
std::string_view Trim(std::string_view text) {
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Only ASCII letters fold; bytes outside A to Z compare as they are.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char ch) {
            return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// A line counts as a header when, trimmed, it starts with "[" and holds a "]"; text after the "]"
// is ignored, so "[ Property ] ; x" names "Property".
std::optional<std::string_view> SectionNameOf(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') {
        return std::nullopt;
    }
    const size_t close = line.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(line.substr(1, close - 1));
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// Splits at the first "="; a key that starts with ";" or "[" yields nothing, so "; a=1" is never
// read as a key.
std::optional<KeyValue> KeyValueOf(std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view key = Trim(line.substr(0, equals));
    if (key.empty() || key.front() == ';' || key.front() == '[') {
        return std::nullopt;
    }
    return KeyValue{key, Trim(line.substr(equals + 1))};
}

// Backs off to the start of a UTF-8 sequence so a cut never leaves half a character.
size_t Utf8SafeLength(std::string_view text, size_t maxBytes) {
    // Example: "aé" is three bytes, the last one a continuation byte; with maxBytes 2 the byte at
    // index 2 is a continuation, so the length backs off to 1 and only "a" is kept.
    if (text.size() <= maxBytes) {
        return text.size();
    }
    size_t length = maxBytes;
    // text[length] exists here because the text is longer than maxBytes.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    return length;
}

} // namespace

int ParseProfileInt(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // Capping at INT_MAX + 1 keeps the sum inside long long however many digits follow, and
        // leaves exactly INT_MIN after negation; "99999999999" gives INT_MAX and "-99999999999"
        // gives INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

CIni::CIni(std::string section, std::filesystem::path path)
    : m_section(std::move(section)), m_path(std::move(path)) {}

bool CIni::ReadFile() {
    // The lines are cleared before anything can fail, so a missing, oversized or unreadable file
    // leaves an empty document.
    m_lines.clear();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(m_path, error);
    // Files over 16 MiB are rejected before opening, as is any path whose size file_size cannot
    // read.
    if (error || size > kMaxFileBytes) {
        return false;
    }
    std::ifstream file(m_path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    LoadContent(content.str());
    return true;
}

void CIni::LoadContent(std::string_view text) {
    m_lines.clear();
    while (!text.empty()) {
        // Each "\n" ends a line and a trailing one adds no empty line: "a\n\nb\n" gives "a", ""
        // and "b", which Content turns back into the same text.
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A "\r" before the "\n" is dropped, so saving writes plain "\n" endings.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        m_lines.emplace_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

std::string CIni::Content() const {
    std::string content;
    for (const std::string& line : m_lines) {
        content += line;
        content += '\n';
    }
    return content;
}

bool CIni::WriteFile() const {
    std::error_code error;
    const std::filesystem::path directory = m_path.parent_path();
    if (!directory.empty()) {
        // Its error stays in `error` and is not returned; WriteFile's result comes only from the
        // write.
        std::filesystem::create_directories(directory, error);
    }
    return WriteFileAtomically(m_path, Content()).written;
}

std::optional<size_t> CIni::FindLine(std::string_view key) const {
    return FindLineWhere(key, true);
}

bool CIni::HasKeyOnlyOutsideSection(std::string_view key) const {
    return !FindLine(key) && FindLineWhere(key, false);
}

// The section state changes at every header line, so a section name that appears twice counts both
// times. With insideSection false, the lines before the first header and those in other sections
// are searched. The first matching line wins.
std::optional<size_t> CIni::FindLineWhere(std::string_view key, bool insideSection) const {
    bool inSection = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (const auto section = SectionNameOf(m_lines[i])) {
            inSection = EqualsNoCase(*section, m_section);
            continue;
        }
        if (inSection != insideSection) {
            continue;
        }
        const auto entry = KeyValueOf(m_lines[i]);
        if (entry && EqualsNoCase(entry->key, key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> CIni::Find(std::string_view key) const {
    const auto line = FindLine(key);
    if (!line) {
        return std::nullopt;
    }
    // FindLine returns only lines that KeyValueOf accepted, so the dereference always has a value.
    std::string_view value = KeyValueOf(m_lines[*line])->value;
    // A value is a C string in every program that ever wrote this file.
    value = value.substr(0, value.find('\0'));
    return std::string(value);
}

int CIni::ReadInt(std::string_view key, int defaultValue) const {
    const auto value = Find(key);
    // A key that is present but empty or not numeric reads as 0 through ParseProfileInt, not as
    // the default; only a missing key gives defaultValue.
    return value ? ParseProfileInt(*value) : defaultValue;
}

std::string CIni::ReadText(std::string_view key, std::string_view defaultValue,
                           size_t maxBytes) const {
    const auto value = Find(key);
    // The default is cut to maxBytes in the same way as a stored value.
    const std::string_view text = value ? std::string_view(*value) : defaultValue;
    return std::string(text.substr(0, Utf8SafeLength(text, maxBytes)));
}

// The first header that matches the section decides; later repeats of it are not extended.
size_t CIni::InsertionPoint() {
    std::optional<size_t> header;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const auto section = SectionNameOf(m_lines[i]);
        if (section && EqualsNoCase(*section, m_section)) {
            header = i;
            break;
        }
    }
    if (!header) {
        // A blank line separates the new header from earlier content, unless the file already ends
        // with one.
        if (!m_lines.empty() && !Trim(m_lines.back()).empty()) {
            m_lines.emplace_back();
        }
        m_lines.push_back("[" + m_section + "]");
        // The index just past the new header, so the key lands directly below it.
        return m_lines.size();
    }
    // After the section's last non-blank line, so blank lines before the next section stay.
    size_t end = *header + 1;
    // Example: "[Property]", "a=1", "", "[Other]" gives 2, so a new key goes after "a=1" and the
    // blank line stays before "[Other]".
    for (size_t i = *header + 1; i < m_lines.size() && !SectionNameOf(m_lines[i]); ++i) {
        if (!Trim(m_lines[i]).empty()) {
            end = i + 1;
        }
    }
    return end;
}

void CIni::WriteText(std::string_view key, std::string_view value) {
    // The three-character view includes the NUL, so a value stops at its first CR, LF or NUL;
    // "x\ny" is stored as "x".
    value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
    std::string line = std::string(key) + "=" + std::string(value);
    if (const auto existing = FindLine(key)) {
        // The line is rewritten as "key=value" with the caller's spelling of the key; any spacing
        // around "=" on that line is not kept.
        m_lines[*existing] = std::move(line);
        return;
    }
    const size_t at = InsertionPoint();
    m_lines.insert(m_lines.begin() + static_cast<long>(at), std::move(line));
}

void CIni::WriteInt(std::string_view key, int value) {
    WriteText(key, std::to_string(value));
}

} // namespace kestrova
