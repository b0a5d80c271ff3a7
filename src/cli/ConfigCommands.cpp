/*
 * RunConfig sends the diff and verify forms to RunConfigCompare, checks the usage, opens and
 * identifies the controller and passes on to RunConfigOn, which checks the usage again and calls
 * Save or Load. Save and Load turn the counts that the configuration file layer reports into one
 * summary line, warnings and an exit status.
 */
#include "ConfigCommands.h"

#include "ConfigDiffCommand.h"
#include "ControllerLink.h"
#include "FailureHints.h"
#include "KOVA/KOVA_Interface.h"
#include "config/ConfigFile.h"

namespace kestrova::cli {

namespace {

constexpr const char* kUsage = "usage: kestrova-cli [link options] config save|load FILE";

// Exactly two words, the first save or load and the second a non-empty path; "load FILE --verify"
// has three and is caught earlier by IsConfigCompareCommand.
bool IsConfigUsage(const std::vector<std::string>& args) {
    return args.size() == 2 && (args[0] == "save" || args[0] == "load") && !args[1].empty();
}

int Save(CKOVA_Interface& controller, const std::string& path, std::ostream& out,
         std::ostream& err) {
    const ConfigSaveResult result = SaveConfigurationFile(path, controller);
    if (!result.saved) {
        err << "kestrova-cli: config save: " << result.error << "\n";
        return kExitFailed;
    }
    // Also true when nothing was read at all, since 0 equals 0, so such a save fails too.
    if (result.failedReads == result.reads) {
        err << "kestrova-cli: config save: no value could be read from the controller; " << path
            << " holds only \"---\"\n";
        return kExitFailed;
    }
    // Example: 120 reads with 3 failures print "saved 117 values", then the warning about 3.
    out << "saved " << result.reads - result.failedReads << " values to " << path << "\n";
    if (result.failedReads > 0) {
        err << "kestrova-cli: config save: " << result.failedReads
            << " values could not be read and are saved as \"---\"\n";
    }
    return kExitOk;
}

int Load(CKOVA_Interface& controller, const std::string& path, std::ostream& out,
         std::ostream& err) {
    const ConfigLoadResult result = LoadConfigurationFile(path, controller);
    if (!result.opened) {
        err << "kestrova-cli: config load: " << result.error << "\n";
        return kExitFailed;
    }
    // Nothing written is no success: the file is not what the user meant to load.
    if (result.writes == 0) {
        err << "kestrova-cli: config load: " << path
            << " holds no value line to write (lines such as "
            << "\"F,112, 1 = 0\" as `config save` writes them)";
        // The counts explain why nothing was written when the file did contain lines.
        if (result.readOnlyLines > 0 || result.skippedLines > 0) {
            err << "; " << result.readOnlyLines << " read-only and " << result.skippedLines
                << " unreadable line(s)";
        }
        err << "\n";
        return kExitFailed;
    }
    // Prints the number of successful writes even when some failed, then exits 1 below if any did.
    out << "wrote " << result.writes - result.failedWrites << " values from " << path;
    if (result.skippedLines > 0) {
        out << " (" << result.skippedLines << (result.skippedLines == 1 ? " line" : " lines")
            << " skipped)";
    }
    out << "\n";
    if (result.failedWrites > 0) {
        err << "kestrova-cli: config load: " << result.failedWrites << " of " << result.writes
            << " writes failed\n";
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

int RunConfig(CliContext& context) {
    if (IsConfigCompareCommand(context.args)) {
        return RunConfigCompare(context);
    }
    // Usage first, so a mistyped command does not touch the port.
    if (!IsConfigUsage(context.args)) {
        context.err << kUsage << "\n";
        return kExitUsage;
    }
    ControllerLink link;
    // OpenController has already reported its own failure, so its status is passed on as it is.
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    // A controller that does not answer fails here with hints, before the file is opened.
    if (!link.controller->Identify()) {
        context.err << "kestrova-cli: config " << context.args[0] << ": identify "
                    << DescribeTarget(context.link) << ": "
                    << FailureWithHints(*link.controller, context.link) << "\n";
        return kExitFailed;
    }
    return RunConfigOn(*link.controller, context.args, context.out, context.err);
}

int RunConfigOn(CKOVA_Interface& controller, const std::vector<std::string>& args,
                std::ostream& out, std::ostream& err) {
    // Checked again because RunConfigOn is also called directly, without RunConfig's check.
    if (!IsConfigUsage(args)) {
        err << kUsage << "\n";
        return kExitUsage;
    }
    if (args[0] == "save") {
        return Save(controller, args[1], out, err);
    }
    return Load(controller, args[1], out, err);
}

} // namespace kestrova::cli
