#include "config/ConfigRead.h"

#include "KOVA/KOVA_Interface.h"
#include "config/ValueText.h"

#include <algorithm>

namespace kestrova {

namespace {

bool IsRead(const ConfigItem& item, bool onlyRefreshed) {
    if (!item.IsBound()) {
        return false;
    }
    return !onlyRefreshed || item.refreshAfterWrite;
}

ReadOutcome ReadObject(CKOVA_Interface& controller, const ConfigReadStep& step) {
    ReadOutcome outcome;
    outcome.ok = step.isFloat ? controller.GetVal(outcome.real, step.object, step.subIndex)
                              : controller.GetVal(outcome.integer, step.object, step.subIndex);
    return outcome;
}

std::string NumberText(const ConfigItem& item, const ReadOutcome& outcome) {
    if (!outcome.ok) {
        return std::string(kNoValueText);
    }
    if (item.IsFloat()) {
        return FormatTrimmedFloat(outcome.real, item.decimals);
    }
    return FormatInteger(outcome.integer);
}

std::string OptionText(const ConfigItem& item, const ReadOutcome& outcome) {
    const int32_t value = outcome.ok ? outcome.integer : -1;
    switch (item.field) {
    case ItemField::MappingHigh:
        return OptionDisplay(*item.list, value < 0 ? -1 : (value >> 8) & 0xFF);
    case ItemField::MappingLow:
        return OptionDisplay(*item.list, value < 0 ? -1 : value & 0xFF);
    default:
        return OptionDisplay(*item.list, item.list->PositionOfValue(value));
    }
}

bool MaskBitSet(const ConfigItem& item, const ReadOutcome& outcome) {
    // An unreadable mask shows every channel enabled.
    const uint32_t mask = outcome.ok ? static_cast<uint32_t>(outcome.integer) : 0xFFFFFFFFu;
    const int bit = item.channel - 1;
    return bit >= 0 && bit < 32 && ((mask >> bit) & 1u) != 0;
}

ConfigReadSummary RunReads(ConfigTree& tree, const std::vector<ConfigReadStep>& steps,
                           CKOVA_Interface& controller, const ProgressCallback& progress,
                           int doneBefore, int total) {
    ConfigReadSummary summary;
    for (const ConfigReadStep& step : steps) {
        const ReadOutcome outcome = ReadObject(controller, step);
        for (ConfigItemId id : step.items) {
            ShowReadOutcome(tree.MutableItem(id), outcome);
        }
        ++summary.reads;
        summary.failed += outcome.ok ? 0 : 1;
        if (progress) {
            progress(doneBefore + summary.reads, total);
        }
    }
    return summary;
}

ConfigReadSummary ReadBothTrees(ConfigModel& model, CKOVA_Interface& controller, bool onlyRefreshed,
                                const ProgressCallback& progress) {
    const std::vector<ConfigReadStep> left = PlanTreeReads(model.Left(), onlyRefreshed);
    const std::vector<ConfigReadStep> right = PlanTreeReads(model.Right(), onlyRefreshed);
    const int total = static_cast<int>(left.size() + right.size());
    const ConfigReadSummary first = RunReads(model.Left(), left, controller, progress, 0, total);
    const ConfigReadSummary second =
        RunReads(model.Right(), right, controller, progress, first.reads, total);
    return {first.reads + second.reads, first.failed + second.failed};
}

} // namespace

std::vector<ConfigReadStep> PlanTreeReads(const ConfigTree& tree, bool onlyRefreshed) {
    std::vector<ConfigReadStep> steps;
    for (ConfigItemId id = 0; id < tree.Size(); ++id) {
        const ConfigItem& item = tree.Item(id);
        if (!IsRead(item, onlyRefreshed)) {
            continue;
        }
        auto same = std::find_if(steps.begin(), steps.end(), [&](const ConfigReadStep& step) {
            return step.object == item.object && step.subIndex == item.subIndex;
        });
        if (same == steps.end()) {
            steps.push_back({item.object, item.subIndex, item.IsFloat(), {}});
            same = steps.end() - 1;
        }
        same->items.push_back(id);
    }
    return steps;
}

void ShowReadOutcome(ConfigItem& item, const ReadOutcome& outcome) {
    switch (item.kind) {
    case ConfigItemKind::Number:
    case ConfigItemKind::ReadOnlyText:
        item.value = NumberText(item, outcome);
        break;
    case ConfigItemKind::Option:
        item.value = OptionText(item, outcome);
        break;
    case ConfigItemKind::CheckBox:
        item.checked = MaskBitSet(item, outcome);
        break;
    case ConfigItemKind::Group:
    case ConfigItemKind::CalibrationGroup:
        break;
    }
}

ConfigReadSummary BuildConfiguration(ConfigModel& model, CKOVA_Interface* controller,
                                     std::string_view modelName, const ProgressCallback& progress) {
    model.Clear();
    if (controller == nullptr) {
        return {};
    }
    model.LayOut(FactsOf(*controller, modelName));
    model.SetShown({controller->PortName(), controller->DeviceId()});
    return ReadBothTrees(model, *controller, false, progress);
}

ConfigReadSummary RefreshConfiguration(ConfigModel& model, CKOVA_Interface& controller,
                                       const ProgressCallback& progress) {
    return ReadBothTrees(model, controller, true, progress);
}

} // namespace kestrova
