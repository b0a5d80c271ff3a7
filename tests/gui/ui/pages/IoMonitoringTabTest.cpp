/*
 * Tests the IO Monitoring page of the main window. The cases cover the rows shown for the channel
 * counts the controller reports, labels built from the function objects, and lamps and output
 * buttons built from enable and value words. They also cover the analog and pulse boxes, reading
 * and writing the temp values list, and a run against the virtual controller over a
 * pseudo-terminal. Most tests use IoPage: they fill the recording controller's values, connect,
 * call OnTimer directly, then compare widget states and the recorded exchanges. Member order in
 * IoPage matters. The home comes before the window, so the window uses the isolated settings. The
 * controller comes before the window, so it outlives the window.
 */
#include "GuiTestMain.h"
#include "support/ChildNamed.h"
#include "support/RecordingController.h"

#include "app/KestrovaDlg.h"
#include "app/TabDialog.h"
#include "ui/pages/IoMonitoringTab.h"
#include "ui/pages/TempValuesList.h"
#include "widgets/LampIndicator.h"

#include "KOVA/KOVA_Serial.h"
#include "SimObjects.h"
#include "VirtualDevice.h"
#include "comm/transport/SerialCOM.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using kestrova::IoKind;
using kestrova::gui::CIoMonitoringTab;
using kestrova::gui::CKestrovaDlg;
using kestrova::gui::CLampIndicator;
using kestrova::gui::CTempValuesList;
using kestrova::gui::Lamp;
using kestrova::test::IsolatedSettings;
using kestrova::test::RecordingController;
using Exchange = RecordingController::Exchange;

namespace {

// The index SelectTab takes for the IO Monitoring page; a hidden page reads nothing, so the
// fixture selects it.
constexpr int kIoTab = 2;

// The main window with the IO Monitoring page shown and a stand-in controller ready to connect.
struct IoPage {
    IsolatedSettings home;
    RecordingController controller;
    CKestrovaDlg window;
    CIoMonitoringTab& page;

    // The page reference is taken from the window, which is built first because it is declared
    // before `page`.
    IoPage() : page(window.IoMonitoringPage()) {
        window.show();
        window.Tabs().SelectTab(kIoTab);
    }
    // Runs before the members are destroyed, so the window stops using the controller before
    // either goes.
    ~IoPage() { window.SetCurrentController(nullptr); }

    // Counts are read from sub-index 0 of objects 60, 65, 70 and 75: inputs, outputs, analog and
    // pulse.
    void SetCounts(int inputs, int outputs, int analog, int pulse) {
        controller.values[{60, 0}] = inputs;
        controller.values[{65, 0}] = outputs;
        controller.values[{70, 0}] = analog;
        controller.values[{75, 0}] = pulse;
    }
    // Makes the controller current as the controller selector does, then forgets what that read.
    void Connect() {
        // NotifyControllerChanged makes the page load its counts and functions. Those reads are
        // cleared, so each test sees only the exchanges it causes.
        window.SetCurrentController(&controller);
        window.NotifyControllerChanged();
        controller.exchanges.clear();
    }
    template <typename T>
    T& Find(const QString& name) {
        return kestrova::test::ChildNamed<T>(page, name);
    }
    // Object names join a kind, a part and a channel, so ("di", 3) finds "diLabel3".
    QLabel& Label(const char* kind, int channel) {
        return Find<QLabel>(QStringLiteral("%1Label%2").arg(kind).arg(channel));
    }
    CLampIndicator& Lamp(const char* kind, int channel) {
        return Find<CLampIndicator>(QStringLiteral("%1Lamp%2").arg(kind).arg(channel));
    }
    QPushButton& Toggle(int channel) {
        return Find<QPushButton>(QStringLiteral("doToggle%1").arg(channel));
    }
    QLineEdit& Box(const char* kind, int channel) {
        return Find<QLineEdit>(QStringLiteral("%1Box%2").arg(kind).arg(channel));
    }
    CTempValuesList& TempValues() { return Find<CTempValuesList>(QStringLiteral("tempValues")); }
    // Counts the rows from 1 to `rows` whose label is not hidden.
    int ShownRows(const char* kind, int rows) {
        int shown = 0;
        for (int channel = 1; channel <= rows; ++channel) {
            shown += Label(kind, channel).isHidden() ? 0 : 1;
        }
        return shown;
    }
};

} // namespace

