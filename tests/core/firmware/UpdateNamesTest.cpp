/*
 * Tests two name rules. UpdateFileName shortens a chosen path to a name relative to the current
 * directory only when the file lies inside that directory. BootPortPath puts /dev/ before a bare
 * device name and leaves absolute paths, URLs and empty text unchanged.
 */
#include "firmware/UpdateNames.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct FileNameCase {
    const char* chosen;
    const char* currentDirectory;
    const char* kept;
};

TEST(UpdateNames, AFileInTheCurrentDirectoryIsKeptByItsRelativeName) {
    // The cases cover a current directory with and without a trailing slash and a subdirectory.
    // The comparison goes by whole, case-sensitive path parts. The directory itself, and an empty
    // current directory, keep the full path.
    const FileNameCase cases[] = {
        {"/opt/kestrova/OB_DCX.bin", "/opt/kestrova", "OB_DCX.bin"},
        {"/opt/kestrova/OB_DCX.bin", "/opt/kestrova/", "OB_DCX.bin"},
        {"/opt/kestrova/images/v2.bin", "/opt/kestrova", "images/v2.bin"},
        {"/home/user/OB_DCX.bin", "/opt/kestrova", "/home/user/OB_DCX.bin"},
        // A directory whose name merely starts like the current one is elsewhere.
        {"/opt/kestrova2/OB_DCX.bin", "/opt/kestrova", "/opt/kestrova2/OB_DCX.bin"},
        // Linux names differ by case.
        {"/opt/Kestrova/OB_DCX.bin", "/opt/kestrova", "/opt/Kestrova/OB_DCX.bin"},
        {"/OB_DCX.bin", "/", "OB_DCX.bin"},
        {"/opt/kestrova", "/opt/kestrova", "/opt/kestrova"},
        {"/opt/kestrova/x.bin", "", "/opt/kestrova/x.bin"},
    };
    for (const FileNameCase& c : cases) {
        EXPECT_EQ(UpdateFileName(c.chosen, c.currentDirectory), c.kept)
            << c.chosen << " in " << c.currentDirectory;
    }
}

TEST(UpdateNames, ALinkNameStandsForItsDevice) {
    // "pts/3" shows that a relative name containing a slash still gets the /dev/ prefix.
    EXPECT_EQ(BootPortPath("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(BootPortPath("pts/3"), "/dev/pts/3");
    EXPECT_EQ(BootPortPath("/tmp/kestrova-sim-link"), "/tmp/kestrova-sim-link");
    EXPECT_EQ(BootPortPath("rfc2217://rig.local:4002"), "rfc2217://rig.local:4002");
    EXPECT_EQ(BootPortPath("tcp://[::1]:4001"), "tcp://[::1]:4001");
    EXPECT_EQ(BootPortPath(""), "");
}

} // namespace
} // namespace kestrova
