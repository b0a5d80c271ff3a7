/*
 * Only when the platform is exactly "offscreen" does this write a one-screen JSON description of
 * the given size at 96 dpi into its own temporary directory. It then points QT_QPA_PLATFORM at
 * that file, so that a QApplication created afterwards uses that screen.
 */
#include "support/DesktopScreen.h"

#include <QByteArray>
#include <QtGlobal>

#include <string>

namespace kestrova::test {

DesktopScreen::DesktopScreen(int width, int height) {
    // The comparison is exact, so an offscreen setting that already carries options is left as it
    // is.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        return;
    }
    // m_dir lives as long as this object, so the file is still there when the platform reads it.
    const auto config = m_dir / "screens.json";
    TempDir::WriteFile(config, "{\"screens\": [{\"name\": \"desktop\", \"x\": 0, \"y\": 0, "
                               "\"width\": " +
                                   std::to_string(width) +
                                   ", \"height\": " + std::to_string(height) +
                                   ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.string().c_str());
}

} // namespace kestrova::test
