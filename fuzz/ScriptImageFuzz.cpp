// Image files are read back from disk for a download and may hold anything: reading one, checking
// its code and listing it must stay inside the bytes it has.
#include "script/ImageCheck.h"
#include "script/ScriptImage.h"
#include "script/ScriptListing.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = kestrova::ParseImageFile(std::vector<uint8_t>(data, data + size));
    if (!image) {
        return 0;
    }
    if (image->variableNames.size() > kestrova::kMaxImageFileNames ||
        image->variableNames.size() > image->variableCount ||
        image->bytes.size() < kestrova::kImageHeaderSize + image->codeLength) {
        __builtin_trap();
    }
    const std::span<const uint8_t> code(image->bytes.data(),
                                        kestrova::kImageHeaderSize + image->codeLength);
    kestrova::CheckImage(code);
    const std::vector<kestrova::ListingLabel> labels = {{"start", 10}, {"end", 12}};
    kestrova::FormatListing(code, labels, image->variableNames);
    return 0;
}
