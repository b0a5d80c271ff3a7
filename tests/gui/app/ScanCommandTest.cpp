// "Scan Devices" of the main window against two virtual controllers on a pseudo-terminal: what
// it lists, in which order, which controller becomes current, what the pages are told, and that
// nothing else can start while it runs.
#include "GuiTestMain.h"
#include "support/ChildNamed.h"
#include "support/WindowInput.h"

#include "app/KestrovaDlg.h"
#include "app/ScanProgressDlg.h"
#include "app/TabDialog.h"
#include "config/ConfigurationTab.h"
#include "config/TreeOptionsCtrlEx.h"
#include "ui/pages/ControllerChannelList.h"
#include "ui/pages/IoMonitoringTab.h"
#include "ui/pages/MotorControlTab.h"
#include "ui/pages/MotorControllerListTab.h"
#include "ui/pages/ScriptEditorTab.h"
#include "widgets/StatusLine.h"

#include "VirtualDevice.h"
#include "comm/can/CanChannel.h"
#include "comm/can/CanChannelOpen.h"
#include "comm/scan/SerialPortList.h"
#include "comm/transport/SerialCOM.h"
#include "monitor/RealTimePlotDlg.h"
#include "objects/ObjectDictionary.h"
#include "settings/AppIni.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using kestrova::CAppIni;
using kestrova::ScanSources;
using kestrova::gui::CKestrovaDlg;
using kestrova::gui::CScanProgressDlg;
using kestrova::sim::RequestRecord;
using kestrova::sim::VirtualDevice;
using kestrova::test::IsolatedSettings;

namespace {

// Two controllers on one line: id 1 with two motors, id 2 with one. The scan asks only this
// line, at the simulator's own rate.
struct ScannedLine {
    IsolatedSettings home;
    std::unique_ptr<VirtualDevice> device;
    std::unique_ptr<CKestrovaDlg> window;

    ScannedLine() {
        kestrova::sim::SimConfig config;
        config.controllers = {{1, 102}, {2, 1301}};
        std::string error;
        device = VirtualDevice::Start(config, &error);
        if (!device) {
            qFatal("no virtual controller: %s", error.c_str());
        }
        {
            CAppIni settings(home.Dir() / "Kestrova.ini", false);
            settings.comBaudrate = 4;
            settings.Save();
        }
        window = std::make_unique<CKestrovaDlg>();
        const std::string path = device->SlavePath();
        window->SetScanSources([path](const CAppIni&) { return ScanSources{nullptr, {path}}; });
        window->show();
    }
    QString Link() const {
        return QString::fromStdString(kestrova::LinkNameOf(device->SlavePath()));
    }
    QComboBox& Combo() { return window->ControllerCombo(); }
    bool PortIsFree() const {
        kestrova::CSerialCOM port(device->SlavePath(), 115200);
        return port.Open();
    }
};

// Requests to one device after the last identification read of the scan (object 80 is the last
// one Identify asks).
std::vector<RequestRecord> AfterIdentification(const std::vector<RequestRecord>& requests,
                                               int deviceId) {
    auto last = std::find_if(requests.rbegin(), requests.rend(),
                             [](const RequestRecord& r) { return r.request.index == 80; });
    std::vector<RequestRecord> after;
    for (auto it = last.base(); it != requests.end(); ++it) {
        if (it->deviceId == deviceId) {
            after.push_back(*it);
        }
    }
    return after;
}

// A CAN bus at another bit rate than configured: its set-up warns, and nothing on it answers.
class BusAtAnotherRate final : public kestrova::CCanChannel {
public:
    static constexpr const char* kWarning = "can0 runs at 500 kbit/s, not the configured 1000";
    bool SendCanMessage(const kestrova::CanMessage&) override { return true; }
    kestrova::CanReceive TryReceiveCanMessage(kestrova::CanMessage&) override {
        return kestrova::CanReceive::NoAnswer;
    }
    void DropWaitingInput() override {}
    void PurgeLink() override {}
    kestrova::CanSetUp SetUpBitRate(int32_t) override { return {true, {}, kWarning}; }
    bool IsLinkOpen() const override { return true; }
};

} // namespace

