// The script and firmware operations of a Link: variables, image download, boot loader request.
#include "Errors.h"
#include "Link.h"
#include "ProgressRelay.h"
#include "script/ScriptDownload.h"
#include "script/ScriptImage.h"

#include <optional>

namespace kestrova::python {

namespace py = pybind11;

namespace {

// _script_variable's sub-index is the variable number + 1, and a sub-index is 8 bits wide.
constexpr int kMostVariables = 255;

// Which write of the download sequence failed, in words.
std::string FailedStep(const DownloadOutcome& outcome) {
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

float Link::ScriptVariable(int number) {
    if (number < 1 || number > kMostVariables) {
        throw py::value_error("script variable numbers are 1 to 255, not " +
                              std::to_string(number));
    }
    float value = 0.0f;
    bool ok = false;
    ExchangeFault failure;
    Run([&](CKOVA_Interface& controller) {
        ok = controller.GetVal(value, obj::kScriptVariable, number);
        failure = FaultOf(controller);
    });
    if (!ok) {
        Failed("reading script variable " + std::to_string(number), failure);
    }
    return value;
}

int Link::CountScriptVariables() {
    int count = 0;
    ExchangeFault failure;
    Run([&](CKOVA_Interface& controller) {
        // The controller refuses the first number past the script's last variable.
        for (; count < kMostVariables; ++count) {
            float value = 0.0f;
            if (!controller.GetVal(value, obj::kScriptVariable, count + 1)) {
                failure = FaultOf(controller);
                break;
            }
        }
    });
    if (failure != ExchangeFailure::None && failure != ExchangeFailure::ErrorAnswer) {
        Failed("reading script variable " + std::to_string(count + 1), failure);
    }
    return count;
}

int32_t Link::DownloadImage(const py::bytes& image, const py::object& progress) {
    const std::string_view view = image;
    const std::optional<ScriptImage> parsed =
        ParseImageFile(std::vector<uint8_t>(view.begin(), view.end()));
    if (!parsed) {
        RaiseError("FileFormatError", "not a script image (no \"!SCR\" header, or cut short)");
    }
    ProgressRelay relay(progress);
    DownloadOutcome outcome;
    ExchangeFault failure;
    Run([&](CKOVA_Interface& controller) {
        outcome = DownloadScriptImage(
            controller, parsed->bytes, parsed->codeLength,
            [&relay](size_t sent, size_t count) { return relay.Tell(sent, count); });
        failure = FaultOf(controller);
    });
    relay.RethrowPending();
    if (!outcome.succeeded) {
        RaiseExchangeError("script download to " + Target() + ": " + FailedStep(outcome), failure);
    }
    return outcome.size;
}

void Link::HandOverToBootLoader(int32_t imageProductId) {
    bool identified = false;
    ExchangeFault failure;
    int32_t productId = 0;
    Run([&](CKOVA_Interface& controller) {
        identified = controller.Identify();
        failure = FaultOf(controller);
        productId = controller.Identity().productId;
    });
    if (!identified) {
        RaiseExchangeError("firmware update: identify " + Target(), failure);
    }
    if (productId != imageProductId) {
        throw py::value_error(
            "firmware update: Product ID of binary file does not match with the current "
            "controller. (file " +
            std::to_string(imageProductId) + ", controller " + std::to_string(productId) + ")");
    }
    // Some controllers jump to the boot loader before the acknowledgement is out, so a missing
    // answer is no reason to stop; the boot loader's "C" decides.
    Run([](CKOVA_Interface& controller) {
        int32_t request = syscmd::kEnterBootLoader;
        controller.SetVal(request, obj::kSystemCommand, 0);
    });
}

} // namespace kestrova::python
