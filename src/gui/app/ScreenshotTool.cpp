#include "app/ScreenshotTool.h"

#include "app/CommPortCfgDlg.h"
#include "app/DemoMotion.h"
#include "app/KestrovaDlg.h"
#include "app/ScanProgressDlg.h"
#include "app/TabDialog.h"
#include "config/CalibrationDialog.h"
#include "config/ConfigurationTab.h"
#include "config/TreeOptionsCtrlEx.h"
#include "firmware/UpdateDlg.h"
#include "firmware/UpdateFileDlg.h"
#include "monitor/ObjectsSelectionDlg.h"
#include "monitor/RealTimePlotDlg.h"
#include "ui/pages/ControllerChannelList.h"
#include "ui/pages/MotorControllerListTab.h"
#include "ui/pages/ScriptCodeEditor.h"
#include "ui/pages/ScriptEditorTab.h"

#include "KOVA/KOVA_Interface.h"
#include "firmware/FirmwareInfo.h"
#include "objects/ObjectDictionary.h"
#include "settings/AppIni.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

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
    // Or a picture taken earlier; used when set.
    QPixmap taken = {};
};

QWidget* ShowTab(CKestrovaDlg& mainWindow, int index) {
    mainWindow.Tabs().SelectTab(index);
    LetEventsRun(600);
    return &mainWindow;
}

// Every channel ticked and polled, as a user watching them all would have it.
QWidget* ShowControllerList(CKestrovaDlg& mainWindow) {
    CMotorControllerListTab& page = mainWindow.ControllerListPage();
    for (int row = 0; row < page.RowCount(); ++row) {
        page.List().SetTicked(row, true);
    }
    page.SetAutoUpdate(true);
    return ShowTab(mainWindow, 0);
}

// The demo script in the script page, kept in a temporary directory with its image and listing;
// the page asks nothing.
void PutDemoScript(CScriptEditorTab& page) {
    static QTemporaryDir directory;
    page.SetDialogs({[](QWidget*) { return false; }, [](QWidget*, const QString&) {},
                     [](QWidget*, const QString&) { return QString(); }});
    page.PathBox().setText(directory.filePath(QStringLiteral("demo.scr")));
    page.Editor().setPlainText(QString::fromUtf8(kDemoScript));
}

// Before the first picture: graphs chosen for the plot when none is (they stay chosen for the
// selection dialog's picture; the settings file is not written) and the plot sampling from now
// on, so its picture holds a few seconds. With demo motion the demo script is built, downloaded
// and started, so every page shows a moving motor.
void PrepareShots(CKestrovaDlg& mainWindow, const ScreenshotOptions& options, CDemoMotion& motion) {
    CAppIni& settings = mainWindow.Settings();
    const bool noneChosen =
        std::all_of(settings.graphVariable.begin(), settings.graphVariable.end(),
                    [](int row) { return row == 0; });
    CRealTimePlotDlg& plot = mainWindow.RealTimePlot();
    if (noneChosen) {
        settings.graphVariable = {12, 11, 1, 20, 0, 0, 0, 0}; // velocity, current, battery, AI
        settings.graphChannel = {1, 1, 0, 1, 1, 1, 1, 1};
        plot.ApplyGraphSettings();
    }
    plot.show();
    CKOVA_Interface* controller = mainWindow.CurrentController();
    if (options.demoMotion && controller != nullptr) {
        CScriptEditorTab& page = mainWindow.ScriptPage();
        PutDemoScript(page);
        page.BuildScript();
        motion.Start(*controller, page);
    }
}

// The script page after a build of the demo script; with demo motion, the variables of the
// script running since the first picture.
QWidget* ShowScriptAfterBuild(CKestrovaDlg& mainWindow, const CDemoMotion& motion) {
    CScriptEditorTab& page = mainWindow.ScriptPage();
    PutDemoScript(page);
    page.BuildScript();
    if (motion.IsRunning()) {
        page.FillVariableList();
    }
    ShowTab(mainWindow, 4);
    return &mainWindow;
}

// The plot window, sampling since the first picture, in front.
QWidget* ShowPlotWithTraces(CKestrovaDlg& mainWindow) {
    CRealTimePlotDlg& plot = mainWindow.RealTimePlot();
    plot.show();
    plot.raise();
    LetEventsRun(1000);
    return &plot;
}

