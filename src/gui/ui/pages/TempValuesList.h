// The list of the controller's 32 temporary values: a check box per row, the value last read and
// an editable value to write.
#pragma once

#include <QTableWidget>

namespace kestrova::gui {

class CTempValuesList : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 32;
    enum Column { NameColumn = 0, ReadColumn = 1, WriteColumn = 2 };

    explicit CTempValuesList(QWidget* parent = nullptr);

    // Rows are counted from 1, as the values' sub-indexes are.
    bool IsTicked(int row) const;
    void SetTicked(int row, bool ticked);
    QString WriteText(int row) const;
    void SetWriteText(int row, const QString& text);
    QString ReadText(int row) const;
    // Changes the "Read" cell only when its text differs, so an unchanged value never repaints.
    void ShowReadValue(int row, const QString& text);

    QSize sizeHint() const override;
};

} // namespace kestrova::gui
