// The configuration file operations of a Link: save, load, load with verification, diff.
#include "Errors.h"
#include "Link.h"
#include "config/ConfigCompare.h"
#include "config/ConfigFile.h"

namespace kestrova::python {

namespace py = pybind11;

namespace {

// Gives the Python spelling of a mismatch kind; any value outside the listed cases falls back to
// 'differs'.
const char* MismatchKind(ValueMismatch kind) {
    switch (kind) {
    case ValueMismatch::Differs:
        return "differs";
    case ValueMismatch::Unread:
        return "unread";
    case ValueMismatch::Limited:
        return "limited";
    case ValueMismatch::Refused:
        return "refused";
    case ValueMismatch::Unchecked:
        return "unchecked";
    }
    return "differs";
}

// Builds one dict per mismatch with the file's and the controller's values, the kind, and the
// command line's formatted line. name is empty for an index missing from the dictionary, and
// reason is empty unless the exchange itself failed.
py::list MismatchList(const ConfigCompareResult& result) {
    py::list list;
    for (const ConfigMismatch& mismatch : result.mismatches) {
        const ObjectEntry* entry = FindObjectByIndex(mismatch.line.object);
        py::dict item;
        item["index"] = mismatch.line.object;
        item["sub_index"] = mismatch.line.subIndex;
        item["name"] = entry != nullptr ? std::string(entry->longName) : std::string();
        item["file_value"] = mismatch.fileValue;
        item["controller_value"] = mismatch.controllerValue;
        item["kind"] = MismatchKind(mismatch.kind);
        item["reason"] = mismatch.failure == ExchangeFailure::None
                             ? std::string()
                             : std::string(cli::DescribeFailure(mismatch.failure));
        item["line"] = FormatConfigMismatch(mismatch);
        list.append(item);
    }
    return list;
}

} // namespace

// The file is written only after Identify succeeds, and the fault is taken again after saving, so
// a read failure is reported with the save's last exchange. The all-failed check also fires when
// nothing was read at all: with 0 reads and 0 failures, 0 == 0 raises.
py::dict Link::SaveConfiguration(const std::string& path) {
    bool identified = false;
    ExchangeFault failure;
    ConfigSaveResult result;
    Run([&](CKOVA_Interface& controller) {
        // The counts of the identity decide which lines the file holds.
        identified = controller.Identify();
        failure = FaultOf(controller);
        if (identified) {
            result = SaveConfigurationFile(path, controller);
            failure = FaultOf(controller);
        }
    });
    if (!identified) {
        RaiseExchangeError("config save: identify " + Target(), failure);
    }
    if (!result.saved) {
        RaiseError("FileError", "config save: " + result.error);
    }
    if (result.failedReads == result.reads) {
        Failed("config save: no value could be read", failure);
    }
    py::dict summary;
    summary["reads"] = result.reads;
    summary["failed_reads"] = result.failedReads;
    return summary;
}

// A file that cannot be opened raises FileError. Any failed write raises ExchangeError with a
// count such as '3 of 40 writes failed', and no summary is returned in that case.
py::dict Link::LoadConfiguration(const std::string& path) {
    ConfigLoadResult result;
    Run([&](CKOVA_Interface& controller) { result = LoadConfigurationFile(path, controller); });
    if (!result.opened) {
        RaiseError("FileError", "config load: " + result.error);
    }
    if (result.failedWrites > 0) {
        // The load goes on after a failed write, so no single reason stands for all of them.
        RaiseError("ExchangeError", "config load: " + std::to_string(result.failedWrites) + " of " +
                                        std::to_string(result.writes) + " writes failed");
    }
    py::dict summary;
    summary["writes"] = result.writes;
    summary["skipped_lines"] = result.skippedLines;
    return summary;
}

// Mismatches are returned rather than raised. The summary's writes holds the compared count, and
// only an unopened file raises.
py::dict Link::LoadAndVerifyConfiguration(const std::string& path) {
    ConfigCompareResult result;
    Run([&](CKOVA_Interface& controller) {
        result = LoadAndVerifyConfigurationFile(path, controller);
    });
    if (!result.opened) {
        RaiseError("FileError", "config load: " + result.error);
    }
    py::dict summary;
    summary["writes"] = result.compared;
    summary["mismatches"] = MismatchList(result);
    return summary;
}

// Applies the same FileError rule as load and returns the mismatch list without writing anything.
py::list Link::DiffConfiguration(const std::string& path) {
    ConfigCompareResult result;
    Run([&](CKOVA_Interface& controller) { result = DiffConfigurationFile(path, controller); });
    if (!result.opened) {
        RaiseError("FileError", "config diff: " + result.error);
    }
    return MismatchList(result);
}

} // namespace kestrova::python
