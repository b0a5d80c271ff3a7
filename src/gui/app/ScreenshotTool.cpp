#include "app/ScreenshotTool.h"

#include "app/KestrovaDlg.h"
#include "app/TabDialog.h"
#include "firmware/UpdateDlg.h"
#include "monitor/RealTimePlotDlg.h"
#include "ui/pages/ScriptCodeEditor.h"
#include "ui/pages/ScriptEditorTab.h"

#include "settings/AppIni.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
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

constexpr const char* kDemoScript = "// Ramp motor 1 up and down\n"
                                    "speed = 0;\n"
                                    "step = 50;\n"
                                    "loop:\n"
                                    "    speed += step;\n"
                                    "    if (speed >= 1000 || speed <= -1000) step = -step;\n"
                                    "    setv(_vc, 1, speed);\n"
                                    "    sleep(100);\n"
                                    "    goto loop;\n";

// The script page after a build of a demo script, and with a controller its download, start and
// variables. The script and its outputs live in a temporary directory; the stored path is put
// back afterwards.
QWidget* ShowScriptAfterBuild(CKestrovaDlg& mainWindow) {
    CScriptEditorTab& page = mainWindow.ScriptPage();
    const std::string storedPath = mainWindow.Settings().scriptFile;
    static QTemporaryDir directory;
    page.SetDialogs({[](QWidget*) { return false; }, [](QWidget*, const QString&) {},
                     [](QWidget*, const QString&) { return QString(); }});
    page.PathBox().setText(directory.filePath(QStringLiteral("demo.scr")));
    page.Editor().setPlainText(QString::fromUtf8(kDemoScript));
    page.BuildScript();
    if (mainWindow.CurrentController() != nullptr) {
        page.DownloadScript();
        page.RunStopScript();
    }
    mainWindow.Settings().scriptFile = storedPath;
    ShowTab(mainWindow, 4);
    return &mainWindow;
}

// The plot window after two seconds of sampling; graphs are chosen for the picture when none is.
QWidget* ShowPlotWithTraces(CKestrovaDlg& mainWindow) {
    CAppIni& settings = mainWindow.Settings();
    const auto storedVariables = settings.graphVariable;
    const auto storedChannels = settings.graphChannel;
    const bool noneChosen = std::all_of(storedVariables.begin(), storedVariables.end(),
                                        [](int row) { return row == 0; });
    CRealTimePlotDlg& plot = mainWindow.RealTimePlot();
    if (noneChosen) {
        settings.graphVariable = {12, 11, 1, 20, 0, 0, 0, 0}; // velocity, current, battery, AI
        settings.graphChannel = {1, 1, 0, 1, 1, 1, 1, 1};
        plot.ApplyGraphSettings();
    }
    plot.show();
    LetEventsRun(2000);
    if (noneChosen) {
        settings.graphVariable = storedVariables;
        settings.graphChannel = storedChannels;
    }
    return &plot;
}

std::vector<Shot> Shots() {
    // One wizard for its four pages; it goes when the shots do.
    auto wizard = std::make_shared<std::unique_ptr<CUpdateDlg>>();
    auto wizardStep = [wizard](CKestrovaDlg& w, int step) -> QWidget* {
        if (!*wizard) {
            *wizard = std::make_unique<CUpdateDlg>(w);
            (*wizard)->show();
        }
        (*wizard)->ShowStep(step);
        LetEventsRun(300);
        return wizard->get();
    };
    return {
        {"controller-list", [](CKestrovaDlg& w) { return ShowTab(w, 0); }},
        {"motor-control", [](CKestrovaDlg& w) { return ShowTab(w, 1); }},
        {"io-monitoring", [](CKestrovaDlg& w) { return ShowTab(w, 2); }},
        {"configuration", [](CKestrovaDlg& w) { return ShowTab(w, 3); }},
        {"script", [](CKestrovaDlg& w) { return ShowTab(w, 4); }},
        {"script-after-build", ShowScriptAfterBuild},
        {"real-time-plot", ShowPlotWithTraces},
        {"firmware-target", [wizardStep](CKestrovaDlg& w) { return wizardStep(w, 1); }},
        {"firmware-file", [wizardStep](CKestrovaDlg& w) { return wizardStep(w, 2); }},
        {"firmware-port", [wizardStep](CKestrovaDlg& w) { return wizardStep(w, 3); }},
        {"firmware-download", [wizardStep](CKestrovaDlg& w) { return wizardStep(w, 4); }},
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
