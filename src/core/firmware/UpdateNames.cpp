#include "firmware/UpdateNames.h"

#include "comm/transport/NetPortName.h"

namespace kestrova {

std::string UpdateFileName(std::string_view chosenPath, std::string_view currentDirectory) {
    // The root directory ends in its own separator; any other is compared without one.
    while (currentDirectory.size() > 1 && currentDirectory.back() == '/') {
        currentDirectory.remove_suffix(1);
    }
    if (currentDirectory.empty() ||
        chosenPath.substr(0, currentDirectory.size()) != currentDirectory) {
        return std::string(chosenPath);
    }
    std::string_view rest = chosenPath.substr(currentDirectory.size());
    // "/home/ab/x.bin" is not inside "/home/a": only a separator may follow the directory.
    if (currentDirectory.back() != '/') {
        if (rest.empty() || rest.front() != '/') {
            return std::string(chosenPath);
        }
        rest.remove_prefix(1);
    }
    return rest.empty() ? std::string(chosenPath) : std::string(rest);
}

std::string BootPortPath(std::string_view linkName) {
    if (linkName.empty() || linkName.front() == '/' || IsNetPortName(linkName)) {
        return std::string(linkName);
    }
    return "/dev/" + std::string(linkName);
}

} // namespace kestrova