class ScanCommandTest : public QObject {
    Q_OBJECT

private slots:
    void scanListsEveryControllerAndMakesTheFirstCurrent() {
        ScannedLine line;
        QVERIFY(line.window->ScanDevices());

        const QString link = line.Link();
        QCOMPARE(line.Combo().count(), 2);
        QCOMPARE(line.Combo().itemText(0), link + " #1 - Orbis KT-32(30V,3A)");
        QCOMPARE(line.Combo().itemText(1), link + " #2 - QX-D700");
        QCOMPARE(line.Combo().currentIndex(), 0);
        const auto& entries = line.window->Registry().Controllers();
        QCOMPARE(int(entries.size()), 2);
        QCOMPARE(line.window->CurrentController(), entries[0].connection.get());

        auto& list = line.window->ControllerListPage();
        QCOMPARE(list.RowCount(), 3);
        QCOMPARE(list.List().CellText(0, 0), link + " #1 - Orbis KT-32(30V,3A) [1/2]");
        QCOMPARE(list.List().CellText(1, 0), link + " #1 - Orbis KT-32(30V,3A) [2/2]");
        QCOMPARE(list.List().CellText(2, 0), link + " #2 - QX-D700");
        QVERIFY(line.window->ScriptPage().DownloadButton().isEnabled());

        // The pages were told in their order: the motor page reads its channel's limits (141 and
        // up) before the IO page reads its channel counts (60 and up) and then their functions,
        // and the configuration page reads its product information (1 to 9) after them.
        const auto told = AfterIdentification(line.device->Requests(), 1);
        QVERIFY(!told.empty());
        auto firstOf = [&told](auto predicate) {
            return std::find_if(
                       told.begin(), told.end(),
                       [&](const RequestRecord& r) { return predicate(r.request.index); }) -
                   told.begin();
        };
        const auto motor = firstOf([](int index) { return index >= 100 && index < 200; });
        const auto counts = firstOf([](int index) { return index == 60; });
        const auto functions = firstOf([](int index) { return index == 202; });
        const auto configuration = firstOf([](int index) { return index >= 1 && index <= 9; });
        QVERIFY(motor < counts);
        QVERIFY(counts < functions);
        QVERIFY(functions < configuration);
        QVERIFY(configuration < std::ssize(told));
        QVERIFY(AfterIdentification(line.device->Requests(), 2).empty());
    }

    void choosingAnotherEntrySwitchesThePages() {
        ScannedLine line;
        line.window->ScanDevices();
        line.device->ClearRequests();
        // As the user picks it in the selector.
        line.Combo().setCurrentIndex(1);
        QCOMPARE(line.window->CurrentController(),
                 line.window->Registry().Controllers()[1].connection.get());
        const auto requests = line.device->Requests();
        QVERIFY(std::any_of(requests.begin(), requests.end(), [](const RequestRecord& r) {
            return r.deviceId == 2 && r.request.index == 60;
        }));
        QVERIFY(std::none_of(requests.begin(), requests.end(),
                             [](const RequestRecord& r) { return r.deviceId == 1; }));

        // The entry already shown: nothing is reloaded.
        line.device->ClearRequests();
        line.Combo().setCurrentIndex(1);
        QVERIFY(line.device->Requests().empty());
        line.window->SelectController(0);
        QCOMPARE(line.Combo().currentIndex(), 0);
        QCOMPARE(line.window->CurrentController(),
                 line.window->Registry().Controllers()[0].connection.get());
    }