class IoMonitoringTabTest : public QObject {
    Q_OBJECT

private slots:
    // The page has 12 digital input rows, 12 output rows, 6 analog rows and 6 pulse rows. Larger
    // counts are held to these (99, 13, 7 and 255 give 12, 12, 6 and 6), and a count of 0 hides
    // every row of that kind.
    void rowsFollowTheReportedCounts_data() {
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<int>("analog");
        QTest::addColumn<int>("pulse");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("16 inputs show 12 rows") << 16 << 4 << 2 << 2 << QList<int>{12, 4, 2, 2};
        QTest::newRow("no analog inputs") << 8 << 8 << 0 << 4 << QList<int>{8, 8, 0, 4};
        QTest::newRow("beyond every limit") << 99 << 13 << 7 << 255 << QList<int>{12, 12, 6, 6};
        QTest::newRow("nothing") << 0 << 0 << 0 << 0 << QList<int>{0, 0, 0, 0};
    }
    void rowsFollowTheReportedCounts() {
        QFETCH(int, inputs);
        QFETCH(int, outputs);
        QFETCH(int, analog);
        QFETCH(int, pulse);
        QFETCH(QList<int>, rows);
        IoPage io;
        io.SetCounts(inputs, outputs, analog, pulse);
        io.Connect();
        QCOMPARE(io.ShownRows("di", 12), rows[0]);
        QCOMPARE(io.ShownRows("do", 12), rows[1]);
        QCOMPARE(io.ShownRows("ai", 6), rows[2]);
        QCOMPARE(io.ShownRows("pi", 6), rows[3]);
        QCOMPARE(io.page.ChannelCount(IoKind::DigitalInput), rows[0]);
        // Every part of a row follows its label.
        QCOMPARE(io.Lamp("di", 1).isHidden(), rows[0] < 1);
        QCOMPARE(io.Toggle(12).isHidden(), rows[1] < 12);
        QCOMPARE(io.Box("ai", 1).isHidden(), rows[2] < 1);
    }

    // After the first load (6, 6, 3, 3), the input and analog count reads fail. Those kinds keep
    // their rows (6 and 3). The outputs and pulses, read without error, drop to the new 2 and 1.
    void aFailedCountReadKeepsTheRows() {
        IoPage io;
        io.SetCounts(6, 6, 3, 3);
        io.Connect();
        io.controller.failing = {{60, 0}, {70, 0}};
        io.SetCounts(2, 2, 1, 1);
        io.page.LoadChannelCounts();
        QCOMPARE(io.ShownRows("di", 12), 6);
        QCOMPARE(io.ShownRows("do", 12), 2);
        QCOMPARE(io.ShownRows("ai", 6), 3);
        QCOMPARE(io.ShownRows("pi", 6), 1);
    }

    void labelsNameTheFunctionAndTheTargetMotor() {
        IoPage io;
        io.SetCounts(3, 1, 1, 2);
        io.controller.values[{202, 3}] = 0x0101;
        io.controller.values[{202, 1}] = 0x0005;
        io.controller.values[{212, 1}] = 0x0104;
        io.controller.values[{224, 1}] = 0x0003;
        io.controller.values[{235, 2}] = 0x0112;
        io.controller.failing = {{202, 2}};
        io.Connect();
        io.page.LoadChannelFunctions();

        QCOMPARE(io.Label("di", 3).text(), QStringLiteral("DI3: Motor2 - Emergency Stop"));
        QCOMPARE(io.Label("di", 1).text(), QStringLiteral("DI1: Motor1 - Forward Limit Switch"));
        QCOMPARE(io.Label("di", 2).text(), QStringLiteral("DI2: Motor1 - (None)"));
        QCOMPARE(io.Label("do", 1).text(), QStringLiteral("DO1: Motor2 - High Temperature"));
        QCOMPARE(io.Label("ai", 1).text(), QStringLiteral("AI1: Motor1 - Command: Velocity"));
        QCOMPARE(io.Label("pi", 1).text(), QStringLiteral("PI1: Motor1 - (None)"));
        QCOMPARE(io.Label("pi", 2).text(), QStringLiteral("PI2: Motor2 - (None)"));
        // Rows beyond the count keep their template text.
        QCOMPARE(io.Label("di", 4).text(), QStringLiteral("DIn4"));

        // One function read per shown channel, kind after kind: inputs from 202, outputs from 212,
        // analog from 224, pulse from 235, each with the channel as sub-index. The failed read of
        // input 2 is still listed, and its label reads as one for a word of 0.
        const std::vector<Exchange> expected = {
            {false, 202, 1, 0}, {false, 202, 2, 0}, {false, 202, 3, 0}, {false, 212, 1, 0},
            {false, 224, 1, 0}, {false, 235, 1, 0}, {false, 235, 2, 0}};
        QVERIFY(io.controller.exchanges == expected);
    }

