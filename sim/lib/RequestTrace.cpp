/*
 * Turns each recorded exchange into tab-separated trace lines and appends them to a file. Each
 * line is stamped with milliseconds since the file was opened. A request line is always written.
 * An answer line follows only when the record holds an answer: it is tagged "error" for a refused
 * request, and "limited" when a write was acknowledged with a value that differs from the one
 * sent.
 */
#include "RequestTrace.h"

#include "objects/ObjectDictionary.h"
#include "platform/Clock.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace kestrova::sim {
namespace {

// An unknown type code prints "?" rather than dropping the line.
std::string_view TypeName(uint8_t typeCode) {
    switch (typeCode) {
    case kProtoInt8:
        return "i8";
    case kProtoInt16:
        return "i16";
    case kProtoInt32:
        return "i32";
    case kProtoFloat:
        return "f32";
    default:
        return "?";
    }
}

// to_chars keeps the text independent of the process's locale, and its shortest form of a float
// reads back as the same float.
std::string ValueText(const WireValue& value) {
    // The buffer is large enough for any int32 and for a float in shortest form, so result.ptr
    // marks the end of the written text.
    std::array<char, 32> buffer{};
    const auto result =
        value.isFloat ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value.real)
                      : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value.integer);
    return std::string(buffer.data(), result.ptr);
}

WireValue Decoded(const ObjectMessage& message) {
    return DecodeValue(TypeCodeOf(message.command), message.value);
}

// When either side is a float, both are compared through AsFloat; two integers are compared
// exactly.
bool SameValue(const WireValue& a, const WireValue& b) {
    if (a.isFloat || b.isFloat) {
        return a.AsFloat() == b.AsFloat();
    }
    return a.integer == b.integer;
}

std::string Line(uint64_t milliseconds, std::string_view direction, int deviceId, bool isWrite,
                 const ObjectMessage& message, const std::string& value, std::string_view flag) {
    const ObjectEntry* entry = FindObjectByIndex(message.index);
    std::string line = std::to_string(milliseconds);
    const auto field = [&line](std::string_view text) {
        line += '\t';
        line += text;
    };
    field(direction);
    field(std::to_string(deviceId));
    field(isWrite ? "write" : "read");
    field(TypeName(TypeCodeOf(message.command)));
    field(std::to_string(message.index));
    // An index missing from the dictionary still gets its name field, as "?", so columns stay
    // aligned.
    field(entry != nullptr ? entry->longName : "?");
    field(std::to_string(message.subIndex));
    field(value);
    // An empty flag adds no field, so a plain line has nine fields and a flagged line ten.
    if (!flag.empty()) {
        field(flag);
    }
    line += '\n';
    return line;
}

} // namespace

std::string FormatTraceLines(const RequestRecord& record, uint64_t milliseconds) {
    const bool isWrite = record.IsWrite();
    // A read request carries no value, so its value field is "-".
    const std::string requestValue = isWrite ? ValueText(Decoded(record.request)) : "-";
    std::string lines =
        Line(milliseconds, "req", record.deviceId, isWrite, record.request, requestValue, {});
    if (!record.answer) {
        return lines;
    }
    if (record.WasRefused()) {
        return lines +
               Line(milliseconds, "ans", record.deviceId, isWrite, *record.answer, "-", "error");
    }
    const WireValue answered = Decoded(*record.answer);
    // Only a write can be flagged: the answer is compared with the value the client sent.
    const bool limited = isWrite && !SameValue(answered, Decoded(record.request));
    return lines + Line(milliseconds, "ans", record.deviceId, isWrite, *record.answer,
                        ValueText(answered), limited ? "limited" : "");
}

std::unique_ptr<RequestTrace> RequestTrace::Open(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        if (error != nullptr) {
            *error = "cannot write the trace " + path + ": " + std::strerror(errno);
        }
        return nullptr;
    }
    // The start time is taken here, so the MS column counts from the moment the file was created.
    return std::unique_ptr<RequestTrace>(new RequestTrace(file, TickCountUs()));
}

RequestTrace::~RequestTrace() {
    std::fclose(m_file);
}

void RequestTrace::Write(const RequestRecord& record) {
    // The microsecond difference is divided in whole numbers, so 2999 µs becomes 2 ms.
    const std::string lines = FormatTraceLines(record, (TickCountUs() - m_startUs) / 1000);
    // A reader that follows the file sees each exchange as soon as it happened.
    std::fwrite(lines.data(), 1, lines.size(), m_file);
    // Flushing on every exchange lets a reader following the file see each exchange at once.
    std::fflush(m_file);
}

} // namespace kestrova::sim
