// Answers the message boxes a window raises while a test drives it, and remembers them.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace kestrova::test {

class MessageBoxCatcher : public QObject {
public:
    MessageBoxCatcher();

    QStringList texts;
    QList<QMessageBox::Icon> icons;

private:
    void Answer();

    QTimer m_timer;
};

} // namespace kestrova::test
