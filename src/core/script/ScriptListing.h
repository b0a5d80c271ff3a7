// The text listing a build writes beside the image: every instruction with its label and its
// operand, then the variables.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrova {

struct ListingLabel {
    std::string name;
    int32_t address; // -1: never defined, never printed
};

// The listing's text with "\n" line ends. When several labels share an address, the first in
// byte-wise name order names it.
std::string FormatListing(std::span<const uint8_t> image, std::span<const ListingLabel> labels,
                          std::span<const std::string> variableNames);

// Creates or replaces the listing file; false when it cannot be written completely (then no
// partial file is left behind).
bool WriteListing(const std::string& path, std::span<const uint8_t> image,
                  std::span<const ListingLabel> labels, std::span<const std::string> variableNames);

} // namespace kestrova
