// One property tree of the configuration page: its items in display order, their values as the
// page shows them, and the edits a view pushes back.
#pragma once

#include "config/ConfigItemTable.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

using ConfigItemId = int;
inline constexpr ConfigItemId kNoItem = -1;

struct ConfigItem {
    std::string text; // the label, with its "%d" already filled in
    ConfigItemKind kind = ConfigItemKind::Group;
    int icon = kNoIcon;
    ConfigItemId parent = kNoItem;
    std::vector<ConfigItemId> children;

    // Bound items only (object 0 for groups).
    int object = 0;
    int subIndex = 0;
    ItemField field = ItemField::Whole;
    int channel = 0;                  // the motor or channel number; the mask bit is channel - 1
    int decimals = kIntegerFormat;    // number and read-only items
    const OptionList* list = nullptr; // option items
    bool refreshAfterWrite = false;
    int channelCode = 0; // calibration groups

    // Number and read-only items: the value text. Option items: the shown choice, "---" or empty.
    std::string value;
    bool checked = false; // check boxes

    bool IsFloat() const { return decimals != kIntegerFormat; }
    bool IsBound() const { return object != 0; }
};

class ConfigTree {
public:
    bool Empty() const { return m_items.empty(); }
    // The top-level item naming the controller; kNoItem while the tree is empty.
    ConfigItemId Root() const { return m_items.empty() ? kNoItem : 0; }
    int Size() const { return static_cast<int>(m_items.size()); }
    // In display order: an item comes before its children, children in order.
    std::span<const ConfigItem> Items() const { return m_items; }
    const ConfigItem& Item(ConfigItemId id) const { return m_items.at(static_cast<size_t>(id)); }

    // What a view shows in one line: the label, and for read-only items ": " and the value.
    std::string DisplayText(ConfigItemId id) const;

    // Edits. Each returns false, changing nothing, for an unknown id or an item of another kind.
    bool SetValueText(ConfigItemId id, std::string_view text); // number items
    bool SetChoice(ConfigItemId id, int position);             // option items
    bool SetChecked(ConfigItemId id, bool checked);            // check boxes
    // -1 when the shown text is none of the choices (or the item is not an option).
    int ChoicePosition(ConfigItemId id) const;

    // The item bound to this part of an object, or kNoItem. Mask bits are found by channel.
    ConfigItemId Find(int object, int subIndex, ItemField field = ItemField::Whole,
                      int channel = 0) const;
    // The calibration group with this channel code, or kNoItem.
    ConfigItemId FindCalibrationGroup(int channelCode) const;

    void Clear() { m_items.clear(); }
    ConfigItemId Add(ConfigItem item);
    // For reads and refreshes: the item's value as the display rules give it.
    ConfigItem& MutableItem(ConfigItemId id) { return m_items.at(static_cast<size_t>(id)); }

private:
    bool IsKind(ConfigItemId id, ConfigItemKind kind) const;

    std::vector<ConfigItem> m_items;
};

// How an option item shows a position: the choice, "---" for a negative position, empty beyond
// the list.
std::string OptionDisplay(const OptionList& list, int position);

} // namespace kestrova
