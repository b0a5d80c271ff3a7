/*
 * Runs the command line: reads the link options in front of the command, answers --help and
 * --version, finds the command in Commands(), checks the link settings and calls the command with
 * the remaining words in a CliContext. ArgumentParser walks the arguments with a single cursor,
 * m_next, which ParseLinkOptions leaves on the command word. The link checks run only after the
 * command name is known, so an unknown command is reported first. Link options placed after the
 * command are refused, except for --port and --baud after scan, and every usage problem ends with
 * kExitUsage.
 */
#include "Cli.h"
#include "KestrovaVersion.h"
#include "UsageError.h"
#include "comm/can/CanChannel.h"
#include "comm/transport/SerialCOM.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace kestrova::cli {
namespace {

constexpr const char* kLinkOptionsHelp =
    "link options:\n"
    "  --port PATH         serial device or pseudo-terminal, or a serial server's\n"
    "                      tcp://HOST:PORT or rfc2217://HOST:PORT\n"
    "  --baud N            line speed (default 115200)\n"
    "  --id N              device id (default 1)\n"
    "  --can               PATH is a CAN channel (a USB-CAN "
    "adapter's port or ftdi:SERIAL,\n"
    "                      socketcan:NAME, slcan:PATH); the "
    "controller is reached over\n"
    "                      CAN with --id\n"
    "  --can-bitrate KBIT  CAN bit rate (default 1000)\n"
    "  --timeout MS        response time-out of serial links "
    "(default 30; a scan's\n"
    "                      default is the settings' trTimeout); CAN exchanges wait\n"
    "                      the adapter's own 33 ms\n"
    "  --version           print the version and exit\n";

void PrintHelp(std::ostream& out) {
    out << "usage: kestrova-cli [link options] COMMAND [ARGS]\n"
        << kLinkOptionsHelp << "commands:\n";
    for (const CommandSpec& command : Commands()) {
        out << "  " << command.usage << "\n";
    }
    out << "OBJECT is a short or long object name (a long one also without its leading \"_\") or "
           "a decimal index.\n"
           "exit status: 0 done, 1 the controller, the file or the build failed, 2 usage error\n";
}

// Same rules as ParseInteger, but for int. A sign of "+", a space or a trailing unit makes the
// value fail.
std::optional<int> ParseCount(std::string_view text, int min, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || error != std::errc() || stop != end || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

struct NumberOption {
    std::string_view name;
    // A pointer to member lets the loop in ParseValueOption store any of these options into its
    // own LinkOptions field.
    int LinkOptions::*field;
    int min;
    int max;
};

// CAN identifiers are 29 bits at most; a serial frame carries 8.
constexpr NumberOption kNumberOptions[] = {
    {"--baud", &LinkOptions::baud, 1, 4000000},
    {"--id", &LinkOptions::deviceId, 0, 0x1FFFFFFF},
    {"--can-bitrate", &LinkOptions::canBitrateKbit, 1, 1000},
    {"--timeout", &LinkOptions::timeoutMs, 1, 60000},
};

} // namespace

// Only options that carry settings count; --help and --version are not link options, so
// MisplacedLinkOption lets them through to the command.
bool IsLinkOption(std::string_view name) {
    return name == "--port" || name == "--can" ||
           std::any_of(std::begin(kNumberOptions), std::end(kNumberOptions),
                       [&](const NumberOption& option) { return option.name == name; });
}

namespace {

class ArgumentParser {
public:
    ArgumentParser(const std::vector<std::string>& arguments, std::ostream& err)
        : m_arguments(arguments), m_err(err) {}

    // Reads the link options; stops at the command. Returns false after a usage message.
    bool ParseLinkOptions(LinkOptions& link, bool& wantsHelp, bool& wantsVersion) {
        for (; m_next < m_arguments.size(); ++m_next) {
            std::string_view argument = m_arguments[m_next];
            // The first word that is neither "-h" nor starts with "--" ends the options and is
            // taken as the command, so a word like "-x" becomes an unknown command.
            if (argument.substr(0, 2) != "--" && argument != "-h") {
                return true;
            }
            std::optional<std::string_view> inlineValue;
            // "--baud=9600" splits into "--baud" and "9600". "--port=" leaves an empty value,
            // which ParseValueOption refuses.
            if (const size_t equals = argument.find('='); equals != std::string_view::npos) {
                inlineValue = argument.substr(equals + 1);
                argument = argument.substr(0, equals);
            }
            const bool isFlag = argument == "--help" || argument == "-h" || argument == "--can" ||
                                argument == "--version";
            if (isFlag && inlineValue) {
                return Usage("option " + std::string(argument) + " takes no value");
            }
            // Help and version only set flags and parsing goes on, so a bad option later in the
            // line is still a usage error. RunCli answers help before version.
            if (argument == "--help" || argument == "-h") {
                wantsHelp = true;
            } else if (argument == "--version") {
                wantsVersion = true;
            } else if (argument == "--can") {
                link.can = true;
            } else if (!ParseValueOption(argument, inlineValue, link)) {
                return false;
            }
        }
        return true;
    }

