#include "config/ConfigModel.h"

#include "KOVA/KOVA_Interface.h"
#include "config/ValueText.h"

#include <algorithm>

namespace kestrova {

namespace {

int Room(int32_t count, int room) {
    return std::clamp<int>(count, 0, room);
}

std::string Numbered(std::string_view text, int number) {
    std::string result(text);
    const size_t mark = result.find("%d");
    if (mark != std::string::npos) {
        result.replace(mark, 2, std::to_string(number));
    }
    return result;
}

std::string ControllerTitle(const ControllerFacts& facts) {
    return facts.portName + " #" + std::to_string(facts.controllerNumber) + " - " + facts.modelName;
}

// Lays the rows of one tree out below its top-level item, depth first.
class TreeLayout {
public:
    TreeLayout(const ControllerFacts& facts, std::span<const ConfigItemRow> rows, ConfigTree& tree)
        : m_facts(facts), m_rows(rows), m_tree(tree) {}

    void Run() {
        ConfigItem top;
        top.text = ControllerTitle(m_facts);
        top.icon = 3;
        const ConfigItemId root = m_tree.Add(std::move(top));
        AddRows(0, m_rows.size(), root, 0);
    }

private:
    // The rows below `first` that are deeper than it: its children and theirs.
    size_t EndOfSubtree(size_t first) const {
        size_t end = first + 1;
        while (end < m_rows.size() && m_rows[end].depth > m_rows[first].depth) {
            ++end;
        }
        return end;
    }

    void AddRows(size_t first, size_t end, ConfigItemId parent, int number) {
        for (size_t row = first; row < end;) {
            const size_t subtreeEnd = EndOfSubtree(row);
            if (IsShown(m_rows[row].shownWhen)) {
                const int repeats = RepeatCount(m_rows[row].repeat);
                for (int n = 1; n <= repeats; ++n) {
                    const int rowNumber = m_rows[row].repeat == Repeat::Once ? number : n;
                    const ConfigItemId id = AddItem(m_rows[row], parent, rowNumber);
                    AddRows(row + 1, subtreeEnd, id, rowNumber);
                }
            }
            row = subtreeEnd;
        }
    }

    ConfigItemId AddItem(const ConfigItemRow& row, ConfigItemId parent, int number) {
        ConfigItem item;
        item.text = row.repeat == Repeat::Once ? std::string(row.text) : Numbered(row.text, number);
        item.kind = row.kind;
        item.icon = row.icon;
        item.parent = parent;
        item.object = row.object;
        item.subIndex = SubIndexOf(row.subIndex, number);
        item.field = row.field;
        item.channel = number;
        item.decimals = row.decimals;
        item.list = row.list;
        item.refreshAfterWrite = row.refreshAfterWrite;
        if (row.kind == ConfigItemKind::CalibrationGroup) {
            item.channelCode = row.calibrationFlag + number;
        }
        return m_tree.Add(std::move(item));
    }

    static int SubIndexOf(SubIndexFrom from, int number) {
        switch (from) {
        case SubIndexFrom::Zero:
            return 0;
        case SubIndexFrom::One:
            return 1;
        case SubIndexFrom::Two:
            return 2;
        case SubIndexFrom::Repetition:
            return number;
        }
        return 0;
    }

    bool IsShown(ShownWhen when) const {
        switch (when) {
        case ShownWhen::Always:
            return true;
        case ShownWhen::SeveralMotors:
            return m_facts.motors > 1;
        case ShownWhen::BrushlessMotor:
            return m_facts.motorType == 1;
        case ShownWhen::HasDigitalInputs:
            return m_facts.digitalInputs > 0;
        case ShownWhen::HasDigitalOutputs:
            return m_facts.digitalOutputs > 0;
        case ShownWhen::HasAnalogInputs:
            return m_facts.analogInputs > 0;
        case ShownWhen::HasPulseInputs:
            return m_facts.pulseInputs > 0;
        }
        return false;
    }

    int RepeatCount(Repeat repeat) const {
        switch (repeat) {
        case Repeat::Once:
            return 1;
        case Repeat::PerMotor:
            return m_facts.motors;
        case Repeat::PerUserValue:
            return kUserValueCount;
        case Repeat::PerDigitalInput:
            return m_facts.digitalInputs;
        case Repeat::PerDigitalOutput:
            return m_facts.digitalOutputs;
        case Repeat::PerAnalogInput:
            return m_facts.analogInputs;
        case Repeat::PerPulseInput:
            return m_facts.pulseInputs;
        }
        return 0;
    }

