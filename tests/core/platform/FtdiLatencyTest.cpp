#include "platform/FtdiLatency.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

class FtdiLatencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("kestrova-latency-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    void AddPort(const std::string& name, bool withTimer) {
        fs::create_directories(root / name);
        if (withTimer) {
            std::ofstream(root / name / "latency_timer") << "16\n";
        }
    }

    fs::path root;
};

TEST_F(FtdiLatencyTest, EveryPortWithATimerGetsOneMillisecond) {
    AddPort("ttyUSB0", true);
    AddPort("ttyUSB1", false); // not an FTDI chip: no latency attribute
    AddPort("ttyUSB2", true);
    EXPECT_EQ(SetFtdiLatencyTimers(root.string()), 2);
    EXPECT_EQ(ReadFile(root / "ttyUSB0" / "latency_timer"), "1");
    EXPECT_EQ(ReadFile(root / "ttyUSB2" / "latency_timer"), "1");
    EXPECT_FALSE(fs::exists(root / "ttyUSB1" / "latency_timer"));
}

TEST_F(FtdiLatencyTest, MissingDirectoryIsSilentlyNothing) {
    EXPECT_EQ(SetFtdiLatencyTimers((root / "absent").string()), 0);
}

} // namespace
} // namespace kestrova
