// The download against a standard YMODEM receiver a user may have instead of a boot loader:
// lrzsz's `rb --ymodem` behind socat on a pseudo-terminal.
#include "firmware/FirmwareDownload.h"

#include "ChildProcess.h"
#include "RecordingDownloadPage.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace kestrova {
namespace {

using test::ChildProcess;
using test::RecordingDownloadPage;
using test::TempDir;

// Receivers refuse absolute names in the header, so the image is named relative to the current
// directory, as the wizard names a file beside the program.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::filesystem::path& path)
        : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~ScopedCurrentDirectory() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

bool WaitForPath(const std::filesystem::path& path, int ms) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (std::filesystem::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string TestImage(size_t size) {
    std::string image(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        image[i] = static_cast<char>(i * 31 + 7);
    }
    return image;
}

class LrzszReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ChildProcess::IsInstalled("socat") || !ChildProcess::IsInstalled("rb")) {
            GTEST_FAIL() << "socat and lrzsz are test dependencies: run scripts/install-deps.sh";
        }
    }

    // One download of `image` into a fresh rb; the download's result, and what rb wrote.
    void DownloadOnce(int run, const std::string& image) {
        SCOPED_TRACE("download " + std::to_string(run));
        const std::filesystem::path inbox = dir / ("in" + std::to_string(run));
        std::filesystem::create_directory(inbox);
        const std::filesystem::path link = dir / ("tty" + std::to_string(run));
        // wait-slave: rb starts, and says its first "C", only once the download holds the line;
        // -t 0.1: the line hangs up soon after rb has left. rb listens for a silent second before
        // each "C" and before it acknowledges an EOT, so one download takes about two seconds.
        ChildProcess relay(
            {"socat", "-t", "0.1",
             "PTY,link=" + link.string() + ",raw,echo=0,wait-slave,pty-interval=0.01",
             "EXEC:rb --ymodem -b,pty,raw,echo=0"},
            inbox);
        ASSERT_TRUE(WaitForPath(link, 5000)) << relay.Output();

        RecordingDownloadPage page;
        const bool sent = DownloadFirmware(page, "fw.bin", link.string(), 115200, 3000);
        const int relayExit = relay.WaitForExit(5000);
        EXPECT_TRUE(sent) << page.statuses.back() << "\n" << relay.Output();
        EXPECT_EQ(page.statuses.back(), "File transfer success.");
        EXPECT_EQ(relayExit, 0) << relay.Output();
        EXPECT_EQ(TempDir::ReadFile(inbox / "fw.bin"), image);
    }

    TempDir dir;
};

TEST_F(LrzszReceiverTest, TwentyDownloadsInARowAllSucceed) {
    const std::string image = TestImage(100);
    TempDir::WriteFile(dir / "fw.bin", image);
    ScopedCurrentDirectory here(dir.Path());
    for (int run = 0; run < 20; ++run) {
        DownloadOnce(run, image);
        if (HasFailure()) {
            break;
        }
    }
}

TEST_F(LrzszReceiverTest, ImagesOfEveryBlockShapeArriveWhole) {
    // One short block; a long one and a short remainder; several of each.
    for (const size_t size : {1u, 1025u, 9000u}) {
        const std::string image = TestImage(size);
        TempDir::WriteFile(dir / "fw.bin", image);
        ScopedCurrentDirectory here(dir.Path());
        DownloadOnce(static_cast<int>(size), image);
    }
}

} // namespace
} // namespace kestrova
