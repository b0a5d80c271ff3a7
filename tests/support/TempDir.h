// A fresh directory for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

    // Small helpers for files in tests; ReadFile gives "" for a missing file.
    static void WriteFile(const std::filesystem::path& path, std::string_view content);
    static std::string ReadFile(const std::filesystem::path& path);
    // Names of the entries in the directory, sorted.
    std::string Listing() const;

private:
    std::filesystem::path m_path;
};

} // namespace kestrova::test
