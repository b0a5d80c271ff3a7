// How the update wizard names the image file it keeps and the port it downloads over.
#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// A file chosen inside `currentDirectory` (or below it) is kept by its name relative to that
// directory, so a settings file beside the program keeps working when the program moves; any
// other file by its full path.
std::string UpdateFileName(std::string_view chosenPath, std::string_view currentDirectory);

// The device a controller's link name stands for: "ttyUSB0" is /dev/ttyUSB0; a link found
// outside /dev, and a network port, are known by their full names already.
std::string BootPortPath(std::string_view linkName);

} // namespace kestrova
