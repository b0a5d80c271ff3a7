#include "app/KestrovaApp.h"

#include "app/Artwork.h"
#include "app/KestrovaDlg.h"
#include "app/ScreenshotTool.h"
#include "app/TerminationSignals.h"

#include "platform/FtdiLatency.h"
#include "platform/MultimediaTimer.h"
#include "settings/SettingsLocation.h"

#include <QApplication>
#include <QDir>

#include <filesystem>

namespace kestrova::gui {

bool CKestrovaApp::ParseOptions(const QStringList& arguments, StartOptions& options,
                                QString& error) {
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--screenshots")) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("--screenshots needs a directory");
                return false;
            }
            options.screenshotDirectory = arguments[++i];
        } else if (argument == QLatin1String("--demo-motion")) {
            options.demoMotion = true;
        } else {
            error = QStringLiteral("unknown option: %1").arg(argument);
            return false;
        }
    }
    if (options.demoMotion && options.screenshotDirectory.isEmpty()) {
        error = QStringLiteral("--demo-motion only goes with --screenshots");
        return false;
    }
    return true;
}

void CKestrovaApp::EnterProgramHome() {
    // The default file names of the pages ("example.scr", "OB_DCX.bin") are relative, and belong
    // beside the settings: the program's own directory, or the per-user one when that is not
    // writable.
    const std::filesystem::path home = SettingsFilePath(CurrentSettingsEnvironment()).parent_path();
    std::error_code ignored;
    std::filesystem::create_directories(home, ignored);
    QDir::setCurrent(QString::fromStdString(home.string()));
}

int CKestrovaApp::Run(const StartOptions& options) {
    CMultimediaTimer timer;
    const QString startDirectory = QDir::currentPath();
    EnterProgramHome();
    // Short answers from FTDI ports come at once instead of after the driver's 16 ms.
    SetFtdiLatencyTimers();
    timer.Start();
    // Every window of the program, the plot and the dialogs too, carries the program's icon.
    QApplication::setWindowIcon(Artwork::WindowIcon());
    int result = 0;
    {
        CKestrovaDlg mainWindow;
        if (options.screenshotDirectory.isEmpty()) {
            // Logging out, `kill` or Ctrl-C in a terminal: the settings are still written.
            CTerminationSignals termination(
                [&mainWindow](int) { CloseWhenDialogsAllow(mainWindow); });
            mainWindow.exec();
        } else {
            // A relative DIR means where the command was typed.
            const QString target =
                QDir(startDirectory).absoluteFilePath(options.screenshotDirectory);
            result = RunScreenshots(mainWindow, target, {options.demoMotion});
        }
    }
    timer.Stop();
    return result;
}

} // namespace kestrova::gui
