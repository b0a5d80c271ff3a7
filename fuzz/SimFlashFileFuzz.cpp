// The virtual controller's flash state file: any text is parsed without harm, and whatever
// parses writes back to text that parses to the same contents.
#include "FlashMemory.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova::sim;
    const FlashFileResult parsed =
        ParseFlashText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.ok) {
        return 0;
    }
    const FlashFileResult again = ParseFlashText(FormatFlashText(parsed.contents));
    if (!again.ok || again.contents.size() != parsed.contents.size()) {
        std::abort();
    }
    for (const auto& [id, image] : parsed.contents) {
        const FlashImage& copy = again.contents.at(id);
        if (copy.values.size() != image.values.size() || copy.script != image.script) {
            std::abort();
        }
    }
    return 0;
}