    // Object 61 is the input enable word and 63 the value word; channel n uses bit n-1. Enabled
    // with value 1 gives bright green, enabled with value 0 gives dark green, and disabled gives
    // grey. The spy counts redraws of lamp 1 only.
    void digitalLampsAreDrawnOnlyWhenTheWordsChange() {
        IoPage io;
        io.SetCounts(4, 0, 0, 0);
        io.controller.values[{61, 0}] = 0b0111;
        io.controller.values[{63, 0}] = 0b1101;
        io.Connect();
        QSignalSpy draws(&io.Lamp("di", 1), &CLampIndicator::redrawn);

        io.page.OnTimer();
        QCOMPARE(io.Lamp("di", 1).Current(), Lamp::BrightGreen);
        QCOMPARE(io.Lamp("di", 2).Current(), Lamp::DarkGreen);
        QCOMPARE(io.Lamp("di", 3).Current(), Lamp::BrightGreen);
        QCOMPARE(io.Lamp("di", 4).Current(), Lamp::Grey); // disabled, though its value is 1
        QCOMPARE(draws.count(), 1);
        const std::vector<Exchange> expected = {{false, 61, 0, 0}, {false, 63, 0, 0}};
        QVERIFY(io.controller.exchanges == expected);

        // Same words as the last tick, so lamp 1 is not redrawn.
        io.page.OnTimer();
        QCOMPARE(draws.count(), 1);

        // Clearing the value word turns lamp 1 from bright to dark green, which is one redraw.
        io.controller.values[{63, 0}] = 0b0000;
        io.page.OnTimer();
        QCOMPARE(draws.count(), 2);
        QCOMPARE(io.Lamp("di", 1).Current(), Lamp::DarkGreen);

        // A failed read counts as zeros: every lamp grey.
        io.controller.failing = {{61, 0}};
        io.page.OnTimer();
        QCOMPARE(io.Lamp("di", 1).Current(), Lamp::Grey);
        QCOMPARE(io.Lamp("di", 3).Current(), Lamp::Grey);
    }

    // For outputs, 66 is the enable word and 68 the value word. Output 3 has its value bit set but
    // is not enabled, so its button is disabled and its lamp grey.
    void outputButtonsFollowEnableAndValueBits() {
        IoPage io;
        io.SetCounts(0, 3, 0, 0);
        io.controller.values[{66, 0}] = 0b011;
        io.controller.values[{68, 0}] = 0b110;
        io.Connect();
        io.page.OnTimer();
        QVERIFY(io.Toggle(1).isEnabled());
        QVERIFY(!io.Toggle(1).isChecked());
        QVERIFY(io.Toggle(2).isEnabled());
        QVERIFY(io.Toggle(2).isChecked());
        QVERIFY(!io.Toggle(3).isEnabled()); // a disabled output cannot be pressed
        QCOMPARE(io.Lamp("do", 2).Current(), Lamp::BrightGreen);
        QCOMPARE(io.Lamp("do", 3).Current(), Lamp::Grey);
    }

    void pressingAnOutputWritesItAndTheNextTickShowsTheController_data() {
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<bool>("shownPressed");
        QTest::newRow("accepted") << false << true;
        QTest::newRow("refused") << true << false;
    }
    // A press writes the new state to (211, channel) at once. The next tick then shows what the
    // controller reports. When the write is accepted the controller's value bit follows, so the
    // button stays pressed. When it is refused the bit stays 0, so the button is released again.
    void pressingAnOutputWritesItAndTheNextTickShowsTheController() {
        QFETCH(bool, writeFails);
        QFETCH(bool, shownPressed);
        IoPage io;
        io.SetCounts(0, 2, 0, 0);
        io.controller.values[{66, 0}] = 0b11;
        io.controller.values[{68, 0}] = 0b00;
        io.Connect();
        io.page.OnTimer();
        io.controller.exchanges.clear();
        if (writeFails) {
            io.controller.failing = {{211, 2}};
        }

        io.Toggle(2).click();
        // The button is checked straight after the click, before any tick has read the controller.
        QVERIFY(io.Toggle(2).isChecked());
        QCOMPARE(io.controller.Writes(), (std::vector<Exchange>{{true, 211, 2, 1}}));
        if (!writeFails) {
            io.controller.values[{68, 0}] = 0b10; // the controller switched the output
        }
        io.page.OnTimer();
        QCOMPARE(io.Toggle(2).isChecked(), shownPressed);
        QCOMPARE(io.Lamp("do", 2).Current(), shownPressed ? Lamp::BrightGreen : Lamp::DarkGreen);

        io.controller.exchanges.clear();
        io.Toggle(2).click();
        // A second press writes the opposite of what is shown now: 0 when shown pressed, 1 when
        // not.
        QCOMPARE(io.controller.Writes(),
                 (std::vector<Exchange>{{true, 211, 2, shownPressed ? 0.0 : 1.0}}));
    }

