// The list of the Controller List page: one row per motor channel with a check box and a state
// icon, six polled columns, a separator and four set-point cells edited in place.
#pragma once

#include "monitor/ControllerListRules.h"

#include <QIcon>
#include <QTableWidget>

#include <array>
#include <vector>

namespace kestrova::gui {

class CControllerChannelList : public QTableWidget {
    Q_OBJECT
public:
    explicit CControllerChannelList(QWidget* parent = nullptr);

    // A row with the name, every other cell empty and the no-answer icon.
    void AppendRow(const QString& name);
    void RemoveAllRows();

    bool IsTicked(int row) const;
    void SetTicked(int row, bool ticked);
    bool AnyTicked() const;

    QString CellText(int row, int column) const;
    // The name as the first column shows it at its present width.
    QString ShownName(int row) const;
    // Changes the cell only when its text differs, so an unchanged value never repaints.
    void ShowCellText(int row, int column, const QString& text);
    ChannelState State(int row) const;
    void ShowState(int row, ChannelState state);

    // A set-point still being typed counts: the editor hands its text to the cell first.
    void CommitPendingEdit();

    QSize sizeHint() const override;

signals:
    void TicksChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetUpColumns();
    int ValueColumnsWidth() const;
    void OnItemChanged(QTableWidgetItem* item);
    const QIcon& IconFor(ChannelState state) const;

    int m_narrowestName = 0;
    std::vector<ChannelState> m_states;
    // By ChannelState, drawn once.
    std::array<QIcon, 6> m_icons;
};

} // namespace kestrova::gui
