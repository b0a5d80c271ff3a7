/*
 * Tests how a failed exchange with a controller is put into words, and how ExchangeStatus keeps
 * the single line shown for it. DescribeFailedExchange joins the controller's name, read or write,
 * the object's name with index/sub-index, and a reason from ExchangeFailureText.
 * ExchangeStatus::Record takes each exchange report and returns true only when the shown text
 * changes. It holds the newest failure until an exchange of that object on that controller
 * succeeds, or until Clear is called.
 */
#include "KOVA/ExchangeStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

constexpr std::string_view kFirst = "ttyUSB0 #1 - Orbis KT-32(30V,3A)";
constexpr std::string_view kSecond = "ttyUSB0 #2 - QX-D700";

// Builds a read report; the third field marks the direction, false for a read and true for a
// write.
ExchangeReport Read(int index, int subIndex, ExchangeFailure failure = ExchangeFailure::None) {
    return {index, subIndex, false, failure};
}

ExchangeReport Write(int index, int subIndex, ExchangeFailure failure = ExchangeFailure::None) {
    return {index, subIndex, true, failure};
}

TEST(ExchangeStatusText, NamesControllerObjectAndWhy) {
    struct Case {
        ExchangeReport report;
        std::string expected;
    };
    // An error answer reads as "refused value" for a write but "error answer" for a read, and an
    // index with no known name is shown as "object" followed by its number.
    const Case cases[] = {
        {Read(124, 1, ExchangeFailure::NoAnswer),
         "ttyUSB0 #1 - Orbis KT-32(30V,3A): read of _velocity (124/1) failed - no answer"},
        {Write(112, 2, ExchangeFailure::ErrorAnswer),
         "ttyUSB0 #1 - Orbis KT-32(30V,3A): write of _velocity_command (112/2) failed - "
         "refused value"},
        {Read(5, 0, ExchangeFailure::ErrorAnswer),
         "ttyUSB0 #1 - Orbis KT-32(30V,3A): read of _system_status (5/0) failed - error answer"},
        {Read(124, 1, ExchangeFailure::BadChecksum),
         "ttyUSB0 #1 - Orbis KT-32(30V,3A): read of _velocity (124/1) failed - bad frame "
         "(checksum)"},
        {Read(9999, 3, ExchangeFailure::BadFrame),
         "ttyUSB0 #1 - Orbis KT-32(30V,3A): read of object 9999 (9999/3) failed - bad frame"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DescribeFailedExchange(kFirst, c.report), c.expected);
    }
}

TEST(ExchangeStatusText, AFailedLineAddsItsOwnAccountAndOtherFailuresDoNot) {
    struct Case {
        ExchangeFailure failure;
        std::string_view linkFault;
        std::string expected;
    };
    // Only LinkFailed and NotSent take the line's fault text, in parentheses and only when that
    // text is not empty; every other failure ignores it. These calls all use the read form.
    const Case cases[] = {
        {ExchangeFailure::LinkFailed, "the server closed the connection",
         "the port failed (the server closed the connection)"},
        {ExchangeFailure::NotSent, "connection refused",
         "cannot write to the port (connection refused)"},
        {ExchangeFailure::LinkFailed, "", "the port failed"},
        // A fault the line remembers from earlier says nothing about an answer that was wrong.
        {ExchangeFailure::NoAnswer, "the server closed the connection", "no answer"},
        {ExchangeFailure::BadChecksum, "connection refused", "bad frame (checksum)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExchangeFailureText(c.failure, false, c.linkFault), c.expected);
    }
    EXPECT_EQ(DescribeFailedExchange(kFirst, Read(124, 1, ExchangeFailure::LinkFailed),
                                     "connection lost: Connection reset by peer"),
              "ttyUSB0 #1 - Orbis KT-32(30V,3A): read of _velocity (124/1) failed - the port "
              "failed (connection lost: Connection reset by peer)");
}

TEST(ExchangeStatusText, EveryFailureHasAReason) {
    // ExchangeFailure::None is left out because it is not a failure; the reason for each listed
    // failure must be non-empty in both its read and its write form.
    for (ExchangeFailure failure :
         {ExchangeFailure::NotSent, ExchangeFailure::LinkFailed, ExchangeFailure::NoAnswer,
          ExchangeFailure::IncompleteAnswer, ExchangeFailure::BadFrame,
          ExchangeFailure::OtherDevice, ExchangeFailure::ErrorAnswer, ExchangeFailure::WrongObject,
          ExchangeFailure::BadChecksum, ExchangeFailure::Unknown}) {
        EXPECT_FALSE(ExchangeFailureReason(failure, false).empty());
        EXPECT_FALSE(ExchangeFailureReason(failure, true).empty());
    }
}

TEST(ExchangeStatus, ShowsTheLastFailureUntilThatExchangeSucceeds) {
    ExchangeStatus status;
    EXPECT_FALSE(status.Record(kFirst, Read(124, 1)));
    EXPECT_EQ(status.Text(), "");

    // Record returns true here because the failure changes what Text shows.
    EXPECT_TRUE(status.Record(kFirst, Read(124, 1, ExchangeFailure::NoAnswer)));
    const std::string shown = status.Text();
    EXPECT_NE(shown.find("_velocity (124/1) failed - no answer"), std::string::npos);
    // The same failure again changes nothing on screen.
    EXPECT_FALSE(status.Record(kFirst, Read(124, 1, ExchangeFailure::NoAnswer)));

    // Other objects, the other channel and the other controller answering say nothing about it.
    EXPECT_FALSE(status.Record(kFirst, Read(123, 1)));
    // A different sub-index counts as a different object, so its success clears nothing.
    EXPECT_FALSE(status.Record(kFirst, Read(124, 2)));
    EXPECT_FALSE(status.Record(kSecond, Read(124, 1)));
    EXPECT_EQ(status.Text(), shown);

    // Success of exactly the controller and object that failed clears the text, and Record reports
    // that change.
    EXPECT_TRUE(status.Record(kFirst, Read(124, 1)));
    EXPECT_EQ(status.Text(), "");
}

TEST(ExchangeStatus, ANewerFailureTakesTheLineAndOnlyItsSuccessClearsIt) {
    ExchangeStatus status;
    status.Record(kFirst, Read(124, 1, ExchangeFailure::NoAnswer));
    // The newer failure replaces the shown one and is the only one tracked from then on, so
    // success on the earlier object on the next line changes nothing.
    EXPECT_TRUE(status.Record(kSecond, Write(101, 1, ExchangeFailure::ErrorAnswer)));
    EXPECT_EQ(status.Text(),
              "ttyUSB0 #2 - QX-D700: write of _command (101/1) failed - refused value");
    EXPECT_FALSE(status.Record(kFirst, Read(124, 1)));
    EXPECT_TRUE(status.Record(kSecond, Write(101, 1)));
    EXPECT_EQ(status.Text(), "");
}

TEST(ExchangeStatus, ClearForgetsTheFailure) {
    ExchangeStatus status;
    status.Record(kFirst, Read(124, 1, ExchangeFailure::NoAnswer));
    status.Clear();
    EXPECT_EQ(status.Text(), "");
    // After Clear a success has nothing to clear, so Record reports no change.
    EXPECT_FALSE(status.Record(kFirst, Read(124, 1)));
}

} // namespace
} // namespace kestrova
