// The offscreen platform's screen is 800 x 800, smaller than the main window; tests of where
// windows go get a desktop-sized one instead.
#pragma once

#include "TempDir.h"

namespace kestrova::test {

// While it lives (create it before the QApplication), an offscreen platform gets one screen of
// the given size at 96 dpi. Other platforms are left as they are.
class DesktopScreen {
public:
    explicit DesktopScreen(int width = 2560, int height = 1440);

private:
    TempDir m_dir;
};

} // namespace kestrova::test
