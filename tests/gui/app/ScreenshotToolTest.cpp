// `kestrova --screenshots DIR` against a virtual controller: every picture is written, and the
// controller and the user's settings file are left as they were found.
#include "GuiTestMain.h"

#include "app/KestrovaDlg.h"
#include "app/ScreenshotTool.h"

#include "VirtualDevice.h"
#include "objects/ObjectDictionary.h"
#include "settings/AppIni.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using kestrova::CAppIni;
using kestrova::gui::CKestrovaDlg;
using kestrova::gui::RunScreenshots;
using kestrova::sim::VirtualDevice;
using kestrova::test::IsolatedSettings;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ScreenshotToolTest : public QObject {
    Q_OBJECT

private slots:
    void everyPictureIsWrittenAndNothingIsLeftChanged() {
        IsolatedSettings home;
        kestrova::sim::SimConfig config;
        config.controllers = {{1, 102}};
        std::string error;
        const auto device = VirtualDevice::Start(config, &error);
        QVERIFY2(device != nullptr, error.c_str());
        QVERIFY(device->SetInt(1, kestrova::obj::kVelocityCommand, 1, 300));
        const QString settingsFile =
            QString::fromStdString((home.Dir().Path() / "Kestrova.ini").string());
        {
            CAppIni settings(settingsFile.toStdString(), false);
            settings.comBaudrate = 4;
            settings.tabSel = 1;
            settings.scanPorts = device->SlavePath();
            QVERIFY(settings.Save());
        }
        const QByteArray settingsBefore = ReadAll(settingsFile);

        QTemporaryDir out;
        {
            CKestrovaDlg window;
            QCOMPARE(RunScreenshots(window, out.path()), 0);
        }

        const QStringList expected = {"01-controller-list.png",
                                      "02-motor-control.png",
                                      "03-io-monitoring.png",
                                      "04-configuration.png",
                                      "05-configuration-loaded.png",
                                      "06-calibration.png",
                                      "07-script.png",
                                      "08-script-after-build.png",
                                      "09-real-time-plot.png",
                                      "10-objects-selection.png",
                                      "11-port-configuration.png",
                                      "12-scan-progress.png",
                                      "13-firmware-target.png",
                                      "14-firmware-file.png",
                                      "15-firmware-port.png",
                                      "16-firmware-download.png"};
        QCOMPARE(QDir(out.path()).entryList({"*.png"}, QDir::Files, QDir::Name), expected);
        // The demo script ran for its picture; it is stopped and motor 1's command is back.
        QVERIFY(!device->ScriptRunning(1));
        QCOMPARE(device->GetInt(1, kestrova::obj::kVelocityCommand, 1), 300);
        QCOMPARE(ReadAll(settingsFile), settingsBefore);
    }
};

QTEST_MAIN(ScreenshotToolTest)
#include "ScreenshotToolTest.moc"
