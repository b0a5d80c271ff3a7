/*
 * Drives TerminalDownloadPage against a string stream in both of its modes and checks the exact
 * text it writes. With true as the second constructor argument, it redraws one progress line in
 * place with carriage returns and ends it once. With false, it writes whole lines, thinned to one
 * per status kind and one per tenth of the range. Range, positions, statuses and
 * ProcessPendingEvents are called in the order a download calls them, and the expected output
 * depends on that order.
 */
#include "TerminalDownloadPage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kestrova::cli {
namespace {

TEST(TerminalDownloadPage, DrawsOneBarLineInPlaceAndEndsIt) {
    std::ostringstream err;
    {
        TerminalDownloadPage page(err, true);
        page.SetProgressRange(0, 100);
        page.SetProgressPosition(0);
        page.SetStatus("Wait for controller ACK: 0/30");
        page.SetProgressPosition(50);
        page.SetStatus("Transfer 90112/180224 bytes.");
        page.SetProgressPosition(100);
    }
    const std::string text = err.str();
    // The bar is 30 cells wide and the percentage is right-aligned in three places: position 50 of
    // 0..100 fills 15 cells, and position 0 fills none.
    EXPECT_NE(text.find("\r[..............................]   0%  Wait for controller ACK: 0/30"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r[###############...............]  50%  Transfer 90112/180224 bytes."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r[##############################] 100%"), std::string::npos) << text;
    // Every redraw starts with a carriage return, so the single newline, at the very end, is the
    // one that closes the bar line.
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

// Without a terminal (a log, a pipe) a line per kind of status and per 10 % of progress; the last
// status of each kind is never lost.
TEST(TerminalDownloadPage, WritesAStatusLineEveryTenPercentWithoutABar) {
    std::ostringstream err;
    {
        TerminalDownloadPage page(err, false);
        page.SetProgressRange(0, 100);
        for (int wait = 0; wait < 4; ++wait) {
            page.SetStatus("Wait for controller ACK: " + std::to_string(wait) + "/30");
        }
        // A firmware transfer: the position moves first, then the status names the bytes.
        for (int sent = 100; sent <= 2000; sent += 100) {
            page.SetProgressPosition(sent * 100 / 2000);
            page.SetStatus("Transfer " + std::to_string(sent) + "/2000 bytes.");
            page.ProcessPendingEvents();
        }
        page.SetStatus("File transfer success.");
    }
    // Statuses 1/30 and 2/30 are dropped as more of the same kind, while 3/30, the last of that
    // kind, is kept. The first transfer status comes at 5 % and has no percentage. After that,
    // only a status at a new tenth is written, so 300 bytes (15 %) gets no line.
    EXPECT_EQ(err.str(), "Wait for controller ACK: 0/30\n"
                         "Wait for controller ACK: 3/30\n"
                         "Transfer 100/2000 bytes.\n"
                         "10% Transfer 200/2000 bytes.\n"
                         "20% Transfer 400/2000 bytes.\n"
                         "30% Transfer 600/2000 bytes.\n"
                         "40% Transfer 800/2000 bytes.\n"
                         "50% Transfer 1000/2000 bytes.\n"
                         "60% Transfer 1200/2000 bytes.\n"
                         "70% Transfer 1400/2000 bytes.\n"
                         "80% Transfer 1600/2000 bytes.\n"
                         "90% Transfer 1800/2000 bytes.\n"
                         "100% Transfer 2000/2000 bytes.\n"
                         "File transfer success.\n");
}

// A script download keeps one status and only moves the position.
TEST(TerminalDownloadPage, ProgressUnderOneStatusIsReportedPerStepAndErrorsStillShow) {
    std::ostringstream err;
    {
        TerminalDownloadPage page(err, false);
        page.SetStatus("downloading a.bin");
        page.SetProgressRange(0, 300);
        for (int word = 1; word <= 100; ++word) {
            page.SetProgressPosition(word);
            page.ProcessPendingEvents();
        }
        page.ShowError("Cannot open serial port.");
    }
    // The range 0..300 with positions up to 100 reaches 33 %, so only 10, 20 and 30 get a line
    // under the one status; the error follows with the kestrova-cli: prefix.
    EXPECT_EQ(err.str(), "downloading a.bin\n10% downloading a.bin\n20% downloading a.bin\n"
                         "30% downloading a.bin\nkestrova-cli: Cannot open serial port.\n");
}

TEST(TerminalDownloadPage, AnErrorEndsTheBarLineFirst) {
    std::ostringstream err;
    TerminalDownloadPage page(err, true);
    page.SetStatus("Prepare file transfer.");
    page.ShowError("Cannot read binary file.");
    // \x1b[K is the terminal sequence that erases from the cursor to the end of the line; it comes
    // before the newline that precedes the error.
    EXPECT_NE(err.str().find("Prepare file transfer.\x1b[K\nkestrova-cli: Cannot read binary "
                             "file.\n"),
              std::string::npos);
    // ShowedError reports true once ShowError has been called.
    EXPECT_TRUE(page.ShowedError());
}

} // namespace
} // namespace kestrova::cli
