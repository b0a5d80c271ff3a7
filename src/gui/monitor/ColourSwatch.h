// A graph's colour in the selection dialog: its frame filled with the colour, no outline.
#pragma once

#include <QColor>
#include <QFrame>

namespace kestrova::gui {

class CColourSwatch : public QFrame {
    Q_OBJECT
public:
    explicit CColourSwatch(QWidget* parent = nullptr);

    void SetColour(const QColor& colour);
    QColor Colour() const { return m_colour; }
    QSize sizeHint() const override;
    // As large as the hint: a squeezed dialog must not shrink the colour away.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};

} // namespace kestrova::gui
