// Script sources are whatever the user typed or a file held. Whatever the text, the compiler must
// finish, count every message it delivers, and whenever it reports no error hand back an image
// that a controller can run and that survives the image file and the listing.
#include "script/ImageCheck.h"
#include "script/ScriptBuildFiles.h"
#include "script/ScriptImage.h"
#include "script/ScriptListing.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        __builtin_trap();
    }
}

void CheckImageFileRoundTrip(const kestrova::CompiledScript& compiled) {
    std::vector<uint8_t> file = compiled.image;
    for (const std::string& name : compiled.variableNames) {
        file.insert(file.end(), name.begin(), name.end());
        file.push_back(0);
    }
    const auto read = kestrova::ParseImageFile(file);
    Require(read.has_value(), "image file read back");
    Require(read->codeLength + kestrova::kImageHeaderSize == compiled.image.size(), "code length");
    Require(read->variableCount == compiled.variableNames.size(), "variable count");
    for (size_t i = 0; i < read->variableNames.size(); ++i) {
        Require(read->variableNames[i] == compiled.variableNames[i], "variable names");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int32_t delivered = 0;
    const kestrova::ScriptCompilation compilation = kestrova::CompileScriptText(
        "fuzz.scr", text, [&delivered](std::string_view message, uint32_t) {
            Require(message.size() <= kestrova::kMaxScriptMessageLength, "message length");
            Require(message.size() >= 2 && message.substr(message.size() - 2) == "\r\n",
                    "message ends with CR LF");
            ++delivered;
        });
    Require(delivered == compilation.errorCount, "every error delivered once");
    if (compilation.errorCount != 0) {
        return 0;
    }
    const kestrova::CompiledScript& compiled = compilation.compiled;
    const kestrova::ImageCheck check = kestrova::CheckImage(compiled.image);
    if (!check.ok) {
        std::fprintf(stderr, "image check: %s\n", check.problem.c_str());
    }
    Require(check.ok, "well-formed image");
    CheckImageFileRoundTrip(compiled);
    const std::string listing = kestrova::FormatListing(
        compiled.image, kestrova::ListingLabelsOf(compiled), compiled.variableNames);
    Require(listing.rfind("# !SCR\n", 0) == 0, "listing header");
    return 0;
}
