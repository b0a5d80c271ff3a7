// "Objects Selection Dialog": for each of the eight graphs the object, channel, scale and colour.
#pragma once

#include <QDialog>

#include <array>

class QComboBox;
class QGridLayout;
class QLineEdit;

namespace kestrova {
class CAppIni;
}

namespace kestrova::gui {

class CColourSwatch;

class CObjectsSelectionDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kGraphs = 8;

    // Shows the stored selection, limited to the tables and each object's channels.
    explicit CObjectsSelectionDlg(CAppIni& settings, QWidget* parent = nullptr);

    QComboBox& ObjectList(int graph) { return *m_rows[graph].object; }
    QLineEdit& ChannelEdit(int graph) { return *m_rows[graph].channel; }
    QComboBox& ScaleList(int graph) { return *m_rows[graph].scale; }
    // Stores a chosen colour at once; cancelling the dialog later does not undo it.
    void StoreColour(int graph, const QColor& colour);

public slots:
    // Stores object, channel (limited to the object's range) and scale of every graph.
    void accept() override;

private:
    struct GraphRow {
        QComboBox* object = nullptr;
        QLineEdit* channel = nullptr;
        QComboBox* scale = nullptr;
        CColourSwatch* swatch = nullptr;
    };

    void BuildRow(QGridLayout& grid, int graph);
    void ShowChannelRange(int graph);
    void ChooseColour(int graph);

    CAppIni& m_settings;
    std::array<GraphRow, kGraphs> m_rows;
};

} // namespace kestrova::gui
