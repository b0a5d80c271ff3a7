// One line of text at the foot of a window: as much of the message as fits, the whole of it in
// the tooltip. It never widens its window, and keeps its height while empty so nothing jumps.
#pragma once

#include <QLabel>

namespace kestrova::gui {

class CStatusLine : public QLabel {
    Q_OBJECT
public:
    explicit CStatusLine(QWidget* parent = nullptr);

    void ShowMessage(const QString& message);
    QString Message() const { return m_message; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowFitting();

    QString m_message;
};

} // namespace kestrova::gui
