/*
 * Answers --help and --version before any window system is touched, then creates the QApplication
 * and sets the names the desktop uses. It parses the remaining options and hands them to
 * CKestrovaApp::Run, whose result becomes the exit code. Options that fail to parse print the
 * error and the usage to stderr and end with exit code 2.
 */
#include "app/KestrovaApp.h"

#include "KestrovaVersion.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: kestrova [--screenshots DIR [--demo-motion]] [--version]\n"
    "  --screenshots DIR  scan the ports named in the settings (scanPorts), write a picture of\n"
    "                     every page and window to DIR/NN-name.png and exit; only reads from\n"
    "                     the controllers it finds\n"
    "  --demo-motion      with --screenshots: power motor 1 of the first controller, download\n"
    "                     and run a script that ramps it between -1000 and +1000 RPM, and put\n"
    "                     it back at the end (the script stays in the controller). For a\n"
    "                     virtual controller only: it moves a motor without asking\n"
    "  --version          print the version and exit\n"
    "Settings: Kestrova.ini in $KESTROVA_HOME, at the top of a build tree, beside the program in "
    "a\n"
    "folder you own, or in $XDG_CONFIG_HOME/kestrova (~/.config/kestrova).\n";

// Before the window system is reached, so these answer even without a display.
bool HasOption(int argc, char** argv, const char* name, const char* shortName = nullptr) {
    // Any position from 1 on counts, so "--version" after other options still matches; argv[0] is
    // the program name and is skipped.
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
    // Help is checked first, so it wins when both --help and --version are given.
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
    // The options come from QApplication::arguments(), read after construction, once Qt has
    // removed the arguments it handles itself.
    if (!kestrova::gui::CKestrovaApp::ParseOptions(QApplication::arguments(), options, error)) {
        std::fprintf(stderr, "kestrova: %s\n%s", qPrintable(error), kUsage);
        return 2;
    }
    kestrova::gui::CKestrovaApp app;
    return app.Run(options);
}
