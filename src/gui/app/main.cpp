#include "app/KestrovaApp.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    kestrova::gui::StartOptions options;
    QString error;
    if (!kestrova::gui::CKestrovaApp::ParseOptions(QApplication::arguments(), options, error)) {
        std::fprintf(stderr, "kestrova: %s\nusage: kestrova [--screenshots DIR]\n",
                     qPrintable(error));
        return 2;
    }
    kestrova::gui::CKestrovaApp app;
    return app.Run(options);
}
