/*
 * Exercises WriteFileAtomically and FileReplacement on real files in a temporary directory. The
 * cases cover replacement that leaves no temporary file, clean failure on a missing directory, a
 * non-plain target, a full disk and a folder that takes no new file. Other cases check that
 * permissions, owner and symbolic links of the saved file are kept. The full-disk and
 * locked-folder cases run in death-test child processes, so the size limit and the dropped
 * privileges never reach the test process.
 */
#include "platform/AtomicFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {
namespace {

using test::TempDir;

// Exits 0 when the write failed, as it must on a disk that allows only 4 KB per file.
void WriteOnAFullDisk(const std::filesystem::path& path, const std::string& content) {
    // Ignoring SIGXFSZ turns a write past the size limit into a failed call rather than a killed
    // process, so the child can still report the outcome.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code inverts the result: a write that reports success exits 1 and fails the
    // EXPECT_EXIT.
    std::exit(WriteFileAtomically(path, content).written ? 1 : 0);
}

class AtomicFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path path = dir / "settings.ini";
};

TEST_F(AtomicFileTest, CreatesAndReplacesAFileLeavingNoTemporaryBehind) {
    ASSERT_TRUE(WriteFileAtomically(path, "first\n").written);
    EXPECT_EQ(TempDir::ReadFile(path), "first\n");
    ASSERT_TRUE(WriteFileAtomically(path, "second\n").written);
    EXPECT_EQ(TempDir::ReadFile(path), "second\n");
    // The listing holds only the target, so the temporary file used for each replacement is gone.
    EXPECT_EQ(dir.Listing(), "settings.ini");
}

TEST_F(AtomicFileTest, AMissingDirectoryFailsCleanly) {
    const FileWriteResult result = WriteFileAtomically(dir / "no" / "such.ini", "x");
    EXPECT_FALSE(result.written);
    // rfind at position 0 can only match at the start, so this checks that the error begins with
    // the path and a colon; the system's reason follows.
    EXPECT_EQ(result.error.rfind("cannot create " + (dir / "no" / "such.ini").string() + ": ", 0),
              0u)
        << result.error;
    EXPECT_EQ(dir.Listing(), "");
}

