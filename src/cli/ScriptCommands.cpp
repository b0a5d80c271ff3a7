#include "ScriptCommands.h"

#include "script/ScriptBuildFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::cli {
namespace {

constexpr const char* kUsage = "usage: kestrova-cli script build FILE";

struct FileText {
    std::optional<std::string> text;
    int error = 0;
};

FileText ReadWholeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return {std::nullopt, errno};
    }
    std::string text;
    char chunk[65536];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, count);
    }
    const int error = std::ferror(file) != 0 ? errno : 0;
    std::fclose(file);
    if (error != 0) {
        return {std::nullopt, error};
    }
    return {std::move(text), 0};
}

// The page shows each message as one list entry; here each is one line.
std::string_view WithoutLineEnd(std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.remove_suffix(1);
    }
    return message;
}

int Build(CliContext& context, const std::string& path) {
    const FileText source = ReadWholeFile(path);
    if (!source.text) {
        context.err << "kestrova-cli: cannot read " << path << ": " << std::strerror(source.error)
                    << "\n";
        return kExitFailed;
    }
    const ScriptBuildOutcome outcome =
        BuildScriptFiles(path, *source.text, [&context](std::string_view message, uint32_t) {
            context.out << WithoutLineEnd(message) << "\n";
        });
    context.out << outcome.summary << "\n";
    if (outcome.errorCount != 0) {
        context.err << "kestrova-cli: build of " << path << " failed with " << outcome.errorCount
                    << " error(s)\n";
        return kExitFailed;
    }
    if (!outcome.imageWritten || !outcome.listingWritten) {
        context.err << "kestrova-cli: cannot write "
                    << (outcome.imageWritten ? outcome.listingPath : outcome.imagePath) << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

int RunScript(CliContext& context) {
    const std::vector<std::string>& args = context.args;
    if (args.size() == 2 && args[0] == "build" && !args[1].empty()) {
        return Build(context, args[1]);
    }
    context.err << kUsage << "\n";
    return kExitUsage;
}

} // namespace kestrova::cli
