#include "config/ConfigTree.h"

#include "config/ValueText.h"

namespace kestrova {

std::string OptionDisplay(const OptionList& list, int position) {
    if (position < 0) {
        return std::string(kNoValueText);
    }
    return std::string(list.TextOfPosition(position).value_or(""));
}

std::string ConfigTree::DisplayText(ConfigItemId id) const {
    const ConfigItem& item = Item(id);
    if (item.kind == ConfigItemKind::ReadOnlyText) {
        return item.text + ": " + item.value;
    }
    return item.text;
}

bool ConfigTree::IsKind(ConfigItemId id, ConfigItemKind kind) const {
    return id >= 0 && id < Size() && Item(id).kind == kind;
}

bool ConfigTree::SetValueText(ConfigItemId id, std::string_view text) {
    if (!IsKind(id, ConfigItemKind::Number)) {
        return false;
    }
    MutableItem(id).value = std::string(text);
    return true;
}

bool ConfigTree::SetChoice(ConfigItemId id, int position) {
    if (!IsKind(id, ConfigItemKind::Option)) {
        return false;
    }
    ConfigItem& item = MutableItem(id);
    item.value = OptionDisplay(*item.list, position);
    return true;
}

bool ConfigTree::SetChecked(ConfigItemId id, bool checked) {
    if (!IsKind(id, ConfigItemKind::CheckBox)) {
        return false;
    }
    MutableItem(id).checked = checked;
    return true;
}

int ConfigTree::ChoicePosition(ConfigItemId id) const {
    if (!IsKind(id, ConfigItemKind::Option)) {
        return -1;
    }
    const ConfigItem& item = Item(id);
    return item.list->PositionOfText(item.value);
}

ConfigItemId ConfigTree::Find(int object, int subIndex, ItemField field, int channel) const {
    for (ConfigItemId id = 0; id < Size(); ++id) {
        const ConfigItem& item = Item(id);
        if (item.object == object && item.subIndex == subIndex && item.field == field &&
            (field != ItemField::MaskBit || item.channel == channel)) {
            return id;
        }
    }
    return kNoItem;
}

ConfigItemId ConfigTree::FindCalibrationGroup(int channelCode) const {
    for (ConfigItemId id = 0; id < Size(); ++id) {
        const ConfigItem& item = Item(id);
        if (item.kind == ConfigItemKind::CalibrationGroup && item.channelCode == channelCode) {
            return id;
        }
    }
    return kNoItem;
}

ConfigItemId ConfigTree::Add(ConfigItem item) {
    const ConfigItemId id = Size();
    if (item.parent != kNoItem) {
        MutableItem(item.parent).children.push_back(id);
    }
    m_items.push_back(std::move(item));
    return id;
}

} // namespace kestrova
