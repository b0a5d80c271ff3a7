#include "config/ConfigWrite.h"

#include "KOVA/KOVA_Interface.h"
#include "config/ValueText.h"

#include <algorithm>
#include <optional>

namespace kestrova {

namespace {

using OptionalStep = std::optional<ConfigWriteStep>;

ConfigWriteStep IntegerStep(const ConfigItem& item, int32_t value) {
    return {item.object, item.subIndex, false, value, 0.0f};
}

OptionalStep NumberStep(const ConfigItem& item) {
    if (item.IsFloat()) {
        const std::optional<float> value = FloatOfEditedText(item.value);
        if (!value) {
            return std::nullopt;
        }
        return ConfigWriteStep{item.object, item.subIndex, true, 0, *value};
    }
    const std::optional<int32_t> value = IntegerOfEditedText(item.value);
    if (!value) {
        return std::nullopt;
    }
    return IntegerStep(item, *value);
}

OptionalStep WholeOptionStep(const ConfigTree& tree, ConfigItemId id) {
    const ConfigItem& item = tree.Item(id);
    const int position = tree.ChoicePosition(id);
    // The bit-rate lists always send a rate (their default for no choice); the others send
    // nothing rather than an invalid -1.
    if (!item.list->HasValueTable() && position < 0) {
        return std::nullopt;
    }
    return IntegerStep(item, item.list->ValueOfPosition(position));
}

OptionalStep MappingStep(const ConfigTree& tree, const ConfigItem& item) {
    const int motor =
        tree.ChoicePosition(tree.Find(item.object, item.subIndex, ItemField::MappingHigh));
    const int function =
        tree.ChoicePosition(tree.Find(item.object, item.subIndex, ItemField::MappingLow));
    if (motor < 0 || function < 0) {
        return std::nullopt;
    }
    return IntegerStep(item, motor * 256 + function);
}

OptionalStep StepOf(const ConfigTree& tree, ConfigItemId id) {
    const ConfigItem& item = tree.Item(id);
    switch (item.kind) {
    case ConfigItemKind::Number:
        return NumberStep(item);
    case ConfigItemKind::Option:
        if (item.field == ItemField::Whole) {
            return WholeOptionStep(tree, id);
        }
        return MappingStep(tree, item);
    default:
        return std::nullopt;
    }
}

void Append(std::vector<ConfigWriteStep>& steps, const OptionalStep& step) {
    if (step) {
        steps.push_back(*step);
    }
}

void PlanLeftTree(const ConfigModel& model, std::vector<ConfigWriteStep>& steps) {
    const ConfigTree& tree = model.Left();
    for (ConfigItemId id = 0; id < tree.Size(); ++id) {
        if (tree.Item(id).channel == 0) {
            Append(steps, StepOf(tree, id));
        }
    }
    for (int motor = 1; motor <= model.Facts().motors; ++motor) {
        for (int object : MotorWriteOrder()) {
            const ConfigItemId id = tree.Find(object, motor);
            if (id != kNoItem) {
                Append(steps, StepOf(tree, id));
            }
        }
    }
}

int32_t MaskValue(const ConfigTree& tree, int object) {
    uint32_t mask = 0;
    for (const ConfigItem& item : tree.Items()) {
        if (item.object == object && item.field == ItemField::MaskBit && item.checked &&
            item.channel >= 1 && item.channel <= 32) {
            mask |= 1u << (item.channel - 1);
        }
    }
    return static_cast<int32_t>(mask);
}

void PlanRightTree(const ConfigTree& tree, std::vector<ConfigWriteStep>& steps) {
    std::vector<std::pair<int, int>> planned;
    for (ConfigItemId id = 0; id < tree.Size(); ++id) {
        const ConfigItem& item = tree.Item(id);
        if (!item.IsBound() || item.field == ItemField::MaskBit) {
            continue;
        }
        // The two items of a mapping object make one write.
        const std::pair<int, int> address{item.object, item.subIndex};
        if (std::find(planned.begin(), planned.end(), address) != planned.end()) {
            continue;
        }
        planned.push_back(address);
        Append(steps, StepOf(tree, id));
    }
    for (int object : MaskWriteOrder()) {
        steps.push_back({object, 0, false, MaskValue(tree, object), 0.0f});
    }
}

bool RunWrite(CKOVA_Interface& controller, ConfigWriteStep step) {
    if (step.isFloat) {
        return controller.SetVal(step.real, step.object, step.subIndex);
    }
    return controller.SetVal(step.integer, step.object, step.subIndex);
}

} // namespace

std::vector<ConfigWriteStep> PlanConfigurationWrite(const ConfigModel& model) {
    std::vector<ConfigWriteStep> steps;
    PlanLeftTree(model, steps);
    PlanRightTree(model.Right(), steps);
    return steps;
}

bool IsShownController(const ConfigModel& model, const CKOVA_Interface& controller) {
    const std::optional<ShownController>& shown = model.Shown();
    return shown && shown->portName == controller.PortName() &&
           shown->deviceId == controller.DeviceId();
}

ConfigWriteResult WriteConfiguration(ConfigModel& model, CKOVA_Interface* controller,
                                     const ProgressCallback& progress) {
    ConfigWriteResult result;
    if (controller == nullptr) {
        return result;
    }
    if (!IsShownController(model, *controller)) {
        result.status = ConfigWriteStatus::OtherController;
        return result;
    }
    result.status = ConfigWriteStatus::Written;
    const std::vector<ConfigWriteStep> steps = PlanConfigurationWrite(model);
    const int refreshReads = static_cast<int>(PlanTreeReads(model.Left(), true).size() +
                                              PlanTreeReads(model.Right(), true).size());
    const int total = static_cast<int>(steps.size()) + refreshReads;
    for (const ConfigWriteStep& step : steps) {
        result.failedWrites += RunWrite(*controller, step) ? 0 : 1;
        ++result.writes;
        if (progress) {
            progress(result.writes, total);
        }
    }
    const int written = result.writes;
    result.refresh = RefreshConfiguration(model, *controller, [&](int done, int) {
        if (progress) {
            progress(written + done, total);
        }
    });
    return result;
}

} // namespace kestrova
