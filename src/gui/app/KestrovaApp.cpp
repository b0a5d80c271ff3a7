#include "app/KestrovaApp.h"

#include "app/KestrovaDlg.h"
#include "app/ScreenshotTool.h"

#include "platform/FtdiLatency.h"
#include "platform/MultimediaTimer.h"

#include <QCoreApplication>
#include <QDir>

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
        } else {
            error = QStringLiteral("unknown option: %1").arg(argument);
            return false;
        }
    }
    return true;
}

int CKestrovaApp::Run(const StartOptions& options) {
    CMultimediaTimer timer;
    // Relative file names (settings, help page, default files) are the program's own.
    const QString workingDirectory = QDir::currentPath();
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    // Short answers from FTDI ports come at once instead of after the driver's 16 ms.
    SetFtdiLatencyTimers();
    timer.Start();
    int result = 0;
    {
        CKestrovaDlg mainWindow;
        if (options.screenshotDirectory.isEmpty()) {
            result = mainWindow.exec();
            result = 0;
        } else {
            const QString target =
                QDir(workingDirectory).absoluteFilePath(options.screenshotDirectory);
            result = RunScreenshots(mainWindow, target);
        }
    }
    timer.Stop();
    return result;
}

} // namespace kestrova::gui
