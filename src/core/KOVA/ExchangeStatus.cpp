/*
 * Turns failed exchanges into user text and keeps the status line that names the last failure. The
 * reason functions map a failure kind to words and add the line's own fault only when the port
 * failed. DescribeFailedExchange builds the whole sentence. ExchangeStatus::Record stores that
 * text together with the controller, index and sub-index it names, and clears it only when that
 * same exchange later succeeds.
 */
#include "KOVA/ExchangeStatus.h"

#include "objects/ObjectDictionary.h"

namespace kestrova {

std::string_view ExchangeFailureReason(ExchangeFailure failure, bool isWrite) {
    switch (failure) {
    case ExchangeFailure::NotSent:
        return "cannot write to the port";
    case ExchangeFailure::LinkFailed:
        return "the port failed";
    case ExchangeFailure::NoAnswer:
        return "no answer";
    case ExchangeFailure::IncompleteAnswer:
        return "incomplete answer";
    case ExchangeFailure::BadFrame:
        return "bad frame";
    case ExchangeFailure::BadChecksum:
        return "bad frame (checksum)";
    case ExchangeFailure::OtherDevice:
        return "answer from another device";
    case ExchangeFailure::ErrorAnswer:
        return isWrite ? "refused value" : "error answer";
    case ExchangeFailure::WrongObject:
        return "answer for another object";
    case ExchangeFailure::None:
    case ExchangeFailure::Unknown:
        break;
    }
    // None and Unknown both fall through to this generic word.
    return "failed";
}

bool IsPortFailure(ExchangeFailure failure) {
    return failure == ExchangeFailure::LinkFailed || failure == ExchangeFailure::NotSent;
}

std::string ExchangeFailureText(ExchangeFailure failure, bool isWrite, std::string_view linkFault) {
    std::string text(ExchangeFailureReason(failure, isWrite));
    // For a frame lost or spoiled on a working port, the link fault is left out.
    if (IsPortFailure(failure) && !linkFault.empty()) {
        text += " (" + std::string(linkFault) + ")";
    }
    return text;
}

std::string DescribeFailedExchange(std::string_view controllerName, const ExchangeReport& report,
                                   std::string_view linkFault) {
    // For an index the dictionary lacks, for example 999, the text reads "read of object 999
    // (999/0)".
    const ObjectEntry* entry = FindObjectByIndex(report.index);
    std::string text(controllerName);
    text += report.isWrite ? ": write of " : ": read of ";
    text +=
        entry != nullptr ? std::string(entry->longName) : "object " + std::to_string(report.index);
    text += " (" + std::to_string(report.index) + "/" + std::to_string(report.subIndex) + ")";
    text += " failed - ";
    text += ExchangeFailureText(report.failure, report.isWrite, linkFault);
    return text;
}

bool ExchangeStatus::Record(std::string_view controllerName, const ExchangeReport& report,
                            std::string_view linkFault) {
    if (report.failure != ExchangeFailure::None) {
        std::string text = DescribeFailedExchange(controllerName, report, linkFault);
        m_controller = controllerName;
        m_index = report.index;
        m_subIndex = report.subIndex;
        // The text holds the controller, object and reason, so a repeat of the same failure leaves
        // the line unchanged and returns false.
        const bool changed = text != m_text;
        m_text = std::move(text);
        return changed;
    }
    // Only the exchange the line names clears it: other objects that answer say nothing about
    // the one that did not.
    if (!m_text.empty() && controllerName == m_controller && report.index == m_index &&
        report.subIndex == m_subIndex) {
        // Clearing resets the named exchange too, so later successes return false until another
        // failure is recorded.
        Clear();
        return true;
    }
    return false;
}

void ExchangeStatus::Clear() {
    m_text.clear();
    m_controller.clear();
    m_index = 0;
    m_subIndex = 0;
}

} // namespace kestrova