    // Analog channels use enable word 71, converted values from 222 and raw values from 221. Pulse
    // channels use 76, 232 and 231. A box shows the converted value with three decimals in seven
    // places, then the raw integer in five places in brackets. A disabled channel is still read
    // and shown, but its box and label are disabled.
    void analogAndPulseBoxesShowConvertedAndRawValues() {
        IoPage io;
        io.SetCounts(0, 0, 2, 1);
        io.controller.values[{71, 0}] = 0b01;
        io.controller.values[{222, 1}] = 1.5;
        io.controller.values[{221, 1}] = 42;
        io.controller.values[{222, 2}] = -12.25;
        io.controller.values[{221, 2}] = -7;
        io.controller.values[{76, 0}] = 0b1;
        io.controller.values[{232, 1}] = 100;
        io.controller.values[{231, 1}] = 1500;
        io.Connect();
        io.page.OnTimer();

        QCOMPARE(io.Box("ai", 1).text(), QStringLiteral("  1.500 (   42)"));
        QCOMPARE(io.Box("ai", 2).text(), QStringLiteral("-12.250 (   -7)"));
        QCOMPARE(io.Box("pi", 1).text(), QStringLiteral("100.000 ( 1500)"));
        QVERIFY(io.Box("ai", 1).isEnabled());
        QVERIFY(io.Label("ai", 1).isEnabled());
        QVERIFY(!io.Box("ai", 2).isEnabled());
        QVERIFY(!io.Label("ai", 2).isEnabled());

        // Per kind, the enable word comes first, then for each channel the converted value
        // followed by the raw one.
        const std::vector<Exchange> expected = {
            {false, 71, 0, 0},  {false, 222, 1, 0}, {false, 221, 1, 0}, {false, 222, 2, 0},
            {false, 221, 2, 0}, {false, 76, 0, 0},  {false, 232, 1, 0}, {false, 231, 1, 0}};
        QVERIFY(io.controller.exchanges == expected);
    }

    void withoutAControllerLampsAreGreyAndBoxesZero() {
        IoPage io;
        io.SetCounts(2, 2, 1, 1);
        io.controller.values[{61, 0}] = 0b11;
        io.controller.values[{71, 0}] = 0b1;
        io.controller.values[{221, 1}] = 5;
        io.Connect();
        io.page.OnTimer();
        QCOMPARE(io.Lamp("di", 1).Current(), Lamp::DarkGreen);

        // With no controller the tick reads nothing: lamps go grey, buttons and boxes are
        // disabled, and boxes show zeros in the same layout.
        io.window.SetCurrentController(nullptr);
        io.page.OnTimer();
        QCOMPARE(io.Lamp("di", 1).Current(), Lamp::Grey);
        QCOMPARE(io.Lamp("do", 2).Current(), Lamp::Grey);
        QVERIFY(!io.Toggle(1).isEnabled());
        QVERIFY(!io.Box("ai", 1).isEnabled());
        QCOMPARE(io.Box("ai", 1).text(), QStringLiteral("  0.000 (    0)"));
        QCOMPARE(io.Box("pi", 1).text(), QStringLiteral("  0.000 (    0)"));
    }

    void aHiddenPageReadsNothing() {
        IoPage io;
        io.SetCounts(4, 4, 2, 2);
        io.Connect();
        io.TempValues().SetTicked(1, true);
        // Another tab is selected, so even a ticked temp value is not read.
        io.window.Tabs().SelectTab(0);
        io.page.OnTimer();
        QVERIFY(io.controller.exchanges.empty());
    }

    // Only ticked rows are read, from (57, row); an unticked row keeps an empty read cell.
    void tickedTempValuesAreRead() {
        IoPage io;
        io.Connect();
        CTempValuesList& list = io.TempValues();
        list.SetTicked(2, true);
        list.SetTicked(32, true);
        io.controller.values[{57, 2}] = -17;
        io.controller.values[{57, 32}] = 123456;
        io.page.OnTimer();
        QCOMPARE(list.ReadText(2), QStringLiteral("-17"));
        QCOMPARE(list.ReadText(32), QStringLiteral("123456"));
        QCOMPARE(list.ReadText(1), QString());
        const std::vector<Exchange> expected = {{false, 57, 2, 0}, {false, 57, 32, 0}};
        QVERIFY(io.controller.exchanges == expected);

        // A failed read leaves the value last read.
        io.controller.failing = {{57, 2}};
        io.controller.values[{57, 2}] = 99;
        io.page.OnTimer();
        QCOMPARE(list.ReadText(2), QStringLiteral("-17"));
    }

