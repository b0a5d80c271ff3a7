#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {
namespace {

constexpr mode_t kNewFileMode = 0666; // less the umask, which open() applies
constexpr int kNameAttempts = 100;

bool WriteAll(int fd, std::string_view content) {
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t count = ::write(fd, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

// The rename is only durable once the directory entry itself reaches the disk.
void SyncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Follows the links one by one, so that a link to a file not there yet leads to where that file
// will be instead of being replaced by it.
std::filesystem::path ResolveLink(const std::filesystem::path& path) {
    constexpr int kMaxLinks = 40; // as the kernel allows
    std::filesystem::path current = path;
    std::error_code error;
    for (int hop = 0; hop < kMaxLinks && std::filesystem::is_symlink(current, error); ++hop) {
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error) {
            break;
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current.lexically_normal();
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string SystemReason(int error) {
    return std::strerror(error);
}

// Creates a new, empty file with a name no one else uses, beside `target`.
int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temporary) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temporary = FolderOf(target) / ("." + target.filename().string() + "." +
                                        std::to_string(random() % 1000000) + ".tmp");
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

} // namespace

FileReplacement::FileReplacement(std::filesystem::path path) : m_path(std::move(path)) {}

FileReplacement::~FileReplacement() {
    Discard();
}

bool FileReplacement::Fail(std::string_view what, const std::string& reason) {
    m_error = std::string(what) + " " + m_path.string() + ": " + reason;
    Discard();
    return false;
}

void FileReplacement::Discard() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
        ::unlink(m_temporary.c_str());
    }
}

bool FileReplacement::Begin() {
    m_target = ResolveLink(m_path);
    struct stat existing {};
    const bool exists = ::stat(m_target.c_str(), &existing) == 0;
    // A rename would put a plain file where a device or a folder was.
    if (exists && !S_ISREG(existing.st_mode)) {
        return Fail("cannot create", "not a plain file");
    }
    m_descriptor = CreateTemporary(m_target, m_temporary);
    if (m_descriptor < 0) {
        const int error = errno;
        // The file may be writable where its folder is not; writing it in place could leave it
        // half written, so the save is refused with the reason instead.
        if ((error == EACCES || error == EPERM || error == EROFS) && exists) {
            return Fail("cannot create", "the folder " + FolderOf(m_target).string() +
                                             " takes no new file (" + SystemReason(error) +
                                             "), and the file is only ever replaced whole");
        }
        return Fail("cannot create", SystemReason(error));
    }
    if (exists) {
        // Owner first: a change of owner clears set-id bits that the mode then puts back.
        if (::fchown(m_descriptor, existing.st_uid, existing.st_gid) != 0) {
            [[maybe_unused]] const int ignored =
                ::fchown(m_descriptor, static_cast<uid_t>(-1), existing.st_gid);
        }
        if (::fchmod(m_descriptor, existing.st_mode & 07777) != 0) {
            return Fail("cannot create", SystemReason(errno));
        }
    }
    return true;
}

bool FileReplacement::Commit(std::string_view content) {
    if (m_descriptor < 0) {
        if (m_error.empty()) {
            m_error = "cannot write " + m_path.string() + ": not begun";
        }
        return false;
    }
    if (!WriteAll(m_descriptor, content) || ::fsync(m_descriptor) != 0) {
        return Fail("cannot write", SystemReason(errno));
    }
    const int fd = m_descriptor;
    m_descriptor = -1;
    if (::close(fd) != 0 || ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        ::unlink(m_temporary.c_str());
        return Fail("cannot write", SystemReason(error));
    }
    SyncDirectory(FolderOf(m_target));
    return true;
}

FileWriteResult WriteFileAtomically(const std::filesystem::path& path, std::string_view content) {
    FileReplacement file(path);
    const bool written = file.Begin() && file.Commit(content);
    return {written, file.Error()};
}

} // namespace kestrova