    // Index of the command word, or arguments.size() when only options were given.
    size_t Next() const { return m_next; }

private:
    bool ParseValueOption(std::string_view name, std::optional<std::string_view> inlineValue,
                          LinkOptions& link) {
        // --can, the one link option without a value, never reaches here.
        if (!IsLinkOption(name)) {
            return Usage("unknown option " + std::string(name) + " (see --help)");
        }
        // Without "=value" the next argument is the value, so "--baud" as the last argument is an
        // error.
        if (!inlineValue && m_next + 1 >= m_arguments.size()) {
            return Usage("option " + std::string(name) + " needs a value");
        }
        // Advancing m_next here makes the caller's loop step past the value word.
        const std::string_view value = inlineValue ? *inlineValue : m_arguments[++m_next];
        if (name == "--port") {
            link.port = std::string(value);
            // Usage returns false, so an empty path fails this return.
            return !link.port.empty() || Usage("option --port needs a path");
        }
        for (const NumberOption& option : kNumberOptions) {
            if (option.name != name) {
                continue;
            }
            const auto number = ParseCount(value, option.min, option.max);
            if (!number) {
                return Usage("option " + std::string(name) + " needs a number from " +
                             std::to_string(option.min) + " to " + std::to_string(option.max) +
                             ", not '" + std::string(value) + "'");
            }
            // Writes through the pointer to member, for example into link.baud for "--baud".
            link.*option.field = *number;
        }
        // Stays true once any --timeout was read, so a typed 30 can be told apart from the
        // default.
        link.timeoutGiven = link.timeoutGiven || name == "--timeout";
        return true;
    }

    // Returns false so callers can print and fail in one return statement.
    bool Usage(const std::string& message) {
        m_err << "kestrova-cli: " << message << "\n";
        return false;
    }

    // A reference, so the parser must not outlive the vector given to it; RunCli keeps both in one
    // scope.
    const std::vector<std::string>& m_arguments;
    std::ostream& m_err;
    size_t m_next = 0;
};

// Checks that need every option at once.
bool CheckLink(const LinkOptions& link, std::ostream& err) {
    // The parsed baud is at least 1, so the cast to unsigned keeps its value.
    if (!IsSupportedBaudRate(static_cast<uint32_t>(link.baud))) {
        err << "kestrova-cli: unsupported baud rate " << link.baud << "\n";
        return false;
    }
    // The option accepts up to 29 bits; here each transport narrows it. Serial allows 0 to 255 and
    // CAN allows up to kLargestStandardCanId.
    if (!link.can && link.deviceId > 255) {
        err << "kestrova-cli: device id " << link.deviceId
            << " does not fit a serial frame (0 to 255)\n";
        return false;
    }
    if (link.can && link.deviceId > static_cast<int>(kLargestStandardCanId)) {
        err << "kestrova-cli: device id " << link.deviceId
            << " does not fit a standard CAN identifier (0 to 2047)\n";
        return false;
    }
    return true;
}

// A link option after the command is a common slip; a scan takes --port and --baud of its own.
const std::string* MisplacedLinkOption(std::string_view command,
                                       const std::vector<std::string>& args) {
    for (const std::string& word : args) {
        // Compares only the part before "="; with no "=", find gives npos and the whole word is
        // kept. "--id=3" is checked as "--id".
        const std::string_view name = std::string_view(word).substr(0, word.find('='));
        const bool scanOwn = command == "scan" && (name == "--port" || name == "--baud");
        if (IsLinkOption(name) && !scanOwn) {
            // The pointer refers into args, which stays alive in the CliContext while the message
            // is built.
            return &word;
        }
    }
    return nullptr;
}

} // namespace

int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    LinkOptions link;
    bool wantsHelp = false;
    bool wantsVersion = false;
    ArgumentParser parser(arguments, err);
    if (!parser.ParseLinkOptions(link, wantsHelp, wantsVersion)) {
        return kExitUsage;
    }
    // Help wins over version when both are given, and neither needs a command.
    if (wantsHelp) {
        PrintHelp(out);
        return kExitOk;
    }
    if (wantsVersion) {
        out << "kestrova-cli " << kVersion << "\n";
        return kExitOk;
    }
    if (parser.Next() >= arguments.size()) {
        err << "kestrova-cli: no command given (see --help)\n";
        return kExitUsage;
    }
    const std::string& name = arguments[parser.Next()];
    for (const CommandSpec& command : Commands()) {
        if (name != command.name) {
            continue;
        }
        // Runs only for a known command, so "--baud 7 foo" reports the unknown command instead of
        // the baud rate.
        if (!CheckLink(link, err)) {
            return kExitUsage;
        }
        // The command sees only the words after its name; link options were already taken into
        // link.
        CliContext context{
            link,
            {arguments.begin() + static_cast<long>(parser.Next()) + 1, arguments.end()},
            out,
            err};
        if (const std::string* misplaced = MisplacedLinkOption(name, context.args)) {
            return UsageError(context, UnknownOption(name, *misplaced));
        }
        return command.run(context);
    }
    err << "kestrova-cli: unknown command '" << name << "' (see --help)\n";
    return kExitUsage;
}

} // namespace kestrova::cli