    // Typed text to written value: leading blanks and a sign are taken and trailing text is
    // ignored ("  -17xyz" gives -17). A fraction is cut ("2.9" gives 2). Empty or non-numeric text
    // gives 0, and a value beyond 32 bits is held at 2147483647.
    void writeSendsTickedRowsOnly_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("written");
        QTest::newRow("empty cell") << "" << 0;
        QTest::newRow("number") << "1500" << 1500;
        QTest::newRow("blanks, sign and trailing text") << "  -17xyz" << -17;
        QTest::newRow("fraction") << "2.9" << 2;
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("beyond 32 bits") << "99999999999" << 2147483647;
    }
    void writeSendsTickedRowsOnly() {
        QFETCH(QString, typed);
        QFETCH(int, written);
        IoPage io;
        io.Connect();
        CTempValuesList& list = io.TempValues();
        list.SetTicked(5, true);
        list.SetWriteText(5, typed);
        list.SetWriteText(6, QStringLiteral("77")); // not ticked
        io.Find<QPushButton>(QStringLiteral("tempWrite")).click();
        // Only ticked row 5 is written, to (57, 5); row 6 has text but is not ticked.
        QCOMPARE(io.controller.exchanges, (std::vector<Exchange>{{true, 57, 5, double(written)}}));
    }

    // Runs the page against the virtual device over a real serial connection, using the page's own
    // timer rather than direct OnTimer calls.
    void inputsOfTheVirtualControllerShowOnThePage() {
        std::string error;
        auto device = kestrova::sim::VirtualDevice::Start(kestrova::sim::SimConfig{}, &error);
        QVERIFY2(device != nullptr, error.c_str());
        kestrova::CSerialCOM port(device->SlavePath(), 115200);
        QVERIFY(port.Open());
        kestrova::CKOVA_Serial controller(port, "pts", 1, 30);
        QVERIFY(controller.Identify());
        // Input 2 gets the same function word that gave "Motor2 - Emergency Stop" in the label
        // test, and a value of 1.
        QVERIFY(device->SetInt(1, kestrova::obj::kDiFunction, 2, 0x0101));
        QVERIFY(device->SetInt(1, kestrova::obj::kDiValue, 2, 1));

        IsolatedSettings home;
        CKestrovaDlg window;
        window.show();
        window.Tabs().SelectTab(kIoTab);
        window.SetCurrentController(&controller);
        window.NotifyControllerChanged();
        CIoMonitoringTab& page = window.IoMonitoringPage();
        // The digital input rows follow the count the controller reported when it identified
        // itself.
        QCOMPARE(page.ChannelCount(IoKind::DigitalInput), controller.Identity().digitalInputs);
        QCOMPARE(page.findChild<QLabel*>("diLabel2")->text(),
                 QStringLiteral("DI2: Motor2 - Emergency Stop"));

        // The page's own timer polls while the test waits.
        auto* lamp = page.findChild<CLampIndicator*>("diLamp2");
        // The QTRY macros keep the event loop running, so the page's timer polls until the lamp
        // lights or three seconds pass.
        QTRY_COMPARE_WITH_TIMEOUT(lamp->Current(), Lamp::BrightGreen, 3000);
        QCOMPARE(page.findChild<CLampIndicator*>("diLamp1")->Current(), Lamp::DarkGreen);
        auto* analog = page.findChild<QLineEdit*>("aiBox1");
        QTRY_VERIFY_WITH_TIMEOUT(!analog->text().isEmpty(), 3000);

        auto* output = page.findChild<QPushButton*>("doToggle1");
        QTRY_VERIFY_WITH_TIMEOUT(output->isEnabled(), 3000);
        output->click();
        // The click writes to the device at once: the device holds the new value before any
        // further poll.
        QCOMPARE(device->GetInt(1, kestrova::obj::kDoValue, 1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(page.findChild<CLampIndicator*>("doLamp1")->Current(),
                                  Lamp::BrightGreen, 3000);
        window.SetCurrentController(nullptr);
    }
};

QTEST_MAIN(IoMonitoringTabTest)
#include "IoMonitoringTabTest.moc"
