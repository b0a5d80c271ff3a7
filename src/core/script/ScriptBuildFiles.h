// One whole build as the script page and kestrova-cli run it: compile the text, report, and write
// the image and the listing beside the script.
#pragma once

#include "script/ScriptBuild.h"
#include "script/ScriptListing.h"
#include "script/ScriptStatement.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The path with its extension replaced: the extension dot is the last "." of the last path
// component ("/" or "\" separated) that is not the component's first character; without one the
// extension is appended as it is, without a dot ("test" -> "testbin").
std::string ChangeExtension(std::string_view path, std::string_view extension);

// ">>> %s - %d error(s), build %s"
std::string FormatBuildSummary(std::string_view fileName, int32_t errorCount);

// Every defined label of a compilation, compiler labels by their names.
std::vector<ListingLabel> ListingLabelsOf(const CompiledScript& compiled);

struct ScriptCompilation {
    CompiledScript compiled;
    int32_t errorCount = 0;
};

// Comment removal, tokenization and compilation of one text.
ScriptCompilation CompileScriptText(const std::string& fileName, std::string_view text,
                                    const ScriptMessageSink& sink);

struct ScriptBuildOutcome {
    int32_t errorCount = 0;
    std::string summary;
    std::string imagePath;   // ChangeExtension(file, "bin")
    std::string listingPath; // ChangeExtension(file, "asm")
    bool imageWritten = false;
    bool listingWritten = false;
};

// Deletes the old image and listing first, so that after a failed build neither exists, then
// compiles and writes both only when there was no error.
ScriptBuildOutcome BuildScriptFiles(const std::string& fileName, std::string_view text,
                                    const ScriptMessageSink& sink);

} // namespace kestrova
