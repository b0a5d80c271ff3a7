#include "app/ScreenshotTool.h"

#include "app/KestrovaDlg.h"
#include "app/TabDialog.h"
#include "monitor/RealTimePlotDlg.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <vector>

namespace kestrova::gui {
namespace {

void LetEventsRun(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

struct Shot {
    const char* name;
    // Makes the window ready and returns it; the window is grabbed as it then looks.
    std::function<QWidget*(CKestrovaDlg&)> prepare;
};

QWidget* ShowTab(CKestrovaDlg& mainWindow, int index) {
    mainWindow.Tabs().SelectTab(index);
    LetEventsRun(600);
    return &mainWindow;
}

std::vector<Shot> Shots() {
    return {
        {"controller-list", [](CKestrovaDlg& w) { return ShowTab(w, 0); }},
        {"motor-control", [](CKestrovaDlg& w) { return ShowTab(w, 1); }},
        {"io-monitoring", [](CKestrovaDlg& w) { return ShowTab(w, 2); }},
        {"configuration", [](CKestrovaDlg& w) { return ShowTab(w, 3); }},
        {"script", [](CKestrovaDlg& w) { return ShowTab(w, 4); }},
        {"real-time-plot",
         [](CKestrovaDlg& w) -> QWidget* {
             w.RealTimePlot().show();
             LetEventsRun(600);
             return &w.RealTimePlot();
         }},
    };
}

} // namespace

int RunScreenshots(CKestrovaDlg& mainWindow, const QString& directory) {
    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "kestrova: cannot create %s\n", qPrintable(directory));
        return 1;
    }
    mainWindow.show();
    mainWindow.ScanDevices();
    LetEventsRun(300);
    int number = 1;
    for (const Shot& shot : Shots()) {
        QWidget* window = shot.prepare(mainWindow);
        const QString file = QDir(directory).filePath(
            QStringLiteral("%1-%2.png").arg(number++, 2, 10, QLatin1Char('0')).arg(shot.name));
        if (window == nullptr || !window->grab().save(file)) {
            std::fprintf(stderr, "kestrova: cannot write %s\n", qPrintable(file));
            return 1;
        }
        QTextStream(stdout) << file << '\n';
    }
    return 0;
}

} // namespace kestrova::gui
