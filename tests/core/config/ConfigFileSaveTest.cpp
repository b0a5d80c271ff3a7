/*
 * Checks that SaveConfigurationFile turns the controller's values into a CR LF text file. The file
 * has two header lines and a blank line, then one "type, object, sub = value # name" line per
 * read. Groups are separated by one empty line each, with none at the end. The fixture controller
 * is seeded once with known values and one failing read, and every test saves into a fresh
 * TempDir. ConfigFileGroups gives the group layout the file must follow, and the other tests cover
 * an unwritable path, replacing an existing file and saving through a symbolic link.
 */
#include "StandInController.h"
#include "TempDir.h"
#include "config/ConfigFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace kestrova {
namespace {

using test::StandInController;

// Fixed clock passed to the saver, so the "Saved date time" header line is the same on every run.
LocalDateTime FixedTime() {
    return {2024, 3, 7, 9, 5, 2};
}

// One motor and one digital input keep the file short; the expected tail shows that no other
// channel groups follow the digital input's.
ControllerIdentity SmallIdentity() {
    ControllerIdentity identity;
    identity.motors = 1;
    identity.digitalInputs = 1;
    return identity;
}

class ConfigFileSaveTest : public ::testing::Test {
protected:
    ConfigFileSaveTest() : m_controller("ttyUSB0", 1, SmallIdentity()) {
        m_controller.Set(1, 0, 1);
        m_controller.Set(2, 0, 101);
        m_controller.Set(3, 0, 1.1f);
        m_controller.Set(4, 0, 2.0f);
        // The read of object 5 fails, so its line shows "---" and the result counts exactly one
        // failed read.
        m_controller.failingReads.insert({5, 0});
        m_controller.Set(8, 0, 24.5f);
        // A tiny float checks the number formatting: 0.00001f is written as "1e-05".
        m_controller.Set(9, 0, 0.00001f);
        m_controller.Set(11, 0, 1);
        m_controller.Set(12, 0, 1000);
        m_controller.Set(13, 1, 115200);
        m_controller.Set(13, 2, 921600);
        m_controller.Set(14, 0, -1);
        m_controller.Set(16, 0, 0);
        // Addresses never set here read back as 0, as the expected lines for objects 102 and 201
        // show.
        m_controller.Set(141, 1, -500);
        m_controller.Set(112, 1, 1234567.0f);
        m_controller.Set(202, 1, 259);
    }

    StandInController m_controller;
    test::TempDir m_directory;
};

TEST_F(ConfigFileSaveTest, WritesTheExactFormat) {
    const std::string path = (m_directory / "motion_controller.cfg").string();
    const ConfigSaveResult result = SaveConfigurationFile(path, m_controller, FixedTime);
    ASSERT_TRUE(result.saved) << result.error;
    EXPECT_EQ(result.failedReads, 1);
    const std::string bytes = test::TempDir::ReadFile(path);

    // Each value is left-aligned in ten characters and followed by one space before the tab, so
    // "1" becomes "1" plus ten spaces. The failed read's "---" gets no padding, only the single
    // space. Object numbers are right-aligned in three columns after the comma.
    const std::string head = "# Kestrova Version 1.10 (2014/01/29)\r\n"
                             "# Saved date time: 2024/03/07 09:05:02\r\n"
                             "\r\n"
                             "I,  1, 0 = 1          \t# vendor_id\r\n"
                             "I,  2, 0 = 101        \t# product_id\r\n"
                             "F,  3, 0 = 1.1        \t# software_version\r\n"
                             "F,  4, 0 = 2          \t# hardware_version\r\n"
                             "I,  5, 0 = --- \t# system_status\r\n"
                             "F,  8, 0 = 24.5       \t# battery_voltage\r\n"
                             "F,  9, 0 = 1e-05      \t# battery_current\r\n"
                             "\r\n"
                             "I, 11, 0 = 1          \t# device_id\r\n"
                             "I, 12, 0 = 1000       \t# can_br\r\n"
                             "I, 13, 1 = 115200     \t# serial_bps\r\n"
                             "I, 13, 2 = 921600     \t# serial_bps\r\n"
                             "I, 14, 0 = -1         \t# serial_watchdog\r\n"
                             "\r\n"
                             "I, 16, 0 = 0          \t# startup_script_run\r\n"
                             "\r\n";
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);

    // Object 102 opens the first motor group, right after an empty line.
    EXPECT_NE(bytes.find("\r\n\r\nI,102, 1 = 0          \t# status\r\n"), std::string::npos);
    // Floats keep six significant digits, so 1234567.0f appears as "1.23457e+06"; this text is
    // longer than the ten-character field and still gets exactly one space before the tab.
    EXPECT_NE(bytes.find("\r\nF,112, 1 = 1.23457e+06 \t# velocity_command\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\nI,141, 1 = -500       \t# min_position\r\n"), std::string::npos);
    // The digital input group closes the file, and its last line ends with a single CR LF.
    const std::string tail = "\r\n\r\nI,201, 1 = 0          \t# di_value\r\n"
                             "I,202, 1 = 259        \t# di_function\r\n";
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail) << "no empty line at the end";
}

