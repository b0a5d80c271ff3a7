/*
 * Handles "script vars". ShowScriptVariables parses the words and takes names from FILE's image
 * when one is given, then opens the controller. Without a file, it counts the variables by reading
 * until the controller refuses one. Variable n (from 1) is read from _script_variable sub-index n.
 * The values are printed once as tab-separated lines, or repeated as CSV rounds under a
 * SamplingLoop.
 */
#include "ScriptVariablesCommand.h"

#include "ControllerLink.h"
#include "FailureHints.h"
#include "ObjectArgument.h"
#include "SamplingLoop.h"
#include "ScriptCommands.h"
#include "UsageError.h"
#include "objects/ObjectDictionary.h"
#include "script/ScriptBuildFiles.h"
#include "script/ScriptImage.h"

#include <algorithm>
#include <optional>

namespace kestrova::cli {
namespace {

// _script_variable's sub-index is the variable number + 1, and a sub-index is 8 bits wide.
constexpr size_t kMostVariables = 255;

// The names file, the watch flag, and the rate and count options for watching.
struct VariablesRequest {
    std::string file;
    bool watch = false;
    SamplingOptions sampling;
};

// Sampling options are taken out first, and if any were present, --watch is required. Only one
// non-empty positional FILE is allowed. A second positional word, or an empty one, prints the
// usage line.
int ParseRequest(CliContext& context, std::vector<std::string> words, VariablesRequest& request) {
    const size_t before = words.size();
    if (const auto error = TakeSamplingOptions(words, request.sampling)) {
        return UsageError(context, "script vars: " + *error);
    }
    const bool sampling = words.size() != before;
    for (const std::string& word : words) {
        if (word == "--watch") {
            request.watch = true;
        } else if (word.starts_with("--")) {
            return UsageError(context, UnknownOption("script vars", word));
        } else if (request.file.empty() && !word.empty()) {
            request.file = word;
        } else {
            context.err << kScriptUsage << "\n";
            return kExitUsage;
        }
    }
    if (sampling && !request.watch) {
        return UsageError(context, "script vars: --rate and --count go with --watch");
    }
    return kExitOk;
}

// The names from FILE as named when it is an image, else from the image beside it; nullopt after
// an error line.
std::optional<std::vector<std::string>> NamesFromImage(CliContext& context,
                                                       const std::string& file) {
    // The names list is cut or padded to the image's variable count, capped at 255. Padding adds
    // empty names, which NameOf shows as numbers.
    const std::string imagePath = ScriptImagePath(file);
    const std::optional<ScriptImage> image = ReadImageFile(imagePath);
    if (!image) {
        context.err << "kestrova-cli: cannot read the variable names: " << imagePath
                    << " is missing or not a script image\n";
        return std::nullopt;
    }
    std::vector<std::string> names = image->variableNames;
    names.resize(std::min<size_t>(image->variableCount, kMostVariables));
    return names;
}

// The same number is printed as the variable number and the sub-index, because variables count
// from 1 here.
int ReadFailed(CliContext& context, CKOVA_Interface& controller, size_t number) {
    context.err << "kestrova-cli: reading script variable " << number << " ("
                << "_script_variable sub-index " << number << ") of "
                << DescribeTarget(context.link) << ": "
                << FailureWithHints(controller, context.link) << "\n";
    return kExitFailed;
}

// Returns nullopt on any failed read; callers check LastFailure to tell why.
std::optional<float> ReadVariable(CKOVA_Interface& controller, size_t number) {
    float value = 0.0f;
    if (!controller.GetVal(value, obj::kScriptVariable, static_cast<int>(number))) {
        return std::nullopt;
    }
    return value;
}

// Without names, the variables are those the controller answers for: it refuses the first
// number past the script's last variable.
int CountVariables(CliContext& context, CKOVA_Interface& controller, size_t& count) {
    // An error answer marks the end of the variables: if 1 to 4 answer and 5 is refused, count is
    // 4. Any other failure is an error, and probing stops at 255.
    for (count = 0; count < kMostVariables; ++count) {
        if (!ReadVariable(controller, count + 1)) {
            if (controller.LastFailure() == ExchangeFailure::ErrorAnswer) {
                return kExitOk;
            }
            return ReadFailed(context, controller, count + 1);
        }
    }
    return kExitOk;
}

// A name that is missing or empty falls back to the 1-based number, so index 2 shows as "3".
std::string NameOf(const std::vector<std::string>& names, size_t index) {
    return index < names.size() && !names[index].empty() ? names[index] : std::to_string(index + 1);
}

int PrintOnce(CliContext& context, CKOVA_Interface& controller,
              const std::vector<std::string>& names, size_t count) {
    // The first failed read ends the list with an error, and the lines already printed stay on
    // stdout.
    for (size_t i = 0; i < count; ++i) {
        const std::optional<float> value = ReadVariable(controller, i + 1);
        if (!value) {
            return ReadFailed(context, controller, i + 1);
        }
        context.out << i + 1 << "\t" << NameOf(names, i) << "\t" << FormatFloat(*value) << "\n";
    }
    return kExitOk;
}

int Watch(CliContext& context, CKOVA_Interface& controller, const std::vector<std::string>& names,
          size_t count, const SamplingOptions& sampling) {
    if (count == 0) {
        context.err << "kestrova-cli: the script has no variables to watch\n";
        return kExitFailed;
    }
    SamplingLoop loop(sampling);
    // The header is written only after the first round's reads, so a failure that ends the first
    // round leaves no header. When FailureEndsWatch allows a failure, that field is written empty.
    for (bool first = true; loop.NextRound(); first = false) {
        std::vector<std::string> fields;
        for (size_t i = 0; i < count; ++i) {
            const std::optional<float> value = ReadVariable(controller, i + 1);
            if (!value && FailureEndsWatch(first, controller.LastFailure())) {
                return ReadFailed(context, controller, i + 1);
            }
            fields.push_back(value ? FormatFloat(*value) : "");
        }
        if (first) {
            std::vector<std::string> header;
            for (size_t i = 0; i < count; ++i) {
                header.push_back(NameOf(names, i));
            }
            context.out << CsvLine("time_ms", header) << "\n";
        }
        // Each round is flushed, so a reader on a pipe sees it at once.
        context.out << CsvLine(std::to_string(loop.RoundTimeMs()), fields) << "\n" << std::flush;
    }
    return kExitOk;
}

} // namespace

int ShowScriptVariables(CliContext& context, std::vector<std::string> words) {
    VariablesRequest request;
    if (const int status = ParseRequest(context, std::move(words), request); status != kExitOk) {
        return status;
    }
    std::vector<std::string> names;
    // Names are read before the controller is opened, so a bad file fails without touching the
    // link.
    if (!request.file.empty()) {
        std::optional<std::vector<std::string>> fromImage = NamesFromImage(context, request.file);
        if (!fromImage) {
            return kExitFailed;
        }
        names = std::move(*fromImage);
    }
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    CKOVA_Interface& controller = *link.controller;
    // With a file, the names decide the count and no probing is done.
    size_t count = names.size();
    if (request.file.empty()) {
        if (const int status = CountVariables(context, controller, count); status != kExitOk) {
            return status;
        }
    }
    return request.watch ? Watch(context, controller, names, count, request.sampling)
                         : PrintOnce(context, controller, names, count);
}

} // namespace kestrova::cli
