// The script page against a virtual controller on a real pseudo-terminal: build, download, run,
// watch the variables, stop.
#include "GuiTestMain.h"

#include "app/KestrovaDlg.h"
#include "ui/pages/ScriptCodeEditor.h"
#include "ui/pages/ScriptEditorTab.h"

#include "KOVA/KOVA_Serial.h"
#include "ScriptEngine.h"
#include "VirtualDevice.h"
#include "comm/transport/SerialCOM.h"
#include "settings/AppIni.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using kestrova::CAppIni;
using kestrova::gui::CKestrovaDlg;
using kestrova::gui::CScriptEditorTab;
using kestrova::gui::Lamp;
using kestrova::test::IsolatedSettings;
using kestrova::test::TempDir;

namespace {

// A stand-in bytecode machine whose variable n reads as 10 * (n + 1) while it runs, so the test
// sees which variable number each row asked for.
class NumberedVariables final : public kestrova::sim::ScriptEngine {
public:
    // Load ignores the bytecode and keeps only the variable count, which bounds the numbers
    // Variable answers for.
    void Load(std::span<const uint8_t>, int variableCount) override { m_count = variableCount; }
    void Start() override { m_running = true; }
    void Stop() override { m_running = false; }
    // Run reports success on every step without touching the host, so the engine never stops on
    // its own; only Stop clears the running flag.
    bool Run(double, kestrova::sim::ScriptHost&) override { return true; }
    // Example: with three variables while running, numbers 0, 1 and 2 read 10, 20 and 30; number
    // 3, or any number while stopped, reads 0.
    float Variable(int number) const override {
        return m_running && number < m_count ? 10.0f * static_cast<float>(number + 1) : 0.0f;
    }

private:
    int m_count = 0;
    bool m_running = false;
};

// Factory passed to VirtualDevice::Start so the simulated controller runs NumberedVariables in
// place of a real bytecode machine.
std::unique_ptr<kestrova::sim::ScriptEngine> MakeEngine() {
    return std::make_unique<NumberedVariables>();
}

} // namespace

class ScriptPageSimulatorTest : public QObject {
    Q_OBJECT

private slots:
    void buildDownloadRunAndWatchVariables() {
        IsolatedSettings home;
        // The working directory moves into the isolated settings home so the build output demo.bin
        // lands where the test reads it back; it is restored once everything is torn down.
        const QString previousDirectory = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(home.Dir().Path().string()));
        std::string error;
        auto device =
            kestrova::sim::VirtualDevice::Start(kestrova::sim::SimConfig{}, &error, &MakeEngine);
        QVERIFY2(device, error.c_str());
        // Opens the slave end of the device's pseudo-terminal at 115200 baud, so the controller
        // below talks to the simulator through a real serial port.
        kestrova::CSerialCOM port(device->SlavePath(), 115200);
        QVERIFY(port.Open());
        kestrova::CKOVA_Serial controller(port, "pts", 1, 30);
        {
            // The window lives in its own scope so it is destroyed before the port is closed and
            // the device is reset.
            CKestrovaDlg window;
            CScriptEditorTab& page = window.ScriptPage();
            // The dialog hooks are replaced by stubs: the first answers false, the second does
            // nothing and the third returns an empty string, so no modal dialog can block the
            // test.
            page.SetDialogs({[](QWidget*) { return false; }, [](QWidget*, const QString&) {},
                             [](QWidget*, const QString&) { return QString(); }});
            // Attaching the controller and then announcing the change is what enables the download
            // button checked next.
            window.SetCurrentController(&controller);
            window.NotifyControllerChanged();
            QVERIFY(page.DownloadButton().isEnabled());

            page.PathBox().setText(QStringLiteral("demo"));
            // The script uses three variables, first speed, then turns, then ticks; the variable
            // list later shows them as three rows in that order.
            page.Editor().setPlainText(QStringLiteral("speed = 100;\nturns = speed / 4;\n"
                                                      "loop:\n  ticks += 1;\n  goto loop;\n"));
            page.BuildScript();
            QCOMPARE(page.MessageList().item(page.MessageList().count() - 1)->text(),
                     QStringLiteral(">>> demo.scr - 0 error(s), build succeeded"));

            page.DownloadScript();
            const QString downloaded =
                page.MessageList().item(page.MessageList().count() - 1)->text();
            QVERIFY2(downloaded.endsWith(QStringLiteral("byte(s) successfully")),
                     qPrintable(downloaded));
            // The program the device stored must equal the start of demo.bin; only the first
            // program.size() bytes of the file are compared.
            const std::string file = TempDir::ReadFile(home.Dir() / "demo.bin");
            const std::vector<uint8_t> program = device->ScriptProgram(1);
            QVERIFY(!program.empty());
            QCOMPARE(std::string(program.begin(), program.end()), file.substr(0, program.size()));

            // RunStopScript toggles: this first call starts the script, the second call further
            // down stops it.
            page.RunStopScript();
            QVERIFY(device->ScriptRunning(1));
            page.UpdateRunLamp();
            QCOMPARE(page.ShownLamp(), std::optional<Lamp>(Lamp::BrightGreen));
            QCOMPARE(page.VariableList().topLevelItemCount(), 3);
            QCOMPARE(page.VariableList().topLevelItem(0)->text(1), QStringLiteral("speed"));
            QCOMPARE(page.VariableList().topLevelItem(2)->text(1), QStringLiteral("ticks"));
            // Each row shows 10 * (row + 1) only if it polled its own variable number, because
            // that is what NumberedVariables returns.
            page.PollVariables();
            for (int row = 0; row < 3; ++row) {
                QCOMPARE(page.VariableList().topLevelItem(row)->text(2),
                         QString::number(10 * (row + 1)));
            }

            page.RunStopScript();
            QVERIFY(!device->ScriptRunning(1));
            page.UpdateRunLamp();
            QCOMPARE(page.ShownLamp(), std::optional<Lamp>(Lamp::DarkGreen));
            // The controller is detached before the window goes out of scope.
            window.SetCurrentController(nullptr);
        }
        // Teardown runs in reverse order of setup: close the port, stop the device, then restore
        // the working directory.
        port.Close();
        device.reset();
        QDir::setCurrent(previousDirectory);
    }
};

QTEST_MAIN(ScriptPageSimulatorTest)
#include "ScriptPageSimulatorTest.moc"
