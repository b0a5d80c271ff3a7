// One of the configuration page's property trees: shows a tree of the configuration model and
// hands every edit back to it, so the model always holds what the tree shows.
#pragma once

#include "widgets/TreeOptionsCtrl.h"

#include "config/ConfigTree.h"

#include <span>
#include <vector>

namespace kestrova::gui {

class CTreeOptionsCtrlEx : public CTreeOptionsCtrl {
    Q_OBJECT
public:
    // rows: the table the tree is laid out from, so the tree has room for every item it can hold.
    CTreeOptionsCtrlEx(ConfigTree& tree, std::span<const ConfigItemRow> rows,
                       QWidget* parent = nullptr);

    // Replaces every item with the model's, the top-level item opened one level.
    void Rebuild();
    // Shows the model's current values in the items that exist.
    void ShowValues();

    QTreeWidgetItem* ItemOf(ConfigItemId id) const;
    ConfigItemId IdOf(const QTreeWidgetItem* item) const;

signals:
    // The button of a "Calibration" group, with the group's channel code.
    void CalibrationRequested(int channelCode);

private:
    void ReserveRoomFor(std::span<const ConfigItemRow> rows);
    QTreeWidgetItem* InsertItem(ConfigItemId id, QTreeWidgetItem* parent);
    void ShowValue(ConfigItemId id);
    void OnValueEdited(QTreeWidgetItem* item);

    static constexpr int kIdRole = kFirstFreeRole;

    ConfigTree& m_tree;
    std::vector<QTreeWidgetItem*> m_items; // by ConfigItemId
    std::vector<QIcon> m_icons;            // the icon strip, by position
};

} // namespace kestrova::gui
