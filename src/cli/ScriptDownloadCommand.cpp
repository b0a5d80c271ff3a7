/*
 * Handles "script download". DownloadScript opens the controller, builds FILE unless it is already
 * an image, and reads the image. It then sends the image with DownloadScriptImage while a
 * TerminalDownloadPage shows progress on stderr and is polled for cancel requests. The outcome
 * goes to stdout as a success or failure line, and the reason for a failure goes to stderr.
 */
#include "ScriptDownloadCommand.h"

#include "ControllerLink.h"
#include "ScriptCommands.h"
#include "TerminalDownloadPage.h"
#include "WholeFile.h"
#include "platform/Clock.h"
#include "script/ScriptBuildFiles.h"
#include "script/ScriptDownload.h"
#include "script/ScriptImage.h"

#include <cstring>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace kestrova::cli {
namespace {

int Failed(CliContext& context, const std::string& message) {
    context.err << "kestrova-cli: " << message << "\n";
    return kExitFailed;
}

// Like every other failed download, one that has no image to send says so on the page's line.
std::optional<ScriptImage> ReadImage(CliContext& context, const std::string& path) {
    // Returns nullopt when the file cannot be read or does not parse as an image. The failed line
    // goes to stdout before the reason goes to stderr.
    const WholeFile file = ReadWholeFile(path);
    std::optional<ScriptImage> image;
    if (file.contents) {
        image = ParseImageFile(std::vector<uint8_t>(file.contents->begin(), file.contents->end()));
    }
    if (!image) {
        context.out << FormatDownloadFailed(path) << "\n";
    }
    if (!file.contents) {
        Failed(context, "cannot read " + path + ": " + std::strerror(file.error));
    } else if (!image) {
        Failed(context, path + " is not a script image (no \"!SCR\" header, or cut short)");
    }
    return image;
}

// Which write of the sequence failed, in words.
std::string FailedStep(const DownloadOutcome& outcome) {
    // Works out the failing step from the outcome's counters. A size of 0 means the size write
    // failed. With 12 of 40 words sent, it reports "word 13 of 40 was not taken". With every word
    // sent, the final acceptance is blamed.
    if (outcome.size == 0) {
        return "the controller did not take the image size";
    }
    if (outcome.wordsSent < outcome.wordCount) {
        return "word " + std::to_string(outcome.wordsSent + 1) + " of " +
               std::to_string(outcome.wordCount) + " was not taken";
    }
    return "the controller did not accept the image";
}

} // namespace

int DownloadScript(CliContext& context, const std::string& file) {
    // The controller is opened first, so a link failure ends the command before any build.
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    // An image is sent from the name given, whatever the case of its extension.
    const std::string imagePath = ScriptImagePath(file);
    // A script that is not an image is built first, and a failed build ends the download.
    if (!IsImageFile(file)) {
        if (const int status = BuildScript(context, file); status != kExitOk) {
            return status;
        }
    }
    const std::optional<ScriptImage> image = ReadImage(context, imagePath);
    if (!image) {
        return kExitFailed;
    }
    DownloadOutcome outcome;
    {
        // The bar is drawn only when err is the real std::cerr and stderr is a terminal; otherwise
        // progress is written as lines.
        const bool onTerminal = &context.err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
        // The inner block destroys the page before the result lines are printed. Its destructor
        // ends the bar line and flushes any held status first.
        TerminalDownloadPage page(context.err, onTerminal);
        page.SetStatus("downloading " + imagePath + " to " + DescribeTarget(context.link));
        outcome = DownloadScriptImage(*link.controller, image->bytes, image->codeLength,
                                      [&page](size_t sent, size_t count) {
                                          page.SetProgressRange(0, static_cast<int>(count));
                                          page.SetProgressPosition(static_cast<int>(sent));
                                          page.ProcessPendingEvents();
                                          return !page.IsCancelRequested();
                                      });
    }
    if (outcome.succeeded) {
        // As on the script page: a "script run" straight after must find the image accepted.
        SleepMs(kAcceptedImageSettleMs);
        context.out << FormatDownloadSucceeded(imagePath, outcome.size) << "\n";
        return kExitOk;
    }
    context.out << FormatDownloadFailed(imagePath) << "\n";
    // A cancel gets its own message; any other failure gets the failed step and the controller's
    // last failure.
    if (outcome.cancelled) {
        return Failed(context, "download of " + imagePath +
                                   " cancelled; the controller keeps its previous script");
    }
    return Failed(context, "download of " + imagePath + " to " + DescribeTarget(context.link) +
                               ": " + FailedStep(outcome) + ": " +
                               std::string(DescribeFailure(link.controller->LastFailure())));
}

} // namespace kestrova::cli
