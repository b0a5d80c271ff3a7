#include "platform/AtomicFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>

namespace kestrova {
namespace {

using test::TempDir;

// Exits 0 when the write failed, as it must on a disk that allows only 4 KB per file.
void WriteOnAFullDisk(const std::filesystem::path& path, const std::string& content) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::exit(WriteFileAtomically(path, content) ? 1 : 0);
}

class AtomicFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path path = dir / "settings.ini";
};

TEST_F(AtomicFileTest, CreatesAndReplacesAFileLeavingNoTemporaryBehind) {
    ASSERT_TRUE(WriteFileAtomically(path, "first\n"));
    EXPECT_EQ(TempDir::ReadFile(path), "first\n");
    ASSERT_TRUE(WriteFileAtomically(path, "second\n"));
    EXPECT_EQ(TempDir::ReadFile(path), "second\n");
    EXPECT_EQ(dir.Listing(), "settings.ini");
}

TEST_F(AtomicFileTest, KeepsThePermissionsOfTheReplacedFile) {
    TempDir::WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(AtomicFileTest, ReplacesTheTargetOfASymbolicLinkAndKeepsTheLink) {
    TempDir::WriteFile(dir / "real.ini", "old");
    std::filesystem::create_symlink("real.ini", path);
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(TempDir::ReadFile(dir / "real.ini"), "new");
}

TEST_F(AtomicFileTest, AMissingDirectoryFailsCleanly) {
    EXPECT_FALSE(WriteFileAtomically(dir / "no" / "such.ini", "x"));
    EXPECT_EQ(dir.Listing(), "");
}

TEST_F(AtomicFileTest, AFullDiskKeepsTheOldFileWhole) {
    const std::string old = "[Property]\nscanBegin=1\n";
    TempDir::WriteFile(path, old);
    const std::string big(64 * 1024, 'x');
    EXPECT_EXIT(WriteOnAFullDisk(path, big), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(TempDir::ReadFile(path), old);
    EXPECT_EQ(dir.Listing(), "settings.ini");
}

} // namespace
} // namespace kestrova
