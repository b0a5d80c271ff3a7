/*
 * Turns the simulator's command-line arguments into a SimConfig and converts fault kinds to and
 * from their names. ParseSimArguments walks the arguments once and takes each option's value from
 * the argument after it. It hands --controller and --fault to their own parsers, which return an
 * error message, or an empty string on success. The first --controller replaces the default
 * controller and later ones add to the list. The first error ends parsing and leaves the config
 * empty.
 */
#include "SimConfig.h"

#include "ModelTable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace kestrova::sim {
namespace {

// The single table behind both FaultKindName and FaultKindFromName. A new FaultKind needs an entry
// here and a larger array size, or neither lookup finds it.
constexpr std::array<std::pair<FaultKind, std::string_view>, 6> kFaultNames = {{
    {FaultKind::Drop, "drop"},
    {FaultKind::Checksum, "checksum"},
    {FaultKind::Garbage, "garbage"},
    {FaultKind::WrongId, "wrong-id"},
    {FaultKind::Split, "split"},
    {FaultKind::Delay, "delay"},
}};

// The same list --baud is checked against. The error text at --baud spells it out again, so the
// two must change together.
constexpr std::array<int, 8> kBaudRates = {9600,   19200,  38400,  57600,
                                           115200, 230400, 460800, 921600};

// The whole text must be a number. "" fails, "12x" fails because ptr stops short of end, and "+5"
// fails because from_chars takes no plus sign. Out-of-range input fails with result_out_of_range.
bool ParseInt(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// "A:B" into its two numbers.
bool ParsePair(std::string_view text, std::string_view& first, std::string_view& second) {
    // Splits at the first colon, so "1:2:3" gives "1" and "2:3", and ParseInt then refuses the
    // second part.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    first = text.substr(0, colon);
    second = text.substr(colon + 1);
    return true;
}

// The product ids a controller can be given, for the error that names a wrong one.
std::string KnownModels() {
    std::string list;
    for (const ModelSpec& model : ModelTable()) {
        list += (list.empty() ? "" : " ") + std::to_string(model.productId);
    }
    return list;
}

// The id and product id are validated before the list is touched. A bad first --controller
// therefore returns before the default is cleared, although the caller discards the config anyway.
std::string ParseController(std::string_view text, SimConfig& config, bool& replacedDefault) {
    std::string_view idText;
    std::string_view pidText;
    ControllerConfig controller;
    if (!ParsePair(text, idText, pidText) || !ParseInt(idText, controller.deviceId) ||
        !ParseInt(pidText, controller.productId)) {
        return "--controller wants ID:PID, e.g. 1:102";
    }
    // The same 1..255 range LimitSetting keeps kDeviceId in.
    if (controller.deviceId < 1 || controller.deviceId > 255) {
        return "device id " + std::string(idText) + " is outside 1..255";
    }
    // The error lists the known product ids from ModelTable, separated by single spaces, so it
    // stays correct when models are added.
    if (FindModel(controller.productId) == nullptr) {
        return "product id " + std::string(pidText) + " is not a known model (" + KnownModels() +
               ")";
    }
    // Only the first accepted --controller clears the default 1:102. For example, "--controller
    // 2:102 --controller 3:102" yields ids 2 and 3 and not id 1.
    if (!replacedDefault) {
        config.controllers.clear();
        replacedDefault = true;
    }
    // The duplicate check runs after the default is cleared, so "--controller 1:102" alone is
    // accepted even though the default also had id 1.
    for (const ControllerConfig& other : config.controllers) {
        if (other.deviceId == controller.deviceId) {
            return "device id " + std::string(idText) + " is given twice";
        }
    }
    config.controllers.push_back(controller);
    return {};
}

// Each --fault appends a rule. The same kind given twice is kept twice, not merged.
std::string ParseFault(std::string_view text, SimConfig& config) {
    std::string_view kindText;
    std::string_view percentText;
    FaultRule rule;
    if (!ParsePair(text, kindText, percentText)) {
        return "--fault wants KIND:PERCENT, e.g. drop:10";
    }
    const std::optional<FaultKind> kind = FaultKindFromName(kindText);
    if (!kind) {
        return "unknown fault kind \"" + std::string(kindText) +
               "\" (drop, checksum, garbage, wrong-id, split, delay)";
    }
    // Percent must be a whole number in 0..100, for example "drop:10". "drop:1.5" fails ParseInt.
    if (!ParseInt(percentText, rule.percent) || rule.percent < 0 || rule.percent > 100) {
        return "fault percentage \"" + std::string(percentText) + "\" is not 0..100";
    }
    rule.kind = *kind;
    config.faults.push_back(rule);
    return {};
}

} // namespace

// "?" comes back only for a value outside the six kinds in kFaultNames.
std::string_view FaultKindName(FaultKind kind) {
    for (const auto& [known, name] : kFaultNames) {
        if (known == kind) {
            return name;
        }
    }
    return "?";
}

// The match is exact and case-sensitive: "Drop" is unknown.
std::optional<FaultKind> FaultKindFromName(std::string_view name) {
    for (const auto& [kind, known] : kFaultNames) {
        if (known == name) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view SimUsage() {
    return "usage: kestrova-sim [--link PATH] [--controller ID:PID]... [--baud N] [--adapter]\n"
           "                    [--slcan] [--state FILE] [--firmware-out FILE] [--wire-delay]\n"
           "                    [--fault KIND:PERCENT]... [--seed N] [--trace FILE]\n"
           "Serves virtual ZARVO controllers on a pseudo-terminal until SIGTERM or SIGINT.\n"
           "  --link PATH            make PATH a symbolic link to the pseudo-terminal\n"
           "  --controller ID:PID    add a controller (default 1:102); repeat for several\n"
           "  --baud N               the line speed a client must use (default 115200,\n"
           "                         921600 with --adapter)\n"
           "  --adapter              the line is a USB-CAN adapter; controllers are on its bus\n"
           "  --slcan                the line is a serial-line CAN adapter (S0..S8, O, C, t\n"
           "                         frames; BEL for refused commands); controllers are on\n"
           "                         its bus\n"
           "  --state FILE           the controllers' flash, kept across restarts\n"
           "  --firmware-out FILE    where the boot loader stores a received firmware image\n"
           "  --wire-delay           answer after the time the bytes take on a real wire\n"
           "  --fault KIND:PERCENT   spoil answers: drop, checksum, garbage, wrong-id, split,\n"
           "                         delay\n"
           "  --seed N               repeatable fault pattern\n"
           "  --trace FILE           write every exchange with a controller to FILE as it\n"
           "                         happens, one line per request and per answer, fields\n"
           "                         separated by a tab:\n"
           "                           MS DIR ID COMMAND TYPE INDEX NAME SUB VALUE [FLAG]\n"
           "                         MS milliseconds since start; DIR req or ans; ID device\n"
           "                         id; COMMAND read or write (an answer repeats its\n"
           "                         request's); TYPE i8 i16 i32 f32; INDEX and NAME the\n"
           "                         object; SUB sub-index; VALUE the value carried, - for\n"
           "                         none; FLAG error (refused) or limited (acknowledged\n"
           "                         with another value than the one written)\n"
           "  --version              print the version and exit\n";
}

// The help and version flags return at once with no config. Any later arguments are never looked
// at, even invalid ones.
ParsedArguments ParseSimArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    SimConfig config;
    bool replacedDefault = false;
    // A copy of parsed is returned with its config still empty, so callers can tell failure by the
    // missing config as well as by the error text.
    const auto fail = [&parsed](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Consumes the next argument by advancing i, so the option's value is skipped by the loop.
        // The value is taken verbatim, even one that starts with "--".
        const auto value = [&](std::string& into) {
            if (i + 1 >= arguments.size()) {
                return false;
            }
            into = arguments[++i];
            return true;
        };
        std::string text;
        // An earlier error has already returned, so --help after a bad option never shows.
        if (option == "--help" || option == "-h") {
            parsed.help = true;
            return parsed;
        }
        if (option == "--version") {
            parsed.version = true;
            return parsed;
        }
        if (option == "--adapter") {
            config.adapter = true;
        } else if (option == "--slcan") {
            config.slcan = true;
        } else if (option == "--wire-delay") {
            config.wireDelay = true;
        } else if (option == "--link" || option == "--state" || option == "--firmware-out" ||
                   option == "--trace") {
            // A repeated path option overwrites the earlier one. An empty path is refused because
            // empty means "none" in SimConfig.
            if (!value(text) || text.empty()) {
                return fail(option + " wants a path");
            }
            (option == "--link"           ? config.linkPath
             : option == "--state"        ? config.statePath
             : option == "--firmware-out" ? config.firmwareOutPath
                                          : config.tracePath) = text;
        } else if (option == "--controller") {
            if (!value(text)) {
                return fail("--controller wants ID:PID");
            }
            // The ParseController message is passed through as it is.
            if (std::string error = ParseController(text, config, replacedDefault);
                !error.empty()) {
                return fail(error);
            }
        } else if (option == "--baud") {
            // A repeated --baud keeps the last value. Leaving it out keeps 0, which LineBaud turns
            // into the line's usual speed.
            int baud = 0;
            if (!value(text) || !ParseInt(text, baud) ||
                std::find(kBaudRates.begin(), kBaudRates.end(), baud) == kBaudRates.end()) {
                return fail("--baud wants one of 9600 19200 38400 57600 115200 230400 460800 "
                            "921600");
            }
            config.baud = baud;
        } else if (option == "--fault") {
            if (!value(text)) {
                return fail("--fault wants KIND:PERCENT");
            }
            if (std::string error = ParseFault(text, config); !error.empty()) {
                return fail(error);
            }
        } else if (option == "--seed") {
            int seed = 0;
            // Negative seeds are refused, so the largest seed is INT_MAX. 0 passes and means a
            // random seed per SimConfig.
            if (!value(text) || !ParseInt(text, seed) || seed < 0) {
                return fail("--seed wants a non-negative number");
            }
            config.faultSeed = static_cast<uint32_t>(seed);
        } else {
            return fail("unknown option \"" + option + "\"");
        }
    }
    // Checked after the loop, so the conflict is caught whichever of the two options comes first.
    if (config.adapter && config.slcan) {
        return fail("--adapter and --slcan are two kinds of adapter; give one");
    }
    parsed.config = std::move(config);
    return parsed;
}

} // namespace kestrova::sim
