/*
 * Implements "firmware info" and "firmware update". info reads an image's firmware information
 * block and prints its size, product id and versions. update first parses FILE and the boot-line
 * options, and requires a valid block with a nonzero product id. When --port is given, it opens
 * the controller, checks that the product ids match and asks the controller to enter its boot
 * loader. That link is closed again before DownloadFirmware opens the boot port. Progress goes
 * through a TerminalDownloadPage on context.err. The page's last status, or the fact that it
 * already showed an error, decides the final message.
 */
#include "FirmwareCommands.h"

#include "ControllerLink.h"
#include "FailureHints.h"
#include "ObjectArgument.h"
#include "TerminalDownloadPage.h"
#include "UsageError.h"
#include "comm/transport/SerialCOM.h"
#include "firmware/FirmwareDownload.h"
#include "firmware/FirmwareInfo.h"
#include "objects/ObjectDictionary.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

namespace kestrova::cli {
namespace {

constexpr const char* kUsage =
    "usage: firmware info FILE | firmware update FILE [--boot-port PATH] "
    "[--boot-baud N] [--boot-timeout MS]";
// This sentence opens the product-id mismatch message; both ids follow it in brackets.
constexpr std::string_view kProductMismatch =
    "Product ID of binary file does not match with the current controller.";

// Returns kExitFailed so a caller can return its result directly.
int Failed(CliContext& context, const std::string& message) {
    context.err << "kestrova-cli: " << message << "\n";
    return kExitFailed;
}

// Two decimals, so 1.5 prints as "1.50".
std::string Version(double version) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", version);
    return text;
}

// bootPort stays empty until an option sets it or it is filled from --port.
struct UpdateOptions {
    std::string file;
    std::string bootPort;
    int bootBaud = 115200;
    int bootTimeoutMs = static_cast<int>(kDefaultDownloadTimeoutMs);
};

// Splits FILE and the boot-line options; on a usage error returns its exit status.
int ParseUpdateOptions(CliContext& context, UpdateOptions& options) {
    const std::vector<std::string>& args = context.args;
    // Parsing starts at 1 because args[0] is the "update" subcommand.
    for (size_t at = 1; at < args.size(); ++at) {
        std::string_view word = args[at];
        // A word that does not start with "--" is FILE; a second such word is a usage error.
        if (word.substr(0, 2) != "--") {
            if (!options.file.empty()) {
                return UsageError(context, kUsage);
            }
            options.file = std::string(word);
            continue;
        }
        std::optional<std::string_view> value;
        // "--boot-baud=57600" is split into the name and "57600". Without "=", the next word is
        // taken as the value, whatever it looks like.
        if (const size_t equals = word.find('='); equals != std::string_view::npos) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
        }
        if (word != "--boot-port" && word != "--boot-baud" && word != "--boot-timeout") {
            return UsageError(context, UnknownOption("firmware update", word));
        }
        // Example: "--boot-port" as the last word, with nothing after it, fails here.
        if (!value) {
            if (at + 1 >= args.size()) {
                return UsageError(context, "option " + std::string(word) + " needs a value");
            }
            value = args[++at];
        }
        if (word == "--boot-port") {
            options.bootPort = std::string(*value);
            if (options.bootPort.empty()) {
                return UsageError(context, "option --boot-port needs a path");
            }
            continue;
        }
        const bool isBaud = word == "--boot-baud";
        // A baud rate must be 1 to 4000000 and also a rate IsSupportedBaudRate accepts. A timeout
        // must be 1 to 600000 ms, so "--boot-timeout 0" is rejected.
        const auto number = ParseInteger(*value, 1, isBaud ? 4000000 : 600000);
        if (!number || (isBaud && !IsSupportedBaudRate(static_cast<uint32_t>(*number)))) {
            return UsageError(context, "option " + std::string(word) + ": " +
                                           (isBaud ? "unsupported baud rate '"
                                                   : "needs milliseconds from 1 to 600000, not '") +
                                           std::string(*value) + "'");
        }
        (isBaud ? options.bootBaud : options.bootTimeoutMs) = static_cast<int>(*number);
    }
    if (options.file.empty()) {
        return UsageError(context, kUsage);
    }
    // Behind an adapter --port is the adapter's line; the boot loader answers on the
    // controller's own serial port, which only the user can name.
    if (options.bootPort.empty() && context.link.can) {
        return UsageError(context,
                          "firmware update over --can needs --boot-port PATH (the controller's "
                          "own serial port)");
    }
    // The usual case: the boot loader answers on the line the controller was reached on.
    if (options.bootPort.empty()) {
        options.bootPort = context.link.port;
    }
    // This is reached only when neither --boot-port nor --port gave a path.
    if (options.bootPort.empty()) {
        return UsageError(context, "firmware update needs --boot-port PATH (or --port PATH)");
    }
    return kExitOk;
}

