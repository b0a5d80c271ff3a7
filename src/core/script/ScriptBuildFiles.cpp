/*
 * Runs one whole build. The text goes through comment removal, tokenization and compilation, the
 * error count becomes a summary line, and only an error-free build writes the image and the
 * listing. They are written beside the script with the extensions "bin" and "asm". Stale outputs
 * are deleted before compiling. ListingLabelsOf gathers the names the listing gives to addresses,
 * written labels and compiler labels alike.
 */
#include "script/ScriptBuildFiles.h"

#include "script/ScriptImage.h"
#include "script/ScriptLexer.h"

#include <unistd.h>

namespace kestrova {

std::string ChangeExtension(std::string_view path, std::string_view extension) {
    const size_t separator = path.find_last_of("/\\");
    const size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    // rfind searches the whole path, so a dot counts only when it lies after nameStart. Example:
    // "a/b.txt" has nameStart 2 and dot 3, giving "a/b.bin". ".cfg" has its dot at nameStart 0, so
    // it becomes ".cfgbin".
    const size_t dot = path.rfind('.');
    std::string result(path);
    if (dot != std::string_view::npos && dot > nameStart) {
        // Keeps the dot itself, so only the new extension text is appended.
        result.resize(dot + 1);
    }
    result += extension;
    return result;
}

std::string FormatBuildSummary(std::string_view fileName, int32_t errorCount) {
    std::string summary = ">>> ";
    summary.append(fileName);
    summary += " - " + std::to_string(errorCount) + " error(s), build ";
    // Any nonzero count, negative included, reads as failed.
    summary += errorCount != 0 ? "failed" : "succeeded";
    return summary;
}

std::vector<ListingLabel> ListingLabelsOf(const CompiledScript& compiled) {
    std::vector<ListingLabel> result;
    for (const auto& [name, record] : compiled.labels) {
        result.push_back({name, record.address});
    }
    for (size_t number = 0; number < compiled.compilerLabels.size(); ++number) {
        // Compiler labels that were never defined keep address -1 and are left out. A label's
        // index in the vector is its number, from which its name is made.
        if (const int32_t address = compiled.compilerLabels[number].address; address >= 0) {
            result.push_back({CompilerLabelName(static_cast<int32_t>(number)), address});
        }
    }
    return result;
}

ScriptCompilation CompileScriptText(const std::string& fileName, std::string_view text,
                                    const ScriptMessageSink& sink) {
    ScriptBuild build(fileName, text, sink);
    // Comment removal must come before tokenizing, and it blanks characters in the build's copy,
    // so token offsets still match the caller's text.
    StripComments(build);
    std::vector<ScriptToken> tokens = Tokenize(build);
    ScriptCompilation result;
    result.compiled = CompileScript(build, tokens);
    result.errorCount = build.ErrorCount();
    return result;
}

ScriptBuildOutcome BuildScriptFiles(const std::string& fileName, std::string_view text,
                                    const ScriptMessageSink& sink) {
    ScriptBuildOutcome outcome;
    outcome.imagePath = ChangeExtension(fileName, "bin");
    outcome.listingPath = ChangeExtension(fileName, "asm");
    // unlink, unlike remove, never takes a directory that happens to carry the name.
    ::unlink(outcome.imagePath.c_str());
    ::unlink(outcome.listingPath.c_str());

    const ScriptCompilation compilation = CompileScriptText(fileName, text, sink);
    outcome.errorCount = compilation.errorCount;
    outcome.summary = FormatBuildSummary(fileName, outcome.errorCount);
    // With errors neither file is written; since both were deleted above, no output from an
    // earlier build remains.
    if (outcome.errorCount != 0) {
        return outcome;
    }
    const CompiledScript& compiled = compilation.compiled;
    // Both writes are tried and reported separately; a failed image write does not keep the
    // listing from being written.
    outcome.imageWritten =
        WriteImageFile(outcome.imagePath, compiled.image, compiled.variableNames);
    outcome.listingWritten = WriteListing(outcome.listingPath, compiled.image,
                                          ListingLabelsOf(compiled), compiled.variableNames);
    return outcome;
}

} // namespace kestrova
