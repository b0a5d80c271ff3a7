// Shared set-up of the GUI test programs: each runs with its settings in a fresh directory.
#pragma once

#include "TempDir.h"

#include <QByteArray>
#include <QtGlobal>

namespace kestrova::test {

// Points KESTROVA_HOME at a fresh directory for as long as it lives.
class IsolatedSettings {
public:
    IsolatedSettings() {
        qputenv("KESTROVA_HOME", QByteArray::fromStdString(m_dir.Path().string()));
    }
    ~IsolatedSettings() { qunsetenv("KESTROVA_HOME"); }
    const TempDir& Dir() const { return m_dir; }

private:
    TempDir m_dir;
};

} // namespace kestrova::test
