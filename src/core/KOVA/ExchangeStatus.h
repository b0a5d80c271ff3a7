// The main window's status line about failed exchanges: it names the last failure (controller,
// object and why) and clears when that exchange next succeeds. Pure, so the rule is tested
// without a window.
#pragma once

#include "KOVA/KOVA_Interface.h"

#include <string>
#include <string_view>

namespace kestrova {

// Why an exchange failed, in a user's words: "no answer", "bad frame", "error answer",
// "refused value" (a write the controller answered with an error), ...
std::string_view ExchangeFailureReason(ExchangeFailure failure, bool isWrite);

// The port itself failed (nothing could be written, or it broke while the answer was awaited), as
// against a frame lost or spoiled on a working line.
bool IsPortFailure(ExchangeFailure failure);

// The reason, followed by what the line said of its own failure when the port failed or took
// nothing: "the port failed (the server closed the connection)".
std::string ExchangeFailureText(ExchangeFailure failure, bool isWrite, std::string_view linkFault);

// "<controller>: read of _velocity (124/1) failed - no answer"; the dictionary's long name, or
// "object N" for an index it does not know.
std::string DescribeFailedExchange(std::string_view controllerName, const ExchangeReport& report,
                                   std::string_view linkFault = {});

class ExchangeStatus {
public:
    // One exchange of the named controller. True when the text changed.
    bool Record(std::string_view controllerName, const ExchangeReport& report,
                std::string_view linkFault = {});
    // The controllers went: nothing to report any more.
    void Clear();
    // Empty while there is no failure to report.
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    // The exchange the text is about.
    std::string m_controller;
    int m_index = 0;
    int m_subIndex = 0;
};

} // namespace kestrova
