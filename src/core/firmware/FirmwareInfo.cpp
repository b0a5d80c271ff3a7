#include "firmware/FirmwareInfo.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrova {
namespace {

// The nine marker characters and the zero byte that ends them.
constexpr std::string_view kMarker{"!$MAGIC$!\0", 10};
constexpr size_t kMaxFields = 5;
constexpr size_t kFieldTagSize = 4;

std::string_view AsText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the longest prefix of `text` that reads as [+-]digits or, with a fraction allowed,
// [+-]digits[.digits] or [+-].digits; 0 when none.
size_t DecimalPrefix(std::string_view text, bool allowFraction) {
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    size_t digits = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        ++digits;
    }
    if (allowFraction && at < text.size() && text[at] == '.') {
        size_t fraction = 0;
        for (size_t next = at + 1; next < text.size() && IsDigit(text[next]); ++next) {
            ++fraction;
        }
        if (digits + fraction > 0) {
            at += 1 + fraction;
            digits += fraction;
        }
    }
    return digits > 0 ? at : 0;
}

// A number at the start of `text`: its value and how many characters it used (0: no number).
template <typename T>
size_t ScanNumber(std::string_view text, T& value) {
    constexpr bool isFloat = std::is_floating_point_v<T>;
    size_t length = DecimalPrefix(text, isFloat);
    if (length == 0) {
        return 0;
    }
    // from_chars takes no leading plus.
    const size_t signSkip = text[0] == '+' ? 1 : 0;
    T parsed{};
    const auto [end, error] = std::from_chars(text.data() + signSkip, text.data() + length, parsed);
    if (error != std::errc() || end != text.data() + length) {
        return 0;
    }
    value = parsed;
    return length;
}

// Reads the field at `at` into `info`; returns where the next field begins.
size_t ReadField(std::string_view rest, size_t at, FirmwareInfo& info) {
    const size_t zero = rest.find('\0', at);
    const size_t fieldEnd = zero == std::string_view::npos ? rest.size() : zero;
    const std::string_view field = rest.substr(at, fieldEnd - at);
    const std::string_view tag = field.substr(0, kFieldTagSize);
    const std::string_view number = field.size() > kFieldTagSize ? field.substr(kFieldTagSize) : "";
    size_t used = 0;
    if (tag == "PID:") {
        used = ScanNumber(number, info.productId);
    } else if (tag == "SWV:") {
        used = ScanNumber(number, info.softwareVersion);
    } else if (tag == "HWV:") {
        used = ScanNumber(number, info.hardwareVersion);
    }
    if (used > 0) {
        // Images rely on the byte after a number being its terminator, whatever it holds.
        return at + kFieldTagSize + used + 1;
    }
    return fieldEnd + 1;
}

} // namespace

FirmwareInfo ParseFirmwareInfo(std::span<const uint8_t> image) {
    FirmwareInfo info;
    const std::string_view text = AsText(image);
    const size_t marker = text.find(kMarker);
    if (marker == std::string_view::npos) {
        return info;
    }
    info.valid = true;
    size_t at = marker + kMarker.size();
    // An empty field is skipped like any other ignored one: images built with a blank slot after
    // the marker still carry their later fields.
    for (size_t field = 0; field < kMaxFields && at < text.size(); ++field) {
        at = ReadField(text, at, info);
    }
    return info;
}

FirmwareInfo ReadFirmwareInfo(std::string_view fileName) {
    const int fd = ::open(std::string(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    std::vector<uint8_t> content;
    struct stat status {};
    bool readable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (readable) {
        content.reserve(static_cast<size_t>(status.st_size));
        uint8_t chunk[65536];
        for (;;) {
            const ssize_t count = ::read(fd, chunk, sizeof chunk);
            if (count > 0) {
                content.insert(content.end(), chunk, chunk + count);
            } else if (count == 0 || errno != EINTR) {
                readable = count == 0;
                break;
            }
        }
    }
    ::close(fd);
    if (!readable || content.empty()) {
        return {};
    }
    return ParseFirmwareInfo(content);
}

std::string FormatFirmwareInfoBlock(int32_t productId, std::string_view softwareVersion,
                                    std::string_view hardwareVersion) {
    std::string block(kMarker);
    auto field = [&block](std::string_view tag, std::string_view value) {
        block.append(tag).append(value).push_back('\0');
    };
    field("PID:", std::to_string(productId));
    if (!softwareVersion.empty()) {
        field("SWV:", softwareVersion);
    }
    if (!hardwareVersion.empty()) {
        field("HWV:", hardwareVersion);
    }
    return block;
}

} // namespace kestrova