TEST_F(AtomicFileTest, AFullDiskKeepsTheOldFileWhole) {
    const std::string old = "[Property]\nscanBegin=1\n";
    TempDir::WriteFile(path, old);
    const std::string big(64 * 1024, 'x');
    // The 64 KB content is sixteen times the 4 KB limit. The checks below run in the parent, where
    // no limit applies.
    EXPECT_EXIT(WriteOnAFullDisk(path, big), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(TempDir::ReadFile(path), old);
    EXPECT_EQ(dir.Listing(), "settings.ini");
}

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    // Masking with 07777 keeps the permission bits plus setuid, setgid and sticky. A failed stat
    // yields 0, which matches no expected mode. stat follows a symbolic link, so a link reports
    // its target's mode.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Sets the umask for one case and puts the old one back.
class ScopedUmask {
public:
    // umask returns the previous mask, and the destructor restores it so later cases and tests see
    // the usual one.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

struct SaveCase {
    const char* what;
    std::function<void(const TempDir& dir)> prepare; // "settings.ini" is the path saved to
    mode_t umask;
    const char* written; // the file that must hold the new content
    mode_t mode;         // its permission bits afterwards
    bool linkKept;       // "settings.ini" is still a symbolic link
};

TEST(AtomicFileSave, KeepsWhatTheUserSetUp) {
    const auto existing = [](const char* name, mode_t mode) {
        return [name, mode](const TempDir& dir) {
            TempDir::WriteFile(dir / name, "old");
            ::chmod((dir / name).c_str(), mode);
        };
    };
    // A new file gets 0666 less the umask: 022 gives 0644 and 077 gives 0600. An existing file
    // keeps its own mode whatever the umask. A save through a link writes the link's target,
    // resolved relative to the link's folder, and leaves the link in place. A dangling link gets
    // its target created with the umask mode.
    const SaveCase cases[] = {
        {"new file, usual umask", {}, 022, "settings.ini", 0644, false},
        {"new file, private umask", {}, 077, "settings.ini", 0600, false},
        {"private file stays private", existing("settings.ini", 0600), 022, "settings.ini", 0600,
         false},
        {"group-readable file stays so", existing("settings.ini", 0640), 077, "settings.ini", 0640,
         false},
        {"0600 file saved through a symbolic link",
         [&existing](const TempDir& dir) {
             existing("real.ini", 0600)(dir);
             std::filesystem::create_symlink("real.ini", dir / "settings.ini");
         },
         022, "real.ini", 0600, true},
        {"link into another folder",
         [&existing](const TempDir& dir) {
             std::filesystem::create_directory(dir / "keep");
             existing("keep/real.ini", 0640)(dir);
             std::filesystem::create_symlink("keep/real.ini", dir / "settings.ini");
         },
         022, "keep/real.ini", 0640, true},
        {"link to a file not there yet",
         [](const TempDir& dir) {
             std::filesystem::create_symlink("later.ini", dir / "settings.ini");
         },
         022, "later.ini", 0644, true},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own directory, so files and links from one case never reach the next.
        TempDir dir;
        if (c.prepare) {
            c.prepare(dir);
        }
        ScopedUmask mask(c.umask);
        const FileWriteResult result = WriteFileAtomically(dir / "settings.ini", "new");
        ASSERT_TRUE(result.written) << result.error;
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(TempDir::ReadFile(dir / c.written), "new");
        EXPECT_EQ(ModeOf(dir / c.written), c.mode);
        EXPECT_EQ(std::filesystem::is_symlink(dir / "settings.ini"), c.linkKept);
    }
}

TEST(AtomicFileSave, SomethingOtherThanAPlainFileIsLeftAlone) {
    TempDir dir;
    std::filesystem::create_directory(dir / "settings.ini");
    const FileWriteResult result = WriteFileAtomically(dir / "settings.ini", "new");
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.error,
              "cannot create " + (dir / "settings.ini").string() + ": not a plain file");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.ini"));
    EXPECT_EQ(dir.Listing(), "settings.ini");
}

TEST(AtomicFileSave, TheOwnerOfAReplacedFileIsKept) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    TempDir dir;
    const std::filesystem::path path = dir / "settings.ini";
    TempDir::WriteFile(path, "old");
    // Root performs the save, so the ids checked below hold only if the replaced file keeps the
    // old owner and group.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "new").written);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
}

// Exits 0 when the save was refused with the folder named and the file left as it was.
void SaveIntoALockedFolder(const std::filesystem::path& folder) {
    // Root writes anywhere; the check is made as nobody, which root can become for the test.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        // setgroups and setgid come before setuid because the process can no longer change them
        // once it has given up root. A failure in any of them exits 2, which fails the
        // expectation.
        std::exit(2);
    }
    const FileWriteResult result = WriteFileAtomically(folder / "settings.ini", "new");
    const bool named = result.error.find("the folder " + folder.string()) != std::string::npos;
    std::exit(!result.written && named && TempDir::ReadFile(folder / "settings.ini") == "old" ? 0
                                                                                              : 1);
}

TEST(AtomicFileSave, AFolderThatTakesNoNewFileFailsWithTheReason) {
    TempDir dir;
    const std::filesystem::path folder = dir / "locked";
    std::filesystem::create_directory(folder);
    TempDir::WriteFile(folder / "settings.ini", "old");
    // The file may be written by anyone, its folder by no one.
    ASSERT_EQ(::chmod((folder / "settings.ini").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // The outer directory is opened to everyone so that the unprivileged child can reach the
    // locked folder.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    EXPECT_EXIT(SaveIntoALockedFolder(folder), ::testing::ExitedWithCode(0), "");
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(TempDir::ReadFile(folder / "settings.ini"), "old");
    EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().filename(), "settings.ini");
}

TEST(AtomicFileSave, ABegunSaveThatIsNeverCommittedLeavesNothing) {
    TempDir dir;
    TempDir::WriteFile(dir / "settings.ini", "old");
    {
        FileReplacement file(dir / "settings.ini");
        ASSERT_TRUE(file.Begin());
        // Begin creates a temporary file in the same folder. Leaving the scope without committing
        // must remove it and keep the old content.
        EXPECT_EQ(dir.Listing().find(".tmp") != std::string::npos, true);
    }
    EXPECT_EQ(dir.Listing(), "settings.ini");
    EXPECT_EQ(TempDir::ReadFile(dir / "settings.ini"), "old");
}

} // namespace
} // namespace kestrova