// The command takes exactly "info FILE".
int RunFirmwareInfo(CliContext& context) {
    if (context.args.size() != 2) {
        return UsageError(context, kUsage);
    }
    const std::string& file = context.args[1];
    std::error_code error;
    // This overload of is_regular_file does not throw. The message shows the system error when the
    // check itself failed, and "not a file" otherwise, for example for a directory.
    const bool isFile = std::filesystem::is_regular_file(file, error);
    if (!isFile) {
        return Failed(context, "firmware info: cannot read " + file + ": " +
                                   (error ? error.message() : "not a file"));
    }
    const FirmwareInfo info = ReadFirmwareInfo(file);
    if (!info.valid) {
        return Failed(context, "firmware info: " + file + ": no firmware information block");
    }
    context.out << "file: " << file << "\n"
                << "size: " << std::filesystem::file_size(file, error) << " bytes\n"
                << "product id: " << info.productId << (info.productId == 0 ? " (none)" : "")
                << "\n"
                << "software version: " << Version(info.softwareVersion) << "\n"
                << "hardware version: " << Version(info.hardwareVersion) << "\n";
    return kExitOk;
}

// Checks the image against the controller on --port and asks it for its boot loader; the link is
// closed on return so the boot line is free.
int HandOverToBootLoader(CliContext& context, const FirmwareInfo& image) {
    // The link is local, so the port is closed when this function returns.
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    // Identify supplies the product id. The hint is built straight after it, so it reads
    // Identify's own failure.
    if (!link.controller->Identify()) {
        return Failed(context, "firmware update: identify " + DescribeTarget(context.link) + ": " +
                                   std::string(FailureWithHints(*link.controller, context.link)));
    }
    if (link.controller->Identity().productId != image.productId) {
        return Failed(context, "firmware update: " + std::string(kProductMismatch) + " (file " +
                                   std::to_string(image.productId) + ", controller " +
                                   std::to_string(link.controller->Identity().productId) + ")");
    }
    int32_t request = syscmd::kEnterBootLoader;
    // Some controllers jump to the boot loader before the acknowledgement is out, so a missing
    // answer is no reason to stop; the boot loader's "C" decides.
    if (!link.controller->SetVal(request, obj::kSystemCommand, 0)) {
        context.err << "kestrova-cli: note: the controller did not acknowledge the firmware "
                       "download request\n";
    }
    return kExitOk;
}

int RunFirmwareUpdate(CliContext& context) {
    UpdateOptions options;
    if (const int status = ParseUpdateOptions(context, options); status != kExitOk) {
        return status;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(options.file, error)) {
        return Failed(context, "firmware update: cannot read " + options.file + ": " +
                                   (error ? error.message() : "not a file"));
    }
    const FirmwareInfo image = ReadFirmwareInfo(options.file);
    if (!image.valid) {
        return Failed(context, "firmware update: " + options.file +
                                   ": no firmware information block (is it a firmware image?)");
    }
    // Without a product id, the image could not be checked against the controller.
    if (image.productId == 0) {
        return Failed(context, "firmware update: " + options.file +
                                   ": its firmware information block names no product id");
    }
    // Without --port there is no hand-over and no product check; the download starts straight away
    // on the boot port.
    if (!context.link.port.empty()) {
        if (const int status = HandOverToBootLoader(context, image); status != kExitOk) {
            return status;
        }
    }
    // Live terminal output is used only when context.err is the real std::cerr and stderr is a
    // terminal. A pipe or any other stream gets plain output.
    const bool onTerminal = &context.err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
    bool sent = false;
    std::string lastStatus;
    bool explained = false;
    {
        // The page is scoped so that it is destroyed before any final message is written.
        TerminalDownloadPage page(context.err, onTerminal);
        sent = DownloadFirmware(page, options.file, options.bootPort,
                                static_cast<uint32_t>(options.bootBaud),
                                static_cast<uint32_t>(options.bootTimeoutMs));
        lastStatus = page.LastStatus();
        explained = page.ShowedError();
    }
    if (sent) {
        return kExitOk;
    }
    // When the page has already shown its error, no second line is written.
    if (explained) {
        return kExitFailed;
    }
    return Failed(context, "firmware update " + options.file + " on " + options.bootPort + ": " +
                               lastStatus);
}

} // namespace

// args[0] chooses the subcommand. An unknown one is a usage error that repeats kUsage.
int RunFirmware(CliContext& context) {
    if (context.args.empty()) {
        return UsageError(context, kUsage);
    }
    if (context.args[0] == "info") {
        return RunFirmwareInfo(context);
    }
    if (context.args[0] == "update") {
        return RunFirmwareUpdate(context);
    }
    return UsageError(context, "firmware: unknown subcommand '" + context.args[0] + "'; " + kUsage);
}

} // namespace kestrova::cli
