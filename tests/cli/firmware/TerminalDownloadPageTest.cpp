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
    EXPECT_NE(text.find("\r[..............................]   0%  Wait for controller ACK: 0/30"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r[###############...............]  50%  Transfer 90112/180224 bytes."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r[##############################] 100%"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST(TerminalDownloadPage, WritesEachNewStatusOnceWithoutABar) {
    std::ostringstream err;
    {
        TerminalDownloadPage page(err, false);
        for (const char* status : {"Wait for controller ACK: 0/30", "Wait for controller ACK: 0/30",
                                   "Wait for controller ACK: 1/30", "Transfer 1024/2000 bytes."}) {
            page.SetStatus(status);
            page.SetProgressPosition(51);
        }
        page.ShowError("Cannot open serial port.");
    }
    EXPECT_EQ(err.str(), "Wait for controller ACK: 0/30\nWait for controller ACK: 1/30\n"
                         "Transfer 1024/2000 bytes.\nkestrova-cli: Cannot open serial port.\n");
}

TEST(TerminalDownloadPage, AnErrorEndsTheBarLineFirst) {
    std::ostringstream err;
    TerminalDownloadPage page(err, true);
    page.SetStatus("Prepare file transfer.");
    page.ShowError("Cannot read binary file.");
    EXPECT_NE(err.str().find("Prepare file transfer.\x1b[K\nkestrova-cli: Cannot read binary "
                             "file.\n"),
              std::string::npos);
    EXPECT_TRUE(page.ShowedError());
}

} // namespace
} // namespace kestrova::cli
