/*
 * Handles the two configuration forms that read values back from the controller:
 * IsConfigCompareCommand selects them, ParseRequest checks their words, and RunConfigCompare opens
 * and identifies the controller, then loads and verifies or only compares the file. ReportDiff and
 * ReportVerify print the mismatches and choose the exit status; Verdict adds a reason after each
 * line of a verify.
 */
#include "ConfigDiffCommand.h"

#include "ControllerLink.h"
#include "config/ConfigCompare.h"

#include <algorithm>

namespace kestrova::cli {

namespace {

constexpr const char* kUsage =
    "usage: kestrova-cli [link options] config diff FILE | config load FILE --verify";

// The first word fixes the mode and the one remaining word is the file.
struct CompareRequest {
    bool verify = false; // load --verify; otherwise diff
    std::string file;
};

// Callers reach this only for "diff" or "load ... --verify", so the first word alone decides the
// mode. "--verify" may stand anywhere after it, but it must appear for load and must not appear
// for diff: "diff f --verify" fails, while "load --verify f" passes.
bool ParseRequest(const std::vector<std::string>& args, CompareRequest& request) {
    if (args.empty()) {
        return false;
    }
    request.verify = args[0] == "load";
    std::vector<std::string> words;
    bool verifyFlag = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--verify") {
            verifyFlag = true;
        } else {
            words.push_back(args[i]);
        }
    }
    // Rejects a missing or second file and any other option, such as "--force", which would
    // otherwise be taken as the file name.
    if (words.size() != 1 || words[0].empty() || words[0].starts_with("--")) {
        return false;
    }
    request.file = words[0];
    return request.verify == verifyFlag;
}

// What the verification found for a line, after its values.
std::string Verdict(const ConfigMismatch& mismatch) {
    // Differs breaks out to the return after the switch, so a kind outside the listed cases also
    // reads "differs".
    switch (mismatch.kind) {
    case ValueMismatch::Limited:
        return "limited";
    case ValueMismatch::Refused:
        return "refused (" + std::string(DescribeFailure(mismatch.failure)) + ")";
    case ValueMismatch::Unread:
        return "not read back (" + std::string(DescribeFailure(mismatch.failure)) + ")";
    case ValueMismatch::Unchecked:
        return "written, write-only";
    case ValueMismatch::Differs:
        break;
    }
    return "differs";
}

// Any mismatch, an unread value included, exits 1, as does a file with no value to compare. The
// unread count is a warning only, on top of the lines already printed.
int ReportDiff(CliContext& context, const CompareRequest& request,
               const ConfigCompareResult& result) {
    int unread = 0;
    for (const ConfigMismatch& mismatch : result.mismatches) {
        context.out << FormatConfigMismatch(mismatch) << "\n";
        unread += mismatch.kind == ValueMismatch::Unread ? 1 : 0;
    }
    if (unread > 0) {
        context.err << "kestrova-cli: config diff: " << unread << " of " << result.compared
                    << " values could not be read from " << DescribeTarget(context.link)
                    << " (shown as \"---\")\n";
    }
    if (result.compared == 0) {
        context.err << "kestrova-cli: config diff: " << request.file
                    << " holds no value to compare\n";
        return kExitFailed;
    }
    return result.mismatches.empty() ? kExitOk : kExitFailed;
}

int ReportVerify(CliContext& context, const CompareRequest& request,
                 const ConfigCompareResult& result) {
    // Every kind except Unchecked counts as not taken, because a write-only value cannot be read
    // back. Example: 50 values with 2 refused and 1 limited print "wrote 48 of 50", then three
    // lines, and exit 1.
    const auto notTaken = std::count_if(
        result.mismatches.begin(), result.mismatches.end(),
        [](const ConfigMismatch& mismatch) { return mismatch.kind != ValueMismatch::Unchecked; });
    const auto refused = std::count_if(
        result.mismatches.begin(), result.mismatches.end(),
        [](const ConfigMismatch& mismatch) { return mismatch.kind == ValueMismatch::Refused; });
    context.out << "wrote " << result.compared - refused << " of " << result.compared
                << " values from " << request.file << "\n";
    for (const ConfigMismatch& mismatch : result.mismatches) {
        if (mismatch.kind != ValueMismatch::Unchecked) {
            context.out << FormatConfigMismatch(mismatch) << "  " << Verdict(mismatch) << "\n";
        }
    }
    if (notTaken > 0) {
        context.err << "kestrova-cli: config load: " << notTaken << " of " << result.compared
                    << " values were not taken as written\n";
        return kExitFailed;
    }
    // Checked after the mismatches, so a file that yields no values fails with this message only
    // if nothing was printed as not taken.
    if (result.compared == 0) {
        context.err << "kestrova-cli: config load: " << request.file
                    << " holds no value to write\n";
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

// "diff" matches whatever follows, so a malformed diff still gets this command's usage; "load"
// matches only with "--verify" somewhere among its words.
bool IsConfigCompareCommand(const std::vector<std::string>& args) {
    if (args.empty()) {
        return false;
    }
    return args[0] == "diff" ||
           (args[0] == "load" && std::find(args.begin(), args.end(), "--verify") != args.end());
}

int RunConfigCompare(CliContext& context) {
    CompareRequest request;
    // The words are checked before the port is opened, so a usage error touches no device.
    if (!ParseRequest(context.args, request)) {
        context.err << kUsage << "\n";
        return kExitUsage;
    }
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    const char* verb = request.verify ? "load" : "diff";
    // The identity tells the controller is there before a file's worth of exchanges.
    if (!link.controller->Identify()) {
        context.err << "kestrova-cli: config " << verb << ": identify "
                    << DescribeTarget(context.link) << ": "
                    << DescribeFailure(link.controller->LastFailure()) << "\n";
        return kExitFailed;
    }
    // Both paths return the same result type, so the opened check and the reports below serve
    // either mode.
    const ConfigCompareResult result =
        request.verify ? LoadAndVerifyConfigurationFile(request.file, *link.controller)
                       : DiffConfigurationFile(request.file, *link.controller);
    if (!result.opened) {
        context.err << "kestrova-cli: config " << verb << ": " << result.error << "\n";
        return kExitFailed;
    }
    return request.verify ? ReportVerify(context, request, result)
                          : ReportDiff(context, request, result);
}

} // namespace kestrova::cli