// Opens each group along a path of labels below the tree's top-level item.
void OpenInterestingGroups(CTreeOptionsCtrl& tree, const QStringList& path) {
    QTreeWidgetItem* item = tree.topLevelItem(0);
    for (const QString& text : path) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; item != nullptr && i < item->childCount() && next == nullptr; ++i) {
            if (item->child(i)->text(CTreeOptionsCtrl::kLabelColumn) == text) {
                next = item->child(i);
            }
        }
        item = next;
        if (item != nullptr) {
            item->setExpanded(true);
        }
    }
}

// The configuration page as read when the controller became current, with the groups a reader
// looks for first opened: communication, motor 1's characteristics, the first analog input.
QWidget* ShowConfigurationLoaded(CKestrovaDlg& mainWindow) {
    CConfigurationTab& page = mainWindow.ConfigurationPage();
    mainWindow.Tabs().SelectTab(3);
    OpenInterestingGroups(page.LeftTree(), {QStringLiteral("Serial, CAN Communication")});
    OpenInterestingGroups(page.LeftTree(),
                          {QStringLiteral("Motor 1"), QStringLiteral("Motor Characteristics")});
    OpenInterestingGroups(page.RightTree(), {QStringLiteral("Analog Inputs"),
                                             QStringLiteral("Analog Input Channel 1"),
                                             QStringLiteral("Calibration")});
    OpenInterestingGroups(page.RightTree(), {QStringLiteral("Analog Inputs"),
                                             QStringLiteral("Analog Input Channel 1"),
                                             QStringLiteral("Input Channel Mapping")});
    LetEventsRun(300);
    return &mainWindow;
}

// A dialog of its own for one picture; it goes when the shots do.
template <typename Dialog>
std::function<QWidget*(CKestrovaDlg&)>
ShowDialog(std::function<std::unique_ptr<Dialog>(CKestrovaDlg&)> make) {
    auto dialog = std::make_shared<std::unique_ptr<Dialog>>();
    return [dialog, make](CKestrovaDlg& w) -> QWidget* {
        *dialog = make(w);
        (*dialog)->show();
        LetEventsRun(200);
        return dialog->get();
    };
}

// The scan's progress window as it looks while a port is asked for controllers. The picture is
// taken from inside the scan, the first time the window names a device id.
class ScanProgressCatcher {
public:
    ScanProgressCatcher() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }
    const QPixmap& Picture() const { return m_picture; }

private:
    void Look() {
        auto* progress = qobject_cast<CScanProgressDlg*>(QApplication::activeModalWidget());
        if (progress != nullptr &&
            progress->StepText().contains(QStringLiteral("baud, device ID"))) {
            m_picture = progress->grab();
            m_timer.stop();
        }
    }

    QTimer m_timer;
    QPixmap m_picture;
};