TEST_F(ConfigFileSaveTest, WritesEveryGroupWhateverTheController) {
    ControllerIdentity identity;
    identity.motors = 2;
    identity.digitalInputs = 2;
    identity.digitalOutputs = 4;
    identity.analogInputs = 1;
    identity.pulseInputs = 1;
    const auto groups = ConfigFileGroups(identity);
    // 13 controller-wide groups, 10 per motor, one per channel.
    ASSERT_EQ(groups.size(), 13u + 20u + 2u + 4u + 1u + 1u);
    // Group 5 holds the 32 sub-indices of object 56.
    EXPECT_EQ(groups[5].size(), 32u);
    EXPECT_EQ(groups[5][31].object, 56);
    EXPECT_EQ(groups[5][31].subIndex, 32);
    // Group 12 is the last controller-wide group and group 13 the first motor group. In motor
    // groups the sub-index is the motor number, so group 23, the first of motor 2 (13 + 10), uses
    // sub-index 2.
    EXPECT_EQ(groups[12].front().object, 86);
    EXPECT_EQ(groups[13].front().object, 102);
    EXPECT_EQ(groups[23].front().subIndex, 2);
    ASSERT_EQ(groups[16].size(), 6u);
    EXPECT_EQ(groups[16][4].object, 145) << "written for every motor type";
    // After the 13 + 20 groups come two digital inputs (33 and 34) and four digital outputs (35 to
    // 38, objects 211 and 212, channel as sub-index). Then come one analog input (39, eight items)
    // and one pulse input (40, nine items ending at 239).
    EXPECT_EQ(groups[35].front().object, 211);
    EXPECT_EQ(groups[37].back().object, 211 + 1);
    EXPECT_EQ(groups[38].back().subIndex, 4);
    EXPECT_EQ(groups[39].size(), 8u);
    EXPECT_EQ(groups[40].size(), 9u);
    EXPECT_EQ(groups[40].back().object, 239);

    // The file holds one line per read, and the groups separated by one empty line each.
    StandInController controller("ttyUSB0", 1, identity);
    std::vector<std::pair<int, int>> progress;
    const std::string path = (m_directory / "all.cfg").string();
    // The callback receives (done, total); its last call must report every read done.
    const ConfigSaveResult result =
        SaveConfigurationFile(path, controller, FixedTime, [&](int done, int total) {
            progress.push_back({done, total});
        });
    ASSERT_TRUE(result.saved);
    size_t lines = 0;
    for (const auto& group : groups) {
        lines += group.size();
    }
    EXPECT_EQ(result.reads, static_cast<int>(lines));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), (std::pair<int, int>{result.reads, result.reads}));
    const std::string bytes = test::TempDir::ReadFile(path);
    size_t lineEnds = 0;
    size_t emptyLines = 0;
    // Counts every CR LF; a CR LF directly preceded by another CR LF ends an empty line.
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) {
        ++lineEnds;
        emptyLines += at >= 2 && bytes.compare(at - 2, 2, "\r\n") == 0 ? 1 : 0;
    }
    // Expected line ends: two header lines, the blank after them, one per item and one separator
    // between each pair of groups, with nothing after the last item's line.
    EXPECT_EQ(lineEnds, 2 + 1 + lines + groups.size() - 1);
    EXPECT_EQ(emptyLines, 1 + groups.size() - 1);
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << "every line ends with CR LF";
}

// A file inside a directory that does not exist cannot be created, so the save fails before any
// controller traffic and the error names the path.
TEST_F(ConfigFileSaveTest, AnUnwritablePathCostsNoReadsAndKeepsNoLeftovers) {
    const ConfigSaveResult failed =
        SaveConfigurationFile((m_directory / "missing/x.cfg").string(), m_controller, FixedTime);
    EXPECT_FALSE(failed.saved);
    EXPECT_NE(failed.error.find("missing/x.cfg"), std::string::npos) << failed.error;
    EXPECT_TRUE(m_controller.exchanges.empty());

    const std::string path = (m_directory / "old.cfg").string();
    test::TempDir::WriteFile(path, "old content");
    // A successful save replaces an existing file's content.
    ASSERT_TRUE(SaveConfigurationFile(path, m_controller, FixedTime).saved);
    EXPECT_NE(test::TempDir::ReadFile(path), "old content");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(m_directory.Path())) {
        ++entries;
    }
    // Only old.cfg remains in the directory, so no temporary file is left beside it.
    EXPECT_EQ(entries, 1) << "the temporary file is renamed into place";
}

TEST_F(ConfigFileSaveTest, APrivateFileSavedThroughALinkStaysPrivateAndLinked) {
    const std::filesystem::path real = m_directory / "real.cfg";
    const std::filesystem::path link = m_directory / "motor.cfg";
    test::TempDir::WriteFile(real, "old content");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    // The link target is relative, so it resolves next to the link inside the temp directory.
    std::filesystem::create_symlink("real.cfg", link);

    const ConfigSaveResult result = SaveConfigurationFile(link.string(), m_controller, FixedTime);
    ASSERT_TRUE(result.saved) << result.error;
    // The save writes through to the target: the link stays a link, the target gets the new
    // header, and its 0600 permissions survive.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::TempDir::ReadFile(real).rfind("# Kestrova Version", 0), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // Masking with 07777 drops the file-type bits and keeps the permission and special bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

} // namespace
} // namespace kestrova
