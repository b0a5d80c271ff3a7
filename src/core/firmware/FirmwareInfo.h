// The information block inside a firmware image: which controller model the image is for and its
// versions, so an image can be checked against a controller before it is sent.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

struct FirmwareInfo {
    bool valid = false;    // the marker was found
    int32_t productId = 0; // 0: the image names no model
    double softwareVersion = 0.0;
    double hardwareVersion = 0.0;
};

// Parses the block in an image held in memory. Never reads outside `image`.
FirmwareInfo ParseFirmwareInfo(std::span<const uint8_t> image);

// Reads the whole file and parses its block. A missing, empty or unreadable file, or anything that
// is not a regular file, gives an invalid result.
FirmwareInfo ReadFirmwareInfo(std::string_view fileName);

// The block that names a model and its versions, as an image carries it (marker, then "PID:",
// "SWV:" and "HWV:" fields each ended by a zero byte); an empty version leaves its field out.
std::string FormatFirmwareInfoBlock(int32_t productId, std::string_view softwareVersion = {},
                                    std::string_view hardwareVersion = {});

} // namespace kestrova