    const ControllerFacts& m_facts;
    std::span<const ConfigItemRow> m_rows;
    ConfigTree& m_tree;
};

// ORDER CalibrationValues: min, center, max, deadband.
struct CalibrationObjects {
    int linearity;
    int numbers[4];
};
constexpr CalibrationObjects kAnalogCalibration{223, {225, 226, 227, 228}};
constexpr CalibrationObjects kPulseCalibration{234, {236, 237, 238, 239}};

const CalibrationObjects& CalibrationObjectsOf(int channelCode) {
    return (channelCode & kPulseInputCalibrationFlag) != 0 ? kPulseCalibration : kAnalogCalibration;
}

} // namespace

ControllerFacts FactsOf(const CKOVA_Interface& controller, std::string_view modelName) {
    const ControllerIdentity& identity = controller.Identity();
    ControllerFacts facts;
    facts.portName = controller.PortName();
    facts.controllerNumber = controller.DeviceId();
    facts.modelName = std::string(modelName);
    facts.motorType = identity.motorType;
    facts.motors = identity.motors;
    facts.digitalInputs = identity.digitalInputs;
    facts.digitalOutputs = identity.digitalOutputs;
    facts.analogInputs = identity.analogInputs;
    facts.pulseInputs = identity.pulseInputs;
    return facts;
}

bool OffersMotorCopy(int32_t productId) {
    return productId % 10 > 1;
}

void ConfigModel::Clear() {
    m_left.Clear();
    m_right.Clear();
    m_shown.reset();
    m_facts = {};
}

void ConfigModel::LayOut(const ControllerFacts& facts) {
    m_left.Clear();
    m_right.Clear();
    m_facts = facts;
    m_facts.motors = Room(facts.motors, kMaxMotors);
    m_facts.digitalInputs = Room(facts.digitalInputs, kMaxDigitalInputs);
    m_facts.digitalOutputs = Room(facts.digitalOutputs, kMaxDigitalOutputs);
    m_facts.analogInputs = Room(facts.analogInputs, kMaxAnalogInputs);
    m_facts.pulseInputs = Room(facts.pulseInputs, kMaxPulseInputs);
    TreeLayout(m_facts, LeftTreeRows(), m_left).Run();
    TreeLayout(m_facts, RightTreeRows(), m_right).Run();
}

std::optional<CalibrationValues> ConfigModel::GetCalibrationValues(int channelCode) const {
    if (m_right.FindCalibrationGroup(channelCode) == kNoItem) {
        return std::nullopt;
    }
    const CalibrationObjects& objects = CalibrationObjectsOf(channelCode);
    const int channel = channelCode & 0xFF;
    const auto number = [&](int slot) {
        const ConfigItemId id = m_right.Find(objects.numbers[slot], channel);
        return id == kNoItem ? 0 : ParseDecimalInteger(m_right.Item(id).value);
    };
    CalibrationValues values;
    values.linearity = m_right.ChoicePosition(m_right.Find(objects.linearity, channel));
    values.inputMin = number(0);
    values.inputCenter = number(1);
    values.inputMax = number(2);
    values.deadband = number(3);
    return values;
}

bool ConfigModel::SetCalibrationValues(int channelCode, const CalibrationValues& values) {
    if (m_right.FindCalibrationGroup(channelCode) == kNoItem) {
        return false;
    }
    const CalibrationObjects& objects = CalibrationObjectsOf(channelCode);
    const int channel = channelCode & 0xFF;
    m_right.SetChoice(m_right.Find(objects.linearity, channel), values.linearity);
    const int32_t numbers[4] = {values.inputMin, values.inputCenter, values.inputMax,
                                values.deadband};
    for (int slot = 0; slot < 4; ++slot) {
        m_right.SetValueText(m_right.Find(objects.numbers[slot], channel),
                             FormatInteger(numbers[slot]));
    }
    return true;
}

bool ConfigModel::CopyMotor1ToMotor2() {
    // Every motor section has the same items, so motor 2 present means the whole section is.
    if (m_facts.motors < 2) {
        return false;
    }
    for (int object : MotorCopyOrder()) {
        const ConfigItemId from = m_left.Find(object, 1);
        const ConfigItemId to = m_left.Find(object, 2);
        if (from == kNoItem || to == kNoItem) {
            continue;
        }
        const ConfigItem& source = m_left.Item(from);
        if (source.kind == ConfigItemKind::Option) {
            m_left.SetChoice(to, m_left.ChoicePosition(from));
        } else {
            m_left.SetValueText(to, source.value);
        }
    }
    return true;
}

} // namespace kestrova
