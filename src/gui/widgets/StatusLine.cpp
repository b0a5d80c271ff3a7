/*
 * Keeps the whole message and shows it elided in the middle to the current width, fitting it again
 * on every resize. An equal message changes nothing.
 */
#include "widgets/StatusLine.h"

#include <QResizeEvent>

namespace kestrova::gui {

CStatusLine::CStatusLine(QWidget* parent) : QLabel(parent) {
    // With the Ignored horizontal policy, layouts may make the label narrower than its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumHeight(fontMetrics().height());
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void CStatusLine::ShowMessage(const QString& message) {
    if (message == m_message) {
        return;
    }
    m_message = message;
    setToolTip(message);
    ShowFitting();
}

void CStatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    ShowFitting();
}

void CStatusLine::ShowFitting() {
    setText(fontMetrics().elidedText(m_message, Qt::ElideMiddle, contentsRect().width()));
}

} // namespace kestrova::gui