    void aScanInProgressRefusesAnotherScanAndCommands() {
        ScannedLine line;
        const bool plotShown = line.window->RealTimePlot().isVisible();
        bool looked = false;
        bool secondScan = true;
        QString shownStep;
        // Fires from inside the scan: its progress window lets events through between
        // exchanges.
        QTimer inside;
        inside.setInterval(5);
        connect(&inside, &QTimer::timeout, [&] {
            auto* progress = qobject_cast<CScanProgressDlg*>(QApplication::activeModalWidget());
            if (looked || progress == nullptr ||
                !progress->StepText().contains(QStringLiteral("baud, device ID"))) {
                return;
            }
            looked = true;
            shownStep = progress->StepText();
            QVERIFY(line.window->IsScanning());
            QVERIFY(line.window->CurrentController() == nullptr);
            secondScan = line.window->ScanDevices();
            line.window->ToggleRealTimePlot();
            line.window->reject();
        });
        inside.start();
        QVERIFY(line.window->ScanDevices());
        inside.stop();

        QVERIFY(looked);
        QVERIFY(!secondScan);
        QVERIFY2(shownStep.contains(line.Link() + " at 115200 baud"), qPrintable(shownStep));
        QCOMPARE(line.window->RealTimePlot().isVisible(), plotShown);
        QVERIFY(line.window->isVisible());
        QVERIFY(!line.window->IsScanning());
        QCOMPARE(line.Combo().count(), 2);
        // One scan identified each controller once. Counted by the identification's last read,
        // _num_motors, which no page reads afterwards (the Configuration page reads the product
        // information again when it builds its trees).
        const auto requests = line.device->Requests();
        QCOMPARE(std::count_if(requests.begin(), requests.end(),
                               [](const RequestRecord& r) {
                                   return r.deviceId == 1 &&
                                          r.request.index == kestrova::obj::kNumMotors;
                               }),
                 1);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void aScanThatFindsNothingLeavesNoController() {
        ScannedLine line;
        line.window->ScanDevices();
        QVERIFY(line.window->CurrentController() != nullptr);
        line.window->SetScanSources([](const CAppIni&) { return ScanSources{}; });
        QVERIFY(line.window->ScanDevices());
        QCOMPARE(line.Combo().count(), 0);
        QVERIFY(line.window->CurrentController() == nullptr);
        QCOMPARE(line.window->ControllerListPage().RowCount(), 0);
        QVERIFY(line.window->Registry().IsEmpty());
        QVERIFY(line.PortIsFree());
    }

    void droppingAllControllersClosesTheirPort() {
        ScannedLine line;
        line.window->ScanDevices();
        QVERIFY(!line.PortIsFree());
        line.window->DropAllControllers();
        QVERIFY(line.window->CurrentController() == nullptr);
        QCOMPARE(line.Combo().count(), 0);
        QCOMPARE(line.window->ControllerListPage().RowCount(), 0);
        QVERIFY(line.window->Registry().IsEmpty());
        QVERIFY(line.PortIsFree());
    }

    // After a firmware update dropped the controllers, or a scan found none, no page may look
    // as if its controls still reached a controller.
    void withoutControllersThePagesShowNoController_data() {
        QTest::addColumn<bool>("byScan");
        QTest::newRow("dropped for a firmware update") << false;
        QTest::newRow("a scan that finds nothing") << true;
    }
    void withoutControllersThePagesShowNoController() {
        QFETCH(bool, byScan);
        ScannedLine line;
        line.window->ScanDevices();
        CKestrovaDlg& window = *line.window;
        auto& powerOn = kestrova::test::ChildNamed<QPushButton>(window.MotorControlPage(),
                                                                QStringLiteral("powerOn"));
        QVERIFY(powerOn.isEnabled());
        QVERIFY(window.ScriptPage().DownloadButton().isEnabled());
        QVERIFY(window.ConfigurationPage().LeftTree().isEnabled());
        QVERIFY(window.IoMonitoringPage().ChannelCount(kestrova::IoKind::DigitalOutput) > 0);

        if (byScan) {
            line.window->SetScanSources([](const CAppIni&) { return ScanSources{}; });
            QVERIFY(window.ScanDevices());
        } else {
            window.DropAllControllers();
        }

        QVERIFY(!powerOn.isEnabled());
        QVERIFY(!window.ScriptPage().DownloadButton().isEnabled());
        QVERIFY(!window.ScriptPage().RunStopButton().isEnabled());
        QVERIFY(!window.ConfigurationPage().LeftTree().isEnabled());
        QVERIFY(!window.ConfigurationPage().RightTree().isEnabled());
        for (auto kind : {kestrova::IoKind::DigitalInput, kestrova::IoKind::DigitalOutput,
                          kestrova::IoKind::AnalogInput, kestrova::IoKind::PulseInput}) {
            QCOMPARE(window.IoMonitoringPage().ChannelCount(kind), 0);
        }
        // A person clicking "Power ON" now reaches nothing.
        window.Tabs().SelectTab(1);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        line.device->ClearRequests();
        kestrova::test::ClickInWindow(powerOn);
        QTest::qWait(150);
        QVERIFY(line.device->Requests().empty());
    }

    // A write that gets no answer is named at the foot of the main window, with no message box,
    // until the same exchange succeeds; a new scan starts with a clean line.
    void aFailedExchangeIsNamedAtTheFootUntilItSucceeds() {
        ScannedLine line;
        line.window->ScanDevices();
        CKestrovaDlg& window = *line.window;
        // The Controller List without "Update Auto.": nothing polls, only the button writes.
        window.Tabs().SelectTab(0);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.ControllerListPage().SetAutoUpdate(false);
        window.ControllerListPage().List().SetTicked(0, true);
        window.ControllerListPage().UpdateButtons();
        QCOMPARE(window.StatusLine().Message(), QString());
        QPushButton* powerOn = nullptr;
        for (QPushButton* button : window.ControllerListPage().findChildren<QPushButton*>()) {
            powerOn = button->text() == QStringLiteral("Power ON") ? button : powerOn;
        }
        QVERIFY(powerOn != nullptr && powerOn->isEnabled());
        const QString controller = line.Link() + QStringLiteral(" #1 - Orbis KT-32(30V,3A)");

        line.device->SetFaults({{kestrova::sim::FaultKind::Drop, 100}});
        kestrova::test::ClickInWindow(*powerOn);
        QCOMPARE(window.StatusLine().Message(),
                 controller + QStringLiteral(": write of _command (101/1) failed - no answer"));
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        line.device->SetFaults({});
        kestrova::test::ClickInWindow(*powerOn);
        QCOMPARE(window.StatusLine().Message(), QString());
        QCOMPARE(line.device->GetInt(1, kestrova::obj::kStatus, 1).value_or(0) & 1, 1);

        line.device->SetFaults({{kestrova::sim::FaultKind::Drop, 100}});
        kestrova::test::ClickInWindow(*powerOn);
        QVERIFY(!window.StatusLine().Message().isEmpty());
        line.device->SetFaults({});
        QVERIFY(window.ScanDevices());
        QCOMPARE(window.StatusLine().Message(), QString());
    }

    // Nothing found, and the likely reason shown where the user looks next.
    void aCanBusAtAnotherBitRateIsNamedAtTheFootAfterTheScan() {
        ScannedLine line;
        line.window->SetScanSources([](const CAppIni&) {
            ScanSources sources;
            sources.canChannels = {"socketcan:can0"};
            sources.openCanChannel = [](std::string_view) {
                return kestrova::CanChannelOpen{std::make_unique<BusAtAnotherRate>(), {}};
            };
            return sources;
        });
        QVERIFY(line.window->ScanDevices());
        QCOMPARE(line.Combo().count(), 0);
        QCOMPARE(line.window->StatusLine().Message(),
                 QString::fromLatin1(BusAtAnotherRate::kWarning));
        // A scan without that bus starts with a clean line.
        line.window->SetScanSources([](const CAppIni&) { return ScanSources{}; });
        QVERIFY(line.window->ScanDevices());
        QCOMPARE(line.window->StatusLine().Message(), QString());
    }

    void closingTheWindowClosesTheConnections() {
        ScannedLine line;
        line.window->ScanDevices();
        QVERIFY(!line.PortIsFree());
        line.window.reset();
        QVERIFY(line.PortIsFree());
    }
};

QTEST_MAIN(ScanCommandTest)
#include "ScanCommandTest.moc"
