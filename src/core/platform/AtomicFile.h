// Replacing a file whole, so that a crash or a full disk never leaves half of it, and so that the
// file keeps what the user set up: its link, its permissions and its owner.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova {

// The two steps of one replacement, for writers that want to know the file can be written before
// they gather its content:
//
//   FileReplacement file(path);
//   if (!file.Begin()) return file.Error();        // nothing was read yet
//   ... gather ...
//   if (!file.Commit(content)) return file.Error();
//
// Begin creates a temporary file in the target's folder; Commit writes, flushes and renames it
// over the target. A symbolic link at `path` is kept and the file it points to replaced. An
// existing file keeps its permission bits and, where the system allows, its owner and group; a
// new one gets 0666 less the umask. Something other than a plain file at the path, or a folder
// that takes no new file, fails with the reason and leaves everything as it was. A replacement
// that was begun and never committed leaves no temporary file behind.
class FileReplacement {
public:
    explicit FileReplacement(std::filesystem::path path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool Begin();
    bool Commit(std::string_view content);
    // "cannot create PATH: reason" or "cannot write PATH: reason", naming the path as given.
    const std::string& Error() const { return m_error; }

private:
    bool Fail(std::string_view what, const std::string& reason);
    void Discard();

    std::filesystem::path m_path;   // as the caller named it
    std::filesystem::path m_target; // the file a link leads to
    std::filesystem::path m_temporary;
    int m_descriptor = -1;
    std::string m_error;
};

struct FileWriteResult {
    bool written = false;
    std::string error; // as FileReplacement::Error
};

// Begin and Commit in one: the way every file of the program is saved.
FileWriteResult WriteFileAtomically(const std::filesystem::path& path, std::string_view content);

} // namespace kestrova
