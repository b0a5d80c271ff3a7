/*
 * Every 5 ms, from construction until the object goes, finds each visible top-level QMessageBox,
 * appends its text and icon to the public lists, and ends it with Ok.
 */
#include "support/MessageBoxCatcher.h"

#include <QApplication>

namespace kestrova::test {

MessageBoxCatcher::MessageBoxCatcher() {
    // Fires inside the message box's own event loop as well.
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxCatcher::Answer);
    m_timer.start();
}

void MessageBoxCatcher::Answer() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) {
            texts.append(box->text());
            icons.append(box->icon());
            box->done(QMessageBox::Ok);
        }
    }
}

} // namespace kestrova::test
