// A plain-text record of every exchange with a controller of the line, for people and for tests
// that check what a window made the controller do. One line per request and one per answer,
// fields separated by one tab, each line flushed as soon as it is written:
//
//   MS  DIR  ID  COMMAND  TYPE  INDEX  NAME  SUB  VALUE  [FLAG]
//
//   MS       milliseconds since the trace was opened
//   DIR      "req" (from the client) or "ans" (from the controller)
//   ID       device id of the controller
//   COMMAND  "read" or "write"; an answer repeats the command of its request
//   TYPE     type of the value: i8, i16, i32, f32 ("?" for an unknown type code)
//   INDEX    object index, decimal; NAME its long name in the dictionary ("?" if unknown)
//   SUB      sub-index
//   VALUE    integer in decimal, real in its shortest exact form; "-" where the frame carries
//            none (a read request, an error answer)
//   FLAG     "error" when the controller refused; "limited" when a write was acknowledged with
//            another value than the one written
#pragma once

#include "ControllerBus.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kestrova::sim {

// The lines of one exchange (request, then the answer when there is one), each ending in "\n".
std::string FormatTraceLines(const RequestRecord& record, uint64_t milliseconds);

class RequestTrace {
public:
    // nullptr with the reason in *error when the file cannot be created.
    static std::unique_ptr<RequestTrace> Open(const std::string& path, std::string* error);
    ~RequestTrace();
    RequestTrace(const RequestTrace&) = delete;
    RequestTrace& operator=(const RequestTrace&) = delete;

    void Write(const RequestRecord& record);

private:
    RequestTrace(std::FILE* file, uint64_t startUs) : m_file(file), m_startUs(startUs) {}

    std::FILE* m_file;
    uint64_t m_startUs;
};

} // namespace kestrova::sim