// A small image whose information block names the current controller's model, so the wizard's
// pages show what a user with a matching image would see.
QString WriteDemoImage(CKestrovaDlg& mainWindow) {
    static QTemporaryDir directory;
    const CKOVA_Interface* controller = mainWindow.CurrentController();
    const int productId = controller != nullptr ? controller->Identity().productId : 102;
    const std::string block = FormatFirmwareInfoBlock(productId, "1.12", "1.00");
    QByteArray image(4096, '\xff');
    image.replace(256, static_cast<qsizetype>(block.size()),
                  QByteArray(block.data(), static_cast<qsizetype>(block.size())));
    const QString path = directory.filePath(QStringLiteral("firmware.bin"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(image);
    }
    return path;
}

// One wizard for its four pages, walked through with "Next" as a user would (the download itself
// is not started); it goes when the shots do.
std::function<QWidget*(CKestrovaDlg&)>
WizardStep(const std::shared_ptr<std::unique_ptr<CUpdateDlg>>& wizard, int step) {
    return [wizard, step](CKestrovaDlg& mainWindow) -> QWidget* {
        if (!*wizard) {
            *wizard = std::make_unique<CUpdateDlg>(mainWindow);
            (*wizard)->show();
        }
        CUpdateDlg& dialog = **wizard;
        if (step == 1) {
            dialog.ShowStep(1);
        } else {
            if (step == 2) {
                dialog.ShowStep(2);
                dialog.FilePage().ChooseFile(WriteDemoImage(mainWindow));
            }
            while (dialog.Step() < step && dialog.Step() < 4) {
                const int before = dialog.Step();
                dialog.NextButton().click();
                if (dialog.Step() == before) {
                    break;
                }
            }
        }
        LetEventsRun(300);
        return &dialog;
    };
}

std::vector<Shot> Shots(const QPixmap& scanProgress, const CDemoMotion& motion) {
    auto wizard = std::make_shared<std::unique_ptr<CUpdateDlg>>();
    return {
        {"controller-list", ShowControllerList},
        {"motor-control", [](CKestrovaDlg& w) { return ShowTab(w, 1); }},
        {"io-monitoring", [](CKestrovaDlg& w) { return ShowTab(w, 2); }},
        {"configuration", [](CKestrovaDlg& w) { return ShowTab(w, 3); }},
        {"configuration-loaded", ShowConfigurationLoaded},
        // Analog input 1, after a tick of its plot.
        {"calibration", ShowDialog<CCalibrationDialog>([](CKestrovaDlg& w) {
             return std::make_unique<CCalibrationDialog>(w, 1, &w.ConfigurationPage());
         })},
        {"script", [](CKestrovaDlg& w) { return ShowTab(w, 4); }},
        {"script-after-build",
         [&motion](CKestrovaDlg& w) { return ShowScriptAfterBuild(w, motion); }},
        {"real-time-plot", ShowPlotWithTraces},
        {"objects-selection", ShowDialog<CObjectsSelectionDlg>([](CKestrovaDlg& w) {
             return std::make_unique<CObjectsSelectionDlg>(w.Settings(), &w);
         })},
        {"port-configuration", ShowDialog<CCommPortCfgDlg>([](CKestrovaDlg& w) {
             return std::make_unique<CCommPortCfgDlg>(w.Settings(), &w);
         })},
        {"scan-progress", nullptr, scanProgress},
        {"firmware-target", WizardStep(wizard, 1)},
        {"firmware-file", WizardStep(wizard, 2)},
        {"firmware-port", WizardStep(wizard, 3)},
        {"firmware-download", WizardStep(wizard, 4)},
    };
}

int TakeShots(CKestrovaDlg& mainWindow, const QString& directory, const QPixmap& scanProgress,
              const ScreenshotOptions& options) {
    CDemoMotion motion;
    PrepareShots(mainWindow, options, motion);
    int number = 1;
    for (const Shot& shot : Shots(scanProgress, motion)) {
        const QString file = QDir(directory).filePath(
            QStringLiteral("%1-%2.png").arg(number++, 2, 10, QLatin1Char('0')).arg(shot.name));
        QPixmap picture = shot.taken;
        if (!shot.prepare && picture.isNull()) {
            // Nothing was scanned, so there was no progress to picture.
            std::fprintf(stderr, "kestrova: no picture for %s\n", shot.name);
            continue;
        }
        if (shot.prepare) {
            if (QWidget* window = shot.prepare(mainWindow)) {
                picture = window->grab();
            }
        }
        if (picture.isNull() || !picture.save(file)) {
            std::fprintf(stderr, "kestrova: cannot write %s\n", qPrintable(file));
            return 1;
        }
        QTextStream(stdout) << file << '\n';
    }
    return 0;
}

} // namespace

int RunScreenshots(CKestrovaDlg& mainWindow, const QString& directory,
                   const ScreenshotOptions& options) {
    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "kestrova: cannot create %s\n", qPrintable(directory));
        return 1;
    }
    mainWindow.show();
    // Only the ports named in the settings: pictures are no reason to power real motors on.
    mainWindow.SetScanSources([](const CAppIni& settings) {
        return ScanSources{nullptr, settings.ScanPortList()};
    });
    QPixmap scanProgress;
    {
        const ScanProgressCatcher catcher;
        mainWindow.ScanDevices();
        scanProgress = catcher.Picture();
    }
    LetEventsRun(300);
    // The pictures choose tabs, files, ports and graphs of their own; the user's settings file
    // stays as it was.
    mainWindow.Settings().SetSaveOnDestroy(false);
    return TakeShots(mainWindow, directory, scanProgress, options);
}

} // namespace kestrova::gui
