/*
 * Dispatches the "script" subcommands by their first word: build, download, run, stop, and vars.
 * Build compiles a script with BuildScriptFiles and prints its messages and summary on stdout. Run
 * and stop write a system command to the controller. IsImageFile and ScriptImagePath decide
 * whether FILE is an image or a script with an image beside it, and download and vars use them the
 * same way.
 */
#include "ScriptCommands.h"

#include "ControllerLink.h"
#include "FailureHints.h"
#include "ScriptDownloadCommand.h"
#include "ScriptVariablesCommand.h"
#include "WholeFile.h"
#include "objects/ObjectDictionary.h"
#include "script/ScriptBuildFiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace kestrova::cli {
namespace {

// The page shows each message as one list entry; here each is one line.
std::string_view WithoutLineEnd(std::string_view message) {
    // Strips any number of trailing CR and LF characters, so "x\r\n" prints as "x" on one line.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.remove_suffix(1);
    }
    return message;
}

// Prints the usage line to stderr and returns kExitUsage.
int Usage(CliContext& context) {
    context.err << kScriptUsage << "\n";
    return kExitUsage;
}

// Run (8) or stop (9): one write of _system_command, acknowledged in one line.
int SendScriptCommand(CliContext& context, int32_t command, std::string_view verb) {
    // A failed open returns its own status, and OpenController is left to report it. The command
    // is written to sub-index 0 of the system command object.
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    if (!link.controller->SetVal(command, obj::kSystemCommand, 0)) {
        const ExchangeFailure failure = link.controller->LastFailure();
        context.err << "kestrova-cli: " << DescribeTarget(context.link) << " did not " << verb
                    << " the script: "
                    << FailureWithHints(failure, link.controller->LinkFault(), context.link)
                    << (failure == ExchangeFailure::ErrorAnswer && command == syscmd::kRunScript
                            ? " (no script downloaded?)"
                            : "")
                    << "\n";
        return kExitFailed;
    }
    context.out << (command == syscmd::kRunScript ? "script started on " : "script stopped on ")
                << DescribeTarget(context.link)
                << (command == syscmd::kStopScript ? " (the motors keep their last command)" : "")
                << "\n";
    return kExitOk;
}

} // namespace

// Compares the last four characters, lowercased, with ".bin", so "PROG.BIN" is an image. A path
// shorter than four characters never is.
bool IsImageFile(std::string_view path) {
    constexpr std::string_view kImageExtension = ".bin";
    if (path.size() < kImageExtension.size()) {
        return false;
    }
    const std::string_view extension = path.substr(path.size() - kImageExtension.size());
    return std::equal(
        extension.begin(), extension.end(), kImageExtension.begin(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// A script path maps to the same path with a "bin" extension, as ChangeExtension gives it.
std::string ScriptImagePath(const std::string& file) {
    return IsImageFile(file) ? file : ChangeExtension(file, "bin");
}

// A read failure prints strerror of the saved error. The summary is printed even when the build
// had errors. A write failure names the listing only when the image was written, and otherwise the
// image.
int BuildScript(CliContext& context, const std::string& path) {
    const WholeFile source = ReadWholeFile(path);
    if (!source.contents) {
        context.err << "kestrova-cli: cannot read " << path << ": " << std::strerror(source.error)
                    << "\n";
        return kExitFailed;
    }
    const ScriptBuildOutcome outcome =
        BuildScriptFiles(path, *source.contents, [&context](std::string_view message, uint32_t) {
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

int RunScript(CliContext& context) {
    const std::vector<std::string>& args = context.args;
    if (args.empty()) {
        return Usage(context);
    }
    const std::string& action = args[0];
    // "build" and "download" need exactly one non-empty FILE; any other count falls through to the
    // usage line.
    const bool withFile = args.size() == 2 && !args[1].empty();
    if (action == "build" && withFile) {
        return BuildScript(context, args[1]);
    }
    if (action == "download" && withFile) {
        return DownloadScript(context, args[1]);
    }
    if (action == "run" && args.size() == 1) {
        return SendScriptCommand(context, syscmd::kRunScript, "start");
    }
    if (action == "stop" && args.size() == 1) {
        return SendScriptCommand(context, syscmd::kStopScript, "stop");
    }
    // vars passes all words after "vars" on, and ShowScriptVariables checks them.
    if (action == "vars") {
        return ShowScriptVariables(context, {args.begin() + 1, args.end()});
    }
    return Usage(context);
}

} // namespace kestrova::cli
