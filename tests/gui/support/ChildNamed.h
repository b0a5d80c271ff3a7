// A named child widget a test must find; a missing one ends the test program with its name.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace kestrova::test {

template <typename T>
T& ChildNamed(const QObject& parent, const QString& name) {
    T* child = parent.findChild<T*>(name);
    if (child == nullptr) {
        qFatal("no widget %s", qPrintable(name));
    }
    return *child;
}

} // namespace kestrova::test
