#include "monitor/ColourSwatch.h"

#include <QFontMetrics>
#include <QPainter>

namespace kestrova::gui {

CColourSwatch::CColourSwatch(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::NoFrame);
}

void CColourSwatch::SetColour(const QColor& colour) {
    m_colour = colour;
    update();
}

QSize CColourSwatch::sizeHint() const {
    const int height = fontMetrics().height() + 6;
    return QSize(height * 2, height);
}

void CColourSwatch::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    // The left and top pixel stay in the frame's shade, the rest is the colour.
    QPainter painter(this);
    painter.fillRect(rect(), palette().mid());
    painter.fillRect(rect().adjusted(1, 1, 0, 0), m_colour);
}

} // namespace kestrova::gui
