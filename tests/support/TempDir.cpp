/*
 * Creates a unique directory under the system temp directory with mkdtemp and removes it
 * recursively in the destructor; if mkdtemp fails, the path stays empty and nothing is removed.
 * The static helpers read and write whole files in binary mode, and Listing joins the sorted entry
 * names.
 */
#include "TempDir.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <vector>

namespace kestrova::test {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestrova-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern becomes the path it created.
    if (::mkdtemp(pattern.data()) != nullptr) {
        m_path = pattern;
    }
}

TempDir::~TempDir() {
    std::error_code error;
    if (!m_path.empty()) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_path, error);
    }
}

void TempDir::WriteFile(const std::filesystem::path& path, std::string_view content) {
    // trunc replaces any earlier content of the file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempDir::ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string TempDir::Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) {
        // Names are joined with single spaces: entries b and a give "a b".
        listing += (listing.empty() ? "" : " ") + name;
    }
    return listing;
}

} // namespace kestrova::test
