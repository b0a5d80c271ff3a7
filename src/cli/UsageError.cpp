/*
 * Builds the command line's usage complaints: one prefixed stderr line that returns the usage exit
 * status, and an unknown-option text that tells where a misplaced link option belongs.
 */
#include "UsageError.h"

namespace kestrova::cli {
namespace {

// What the help shows after each link option.
std::string_view ValueName(std::string_view option) {
    if (option == "--port") {
        return " PATH";
    }
    if (option == "--can") {
        return "";
    }
    if (option == "--can-bitrate") {
        return " KBIT";
    }
    return option == "--timeout" ? " MS" : " N";
}

} // namespace

int UsageError(CliContext& context, const std::string& message) {
    context.err << "kestrova-cli: " << message << "\n";
    return kExitUsage;
}

std::string UnknownOption(std::string_view command, std::string_view word) {
    std::string text = std::string(command) + ": unknown option " + std::string(word);
    // Only the part before '=' is looked up, so "--port=x" is still known as --port; with no '='
    // find gives npos and substr keeps the whole word.
    const std::string_view name = word.substr(0, word.find('='));
    if (IsLinkOption(name)) {
        text += " (a link option: give it before the command, as in kestrova-cli " +
                std::string(name) + std::string(ValueName(name)) + " " + std::string(command) +
                " ...)";
    }
    return text;
}

} // namespace kestrova::cli
