#include "platform/FtdiLatency.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class FtdiLatencyTest : public ::testing::Test {
protected:
    void AddPort(const std::string& name, bool withTimer) {
        fs::create_directories(root / name);
        if (withTimer) {
            test::TempDir::WriteFile(root / name / "latency_timer", "16\n");
        }
    }

    test::TempDir dir;
    fs::path root = dir.Path();
};

TEST_F(FtdiLatencyTest, EveryPortWithATimerGetsOneMillisecond) {
    AddPort("ttyUSB0", true);
    AddPort("ttyUSB1", false); // not an FTDI chip: no latency attribute
    AddPort("ttyUSB2", true);
    EXPECT_EQ(SetFtdiLatencyTimers(root.string()), 2);
    EXPECT_EQ(test::TempDir::ReadFile(root / "ttyUSB0" / "latency_timer"), "1\n");
    EXPECT_EQ(test::TempDir::ReadFile(root / "ttyUSB2" / "latency_timer"), "1\n");
    EXPECT_FALSE(fs::exists(root / "ttyUSB1" / "latency_timer"));
}

TEST_F(FtdiLatencyTest, MissingDirectoryIsSilentlyNothing) {
    EXPECT_EQ(SetFtdiLatencyTimers((root / "absent").string()), 0);
}

} // namespace
} // namespace kestrova
