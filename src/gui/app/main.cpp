#include "app/KestrovaApp.h"

#include "KestrovaVersion.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: kestrova [--screenshots DIR] [--version]\n"
    "  --screenshots DIR  scan, then write a picture of every page and window to DIR/NN-name.png\n"
    "                     and exit\n"
    "  --version          print the version and exit\n"
    "Settings: Kestrova.ini beside the program, in ~/.config/kestrova, or in $KESTROVA_HOME.\n";

// Before the window system is reached, so these answer even without a display.
bool HasOption(int argc, char** argv, const char* name, const char* shortName = nullptr) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0 ||
            (shortName != nullptr && std::strcmp(argv[i], shortName) == 0)) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (HasOption(argc, argv, "--help", "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (HasOption(argc, argv, "--version")) {
        std::printf("kestrova %s\n", kestrova::kVersion);
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationVersion(QString::fromLatin1(kestrova::kVersion));
    // Lets a Wayland desktop match the window to its desktop entry (and so to its icon).
    QApplication::setDesktopFileName(QString::fromLatin1(kestrova::kDesktopId));
    kestrova::gui::StartOptions options;
    QString error;
    if (!kestrova::gui::CKestrovaApp::ParseOptions(QApplication::arguments(), options, error)) {
        std::fprintf(stderr, "kestrova: %s\n%s", qPrintable(error), kUsage);
        return 2;
    }
    kestrova::gui::CKestrovaApp app;
    return app.Run(options);
}
