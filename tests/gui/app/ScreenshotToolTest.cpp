// `kestrova --screenshots DIR` against a virtual controller: every picture is written, the user's
// settings file is left as it was, and the controller is left as it was found: without
// `--demo-motion` nothing at all is written to it, with it the demo's changes are put back.
#include "CompiledTestScript.h"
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
using kestrova::gui::ScreenshotOptions;
using kestrova::sim::VirtualDevice;
using kestrova::test::IsolatedSettings;
namespace obj = kestrova::obj;
namespace syscmd = kestrova::syscmd;

namespace {

// Returns an empty array when the file cannot be opened, so the before/after comparison also
// catches a settings file that disappears.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A script of the user's own, downloaded and running before the pictures are taken.
bool DownloadAndRun(VirtualDevice& device, const std::vector<uint8_t>& image) {
    const auto size = static_cast<int32_t>(image.size());
    // Stops any running script before its size and code are replaced. The && chain and the loop
    // condition stop at the first failed write.
    bool ok = device.SetInt(1, obj::kSystemCommand, 0, syscmd::kStopScript) &&
              device.SetInt(1, obj::kScriptSize, 0, size);
    // The image is sent as 32-bit words, low byte first, and a short last word is padded with
    // zeros: the bytes 01 02 03 become the word 0x00030201.
    for (size_t at = 0; ok && at < image.size(); at += 4) {
        uint32_t word = 0;
        for (size_t byte = 0; byte < 4 && at + byte < image.size(); ++byte) {
            word |= static_cast<uint32_t>(image[at + byte]) << (8 * byte);
        }
        ok = device.SetInt(1, obj::kScriptCode, 0, static_cast<int32_t>(word));
    }
    // Accept and run are sent only after every code word went through, so a partly written image
    // is never started.
    return ok && device.SetInt(1, obj::kSystemCommand, 0, syscmd::kAcceptScript) &&
           device.SetInt(1, obj::kSystemCommand, 0, syscmd::kRunScript);
}

// Counts only the write requests logged since the last ClearRequests, so the setup's own writes
// are left out.
int WritesReceived(const VirtualDevice& device) {
    int writes = 0;
    for (const auto& record : device.Requests()) {
        writes += record.IsWrite() ? 1 : 0;
    }
    return writes;
}

} // namespace

class ScreenshotToolTest : public QObject {
    Q_OBJECT

private slots:
    void everyPictureIsWrittenAndTheControllerIsLeftAsFound_data() {
        QTest::addColumn<bool>("demoMotion");
        QTest::newRow("pictures only") << false;
        QTest::newRow("with demo motion") << true;
    }
    void everyPictureIsWrittenAndTheControllerIsLeftAsFound() {
        QFETCH(bool, demoMotion);
        IsolatedSettings home;
        kestrova::sim::SimConfig config;
        config.controllers = {{1, 102}};
        std::string error;
        const auto device = VirtualDevice::Start(config, &error);
        QVERIFY2(device != nullptr, error.c_str());
        // The velocity command, the running script and status bit 0 are recorded before the run,
        // so each can be compared after it.
        QVERIFY(device->SetFloat(1, obj::kVelocityCommand, 1, 300.0f));
        // The script loops forever, so it is still running when the pictures are taken, and a stop
        // or a replacement can be seen.
        const auto userScript =
            kestrova::test::CompileTestScript("n = 0;\nloop:\n    n += 1;\n    sleep(10);\n"
                                              "    goto loop;\n");
        QVERIFY(DownloadAndRun(*device, userScript.image));
        QVERIFY(device->ScriptRunning(1));
        const std::vector<uint8_t> programBefore = device->ScriptProgram(1);
        QVERIFY(!programBefore.empty());
        const int32_t statusBefore = device->GetInt(1, obj::kStatus, 1).value_or(-1);
        // Clears the log so that WritesReceived counts only what the screenshot run sends.
        device->ClearRequests();

        const QString settingsFile =
            QString::fromStdString((home.Dir().Path() / "Kestrova.ini").string());
        {
            CAppIni settings(settingsFile.toStdString(), false);
            settings.comBaudrate = 4;
            settings.tabSel = 1;
            // scanPorts names the virtual line, so the window's scan reaches only that device.
            settings.scanPorts = device->SlavePath();
            QVERIFY(settings.Save());
        }
        // The file is read as bytes right after saving, so any later change to it is caught.
        const QByteArray settingsBefore = ReadAll(settingsFile);

        QTemporaryDir out;
        {
            // The window is destroyed before the checks, so any settings it writes on exit are
            // also covered by the byte comparison.
            CKestrovaDlg window;
            ScreenshotOptions options;
            options.demoMotion = demoMotion;
            QCOMPARE(RunScreenshots(window, out.path(), options), 0);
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
        // The two-digit prefixes make name order the picture order, and the exact list means no
        // picture is missing or extra.
        QCOMPARE(QDir(out.path()).entryList({"*.png"}, QDir::Files, QDir::Name), expected);
        QCOMPARE(ReadAll(settingsFile), settingsBefore);
        QCOMPARE(device->GetFloat(1, obj::kVelocityCommand, 1).value_or(-1.0f), 300.0f);
        // Only bit 0 of the status is compared. A failed read gives -1, which has bit 0 set.
        QCOMPARE(device->GetInt(1, obj::kStatus, 1).value_or(-1) & 1, statusBefore & 1);
        if (demoMotion) {
            // The demo replaced the user's script for its pictures and stopped its own at the end.
            QVERIFY(WritesReceived(*device) > 0);
            QVERIFY(device->ScriptProgram(1) != programBefore);
            QVERIFY(!device->ScriptRunning(1));
        } else {
            // Without demo motion, not a single write may reach the controller, and the user's
            // script stays loaded and running.
            QCOMPARE(WritesReceived(*device), 0);
            QVERIFY(device->ScriptProgram(1) == programBefore);
            QVERIFY(device->ScriptRunning(1));
        }
    }
};

QTEST_MAIN(ScreenshotToolTest)
#include "ScreenshotToolTest.moc"
