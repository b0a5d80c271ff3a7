/*
 * Drives the Motor Control page of the main window through its widgets against a recording
 * controller, checking which objects are read or written, in what order, and how values land in
 * sliders, edit boxes and lamps. The MotorPage fixture builds the window with isolated settings,
 * seeds per-channel limits for both channels, shows the page and can make its controller current.
 * Tests then call OnTimer by hand to play one poll tick at a time. One set-point rule is checked
 * throughout: after a reload or a stop, the next tick only takes slider positions, and later ticks
 * send only set-points that differ from the last command. A final test runs the page against a
 * simulated device over a serial port, using the page's own timer.
 */
#include "GuiTestMain.h"
#include "support/ChildNamed.h"
#include "support/RecordingController.h"

#include "app/KestrovaDlg.h"
#include "app/TabDialog.h"
#include "ui/pages/MotorControlTab.h"
#include "widgets/LampIndicator.h"

#include "KOVA/KOVA_Serial.h"
#include "SimObjects.h"
#include "VirtualDevice.h"
#include "comm/transport/SerialCOM.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <memory>

using kestrova::gui::CKestrovaDlg;
using kestrova::gui::CLampIndicator;
using kestrova::gui::CMotorControlTab;
using kestrova::gui::Lamp;
using kestrova::test::IsolatedSettings;
using kestrova::test::RecordingController;
using Exchange = RecordingController::Exchange;

// Registers the lamp state type with Qt's meta-type system so values of it can be carried in a
// QVariant.
Q_DECLARE_METATYPE(kestrova::gui::Lamp)

namespace {

// Tab index of the Motor Control page; aHiddenPageReadsNothing switches to index 0 to hide it.
constexpr int kMotorTab = 1;

// A controller that limits position set-points the way a real one limits them to its range.
class LimitingController : public RecordingController {
public:
    using RecordingController::SetVal;
    // The base write is recorded first, so the log holds the value as sent (25000 in the range
    // test). Only then is the caller's variable rewritten through the reference, and the page sees
    // the limited value as the acknowledged command.
    bool SetVal(int32_t& value, int index, int subIndex) override {
        const bool ok = RecordingController::SetVal(value, index, subIndex);
        // Index 111 is the position set-point, as the typed-value data maps it, and 10000 matches
        // the fixture's upper position limit.
        if (ok && index == 111 && value > 10000) {
            value = 10000;
        }
        return ok;
    }
};

// The main window with the Motor Control page shown and a stand-in controller ready to connect.
struct MotorPage {
    // Built before the window, so the window reads and writes only the isolated settings.
    IsolatedSettings home;
    // Owned here and declared before the window, so it outlives the window; the window only gets a
    // raw pointer in Connect.
    std::unique_ptr<RecordingController> controller;
    CKestrovaDlg window;
    // Bound in the initializer list from window, which is declared and therefore built before
    // page.
    CMotorControlTab& page;

    explicit MotorPage(
        std::unique_ptr<RecordingController> stand_in = std::make_unique<RecordingController>())
        : controller(std::move(stand_in)), page(window.MotorControlPage()) {
        // A missing object would read as 0 and leave every slider without a range.
        for (int channel : {1, 2}) {
            // 141 and 142 set the position slider's lower and upper limits, 153 the velocity
            // slider's maximum, 151 the current limit (3 shown as 3000 on the thousandths slider)
            // and 152 the voltage (24 giving a range of ±24000); the reload test traces each one.
            controller->values[{141, channel}] = -10000;
            controller->values[{142, channel}] = 10000;
            controller->values[{153, channel}] = 3000;
            controller->values[{151, channel}] = 3;
            controller->values[{152, channel}] = 24;
        }
        window.show();
        // Shown and selected before any tick, since a hidden page reads nothing.
        window.Tabs().SelectTab(kMotorTab);
    }
    // Takes the controller away from the window in the destructor body, before any member is
    // destroyed, so the window holds no pointer to it during teardown.
    ~MotorPage() { window.SetCurrentController(nullptr); }

    // Makes the controller current as the controller selector does, then forgets what that read.
    void Connect() {
        // The pointer is set before the notification so the page finds the new controller when it
        // reacts to the change.
        window.SetCurrentController(controller.get());
        window.NotifyControllerChanged();
        controller->exchanges.clear();
    }
    template <typename T>
    T& Find(const char* name) {
        // Searches only under the page. The name is copied into a QString here, before any
        // temporary made by qPrintable at the call site goes away.
        return kestrova::test::ChildNamed<T>(page, QString::fromLatin1(name));
    }
    QString Text(const char* name) { return Find<QLineEdit>(name).text(); }
    // Sets the text without key events and then clicks the action button, so the value is sent by
    // the button's handler rather than by editing.
    void Type(const char* edit, const char* text, const char* button) {
        Find<QLineEdit>(edit).setText(QString::fromLatin1(text));
        Find<QPushButton>(button).click();
    }
    std::vector<Exchange> SetpointWrites() const {
        std::vector<Exchange> writes;
        for (const Exchange& e : controller->Writes()) {
            // 111 to 114 are the position, velocity, current and voltage set-points; reads and the
            // motor command object 101 are left out.
            if (e.index >= 111 && e.index <= 114) {
                writes.push_back(e);
            }
        }
        return writes;
    }
    CLampIndicator& StatusLamp(int bit) {
        // Lamps are named by bit number; the status row runs from bit 0 to bit 16, which is the 17
        // lamps the failed-read check walks.
        return Find<CLampIndicator>(qPrintable(QStringLiteral("statusLamp%1").arg(bit)));
    }
    CLampIndicator& FaultLamp(int bit) {
        return Find<CLampIndicator>(qPrintable(QStringLiteral("faultLamp%1").arg(bit)));
    }
};

} // namespace

// Each private slot is a test; a slot with the _data suffix supplies rows to the slot of the same
// name, which reads them with QFETCH.
class MotorControlTabTest : public QObject {
    Q_OBJECT

private slots:
    void channelTwoNeedsASecondMotor_data() {
        QTest::addColumn<int>("motors");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("channel1");
        QTest::addColumn<bool>("channel2");
        // This row keeps two motors to show that the missing connection alone disables both
        // channel buttons.
        QTest::newRow("no controller") << 2 << false << false << false;
        QTest::newRow("one motor") << 1 << true << true << false;
        QTest::newRow("two motors") << 2 << true << true << true;
    }
    void channelTwoNeedsASecondMotor() {
        QFETCH(int, motors);
        QFETCH(bool, connected);
        QFETCH(bool, channel1);
        QFETCH(bool, channel2);
        // The motor count passed to the controller decides whether channel 2 can be chosen.
        MotorPage motor(std::make_unique<RecordingController>(motors));
        if (connected) {
            motor.Connect();
        }
        QCOMPARE(motor.Find<QRadioButton>("channel1").isEnabled(), channel1);
        QCOMPARE(motor.Find<QRadioButton>("channel2").isEnabled(), channel2);
        for (const char* control : {"positionSlider", "velocityAction", "voltageAction", "powerOn",
                                    "quickStop", "slowdownStop"}) {
            // Action controls follow the connection only, whatever the motor count.
            QCOMPARE(motor.page.findChild<QWidget*>(control)->isEnabled(), connected);
        }
        // The boxes stay editable without a controller.
        QVERIFY(motor.Find<QLineEdit>("positionEdit").isEnabled());
    }

    void storedChannelTwoBecomesOneOnAOneMotorController() {
        MotorPage motor;
        motor.Connect();
        // Channel 2 is picked on the two-motor fixture controller first, so the page has a stored
        // channel 2 that it must drop.
        motor.Find<QRadioButton>("channel2").click();
        QCOMPARE(motor.page.Channel(), 2);

        RecordingController single(1);
        motor.window.SetCurrentController(&single);
        motor.window.NotifyControllerChanged();
        QCOMPARE(motor.page.Channel(), 1);
        QVERIFY(motor.Find<QRadioButton>("channel1").isChecked());
        QVERIFY(!motor.Find<QRadioButton>("channel2").isEnabled());
        QVERIFY(!single.exchanges.empty());
        for (const Exchange& e : single.exchanges) {
            // Reads at index 141 and above are the per-motor limit objects loaded by a reload;
            // each must address sub-index 1, so the page switches to channel 1 before it reloads.
            QVERIFY2(e.index < 141 || e.subIndex == 1, "a per-motor read on channel 2");
        }
    }

    void reloadReadsLimitsAndCommandsAndSetsUpTheSliders() {
        MotorPage motor;
        auto& values = motor.controller->values;
        values[{141, 1}] = -500;
        values[{142, 1}] = 20000;
        values[{153, 1}] = 1500.5;
        values[{151, 1}] = 2.5;
        values[{152, 1}] = 12;
        values[{111, 1}] = 30000; // beyond the range: clamped
        values[{112, 1}] = -250.75;
        values[{113, 1}] = 1.25;
        values[{114, 1}] = -3;
        motor.controller->failing.push_back({152, 1}); // keeps the default 24 V
        // ReloadFromController is called directly after setting the pointer, so the log shows
        // exactly one reload: the limits first, then the four set-points, each read once on
        // channel 1.
        motor.window.SetCurrentController(motor.controller.get());
        motor.page.ReloadFromController();

        const std::vector<Exchange> expected = {
            {false, 141, 1, 0}, {false, 142, 1, 0}, {false, 153, 1, 0},
            {false, 151, 1, 0}, {false, 152, 1, 0}, {false, 111, 1, 0},
            {false, 112, 1, 0}, {false, 113, 1, 0}, {false, 114, 1, 0}};
        QVERIFY(motor.controller->exchanges == expected);

        auto& position = motor.Find<QSlider>("positionSlider");
        QCOMPARE(position.minimum(), -500);
        QCOMPARE(position.maximum(), 20000);
        // 1025 equals the 20500 span from -500 to 20000 divided by 20.
        QCOMPARE(position.pageStep(), 1025);
        // 30000 is above the 20000 maximum, so the slider holds the clamped 20000.
        QCOMPARE(position.value(), 20000);
        auto& velocity = motor.Find<QSlider>("velocitySlider");
        // 1500.5 and -250.75 land as 1500 and -250, with fractions dropped toward zero.
        QCOMPARE(velocity.maximum(), 1500);
        QCOMPARE(velocity.value(), -250);
        // The current slider runs in thousandths: limit 2.5 gives 2500 and set-point 1.25 gives
        // 1250, and the edit box shows three decimals.
        QCOMPARE(motor.Find<QSlider>("currentSlider").maximum(), 2500);
        QCOMPARE(motor.Find<QSlider>("currentSlider").value(), 1250);
        // The failed read of 152 leaves 24, so the range runs from -24000 to 24000 in thousandths,
        // and -3 becomes -3000.
        QCOMPARE(motor.Find<QSlider>("voltageSlider").minimum(), -24000);
        QCOMPARE(motor.Find<QSlider>("voltageSlider").value(), -3000);
        QCOMPARE(motor.Text("positionEdit"), QStringLiteral("20000"));
        QCOMPARE(motor.Text("velocityEdit"), QStringLiteral("-250"));
        QCOMPARE(motor.Text("currentEdit"), QStringLiteral("1.250"));
        QCOMPARE(motor.Text("voltageEdit"), QStringLiteral("-3.000"));
    }

    void aSliderMovedBeforeTheFirstTickIsNotSentButLaterOnesAre() {
        MotorPage motor;
        motor.Connect();
        motor.Find<QSlider>("velocitySlider").setValue(700);
        // The reload triggered by Connect makes this first tick copy the slider into the edit box
        // and the command without writing it.
        motor.page.OnTimer();
        QVERIFY(motor.SetpointWrites().empty());
        QCOMPARE(motor.Text("velocityEdit"), QStringLiteral("700"));
        // The taken value becomes the command, so the next tick compares against 700.
        QCOMPARE(motor.page.Commands().velocity, 700.0f);

        motor.Find<QSlider>("velocitySlider").setValue(800);
        motor.Find<QSlider>("currentSlider").setValue(-1250);
        motor.page.OnTimer();
        // Only changed axes are written: velocity 800, and current -1250 thousandths as -1.25.
        // Position and voltage still match their commands.
        const std::vector<Exchange> expected = {{true, 112, 1, 800}, {true, 113, 1, -1.25}};
        QVERIFY(motor.SetpointWrites() == expected);
        QCOMPARE(motor.Text("currentEdit"), QStringLiteral("-1.250"));
    }

    void lampsAreDrawnOnlyWhenTheWordOrTheReadChanges() {
        MotorPage motor;
        motor.controller->values[{102, 1}] = 0x10005; // power on, fault detected, script running
        motor.controller->values[{103, 1}] = 0x08;    // overheat
        motor.Connect();
        // Only lamp 0 of each row is spied on; its redraw count is taken as the count for the
        // whole row.
        QSignalSpy statusDraws(&motor.StatusLamp(0), &CLampIndicator::redrawn);
        QSignalSpy faultDraws(&motor.FaultLamp(0), &CLampIndicator::redrawn);

        // 0x10005 sets status bits 0, 2 and 16, and 0x08 sets fault bit 3, so those lamps turn
        // bright red and the others dark red, with each row redrawn once.
        motor.page.OnTimer();
        QCOMPARE(motor.StatusLamp(0).Current(), Lamp::BrightRed);
        QCOMPARE(motor.StatusLamp(1).Current(), Lamp::DarkRed);
        QCOMPARE(motor.StatusLamp(2).Current(), Lamp::BrightRed);
        QCOMPARE(motor.StatusLamp(16).Current(), Lamp::BrightRed);
        QCOMPARE(motor.FaultLamp(3).Current(), Lamp::BrightRed);
        QCOMPARE(motor.FaultLamp(0).Current(), Lamp::DarkRed);
        QCOMPARE(statusDraws.count(), 1);
        QCOMPARE(faultDraws.count(), 1);

        // Same words as before, so nothing is redrawn.
        motor.page.OnTimer();
        QCOMPARE(statusDraws.count(), 1);
        QCOMPARE(faultDraws.count(), 1);

        // A failed read after a good one greys every lamp, once.
        motor.controller->failing.push_back({102, 1});
        // Only the status read fails; the fault word still reads 0x08, so the fault row keeps its
        // colour and is not redrawn.
        motor.page.OnTimer();
        QCOMPARE(statusDraws.count(), 2);
        for (int bit = 0; bit < 17; ++bit) {
            QCOMPARE(motor.StatusLamp(bit).Current(), Lamp::Grey);
        }
        QCOMPARE(motor.FaultLamp(3).Current(), Lamp::BrightRed);
        // A second failure in a row is no change, so there is no redraw.
        motor.page.OnTimer();
        QCOMPARE(statusDraws.count(), 2);
        QCOMPARE(faultDraws.count(), 1);

        motor.controller->failing.clear();
        motor.controller->values[{102, 1}] = 0x2;
        // The good read after a failure redraws the row; 0x2 lights only bit 1.
        motor.page.OnTimer();
        QCOMPARE(statusDraws.count(), 3);
        QCOMPARE(motor.StatusLamp(0).Current(), Lamp::DarkRed);
        QCOMPARE(motor.StatusLamp(1).Current(), Lamp::BrightRed);
    }

    void aTickReadsStatusValuesAndSensorsInOrder() {
        MotorPage motor;
        auto& values = motor.controller->values;
        values[{125, 1}] = -123456;
        values[{124, 1}] = -1500.9;
        values[{123, 1}] = 0.1234;
        values[{122, 1}] = 23.9996;
        values[{8, 0}] = 24.06;
        values[{9, 0}] = -0.5;
        values[{121, 1}] = 35.04;
        values[{131, 1}] = 0.1234;
        values[{132, 1}] = -1;
        motor.controller->failing.push_back({123, 1});
        motor.Connect();
        motor.page.OnTimer();

        // After the status and fault words come actual position, velocity, current and voltage,
        // then battery voltage and current on sub-index 0, FET temperature, potentiometer and
        // tachometer.
        const std::vector<Exchange> expected = {
            {false, 102, 1, 0}, {false, 103, 1, 0}, {false, 125, 1, 0}, {false, 124, 1, 0},
            {false, 123, 1, 0}, {false, 122, 1, 0}, {false, 8, 0, 0},   {false, 9, 0, 0},
            {false, 121, 1, 0}, {false, 131, 1, 0}, {false, 132, 1, 0}};
        QVERIFY(motor.controller->exchanges == expected);
        // Formatting per reading: -1500.9 is cut to -1500, 23.9996 rounds to 24.000 with three
        // decimals, 24.06 to 24.1 with one, and the failed current read shows ---.
        QCOMPARE(motor.Text("positionActual"), QStringLiteral("-123456"));
        QCOMPARE(motor.Text("velocityActual"), QStringLiteral("-1500"));
        QCOMPARE(motor.Text("currentActual"), QStringLiteral("---"));
        QCOMPARE(motor.Text("voltageActual"), QStringLiteral("24.000"));
        QCOMPARE(motor.Text("batteryVoltage"), QStringLiteral("24.1"));
        QCOMPARE(motor.Text("batteryCurrent"), QStringLiteral("-0.500"));
        QCOMPARE(motor.Text("fetTemperature"), QStringLiteral("35.0"));
        // Potentiometer and tachometer are scaled by 1000 and shown with one decimal: 0.1234 gives
        // 123.4 and -1 gives -1000.0.
        QCOMPARE(motor.Text("potentiometer"), QStringLiteral("123.4"));
        QCOMPARE(motor.Text("tachometer"), QStringLiteral("-1000.0"));
    }

    void withoutAControllerThePageShowsPlaceholdersAndSendsNothing() {
        MotorPage motor;
        // No controller was made current, so the tick touches nothing and every reading falls back
        // to the --- placeholder with grey lamps.
        motor.page.OnTimer();
        for (const char* box : {"positionActual", "velocityActual", "currentActual",
                                "voltageActual", "batteryVoltage", "batteryCurrent",
                                "fetTemperature", "potentiometer", "tachometer"}) {
            QCOMPARE(motor.Text(box), QStringLiteral("---"));
        }
        QCOMPARE(motor.StatusLamp(0).Current(), Lamp::Grey);
        QCOMPARE(motor.FaultLamp(7).Current(), Lamp::Grey);
        QVERIFY(!motor.Find<QPushButton>("positionAction").isEnabled());
        QVERIFY(motor.controller->exchanges.empty());
    }

    void aHiddenPageReadsNothing() {
        MotorPage motor;
        motor.Connect();
        // Selecting tab 0 hides the page; a tick on the hidden page must not read, even with a
        // controller connected.
        motor.window.Tabs().SelectTab(0);
        motor.page.OnTimer();
        QVERIFY(motor.controller->exchanges.empty());
    }

    void typedValuesAreSentAsTyped_data() {
        QTest::addColumn<QString>("axis");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("sent");
        QTest::addColumn<int>("slider");
        // Position is a whole number, so 150.7 is sent as 150.
        QTest::newRow("position with a fraction") << "position"
                                                  << "150.7" << 111 << 150.0 << 150;
        // An empty box sends 0.
        QTest::newRow("empty position") << "position"
                                        << "" << 111 << 0.0 << 0;
        // Velocity keeps its fraction as a float, while the slider drops it to 100.
        QTest::newRow("velocity with a fraction") << "velocity"
                                                  << "100.7" << 112 << double{100.7f} << 100;
        // Current is sent in the typed unit and the slider shows it in thousandths, with 1.2345
        // rounding to 1235.
        QTest::newRow("current in mA") << "current"
                                       << "1.2345" << 113 << double{1.2345f} << 1235;
        // A leading space and a trailing V are accepted; -3.5 puts the slider at -3500.
        QTest::newRow("voltage") << "voltage"
                                 << " -3.5V" << 114 << -3.5 << -3500;
    }
    void typedValuesAreSentAsTyped() {
        QFETCH(QString, axis);
        QFETCH(QString, typed);
        QFETCH(int, index);
        QFETCH(double, sent);
        QFETCH(int, slider);
        MotorPage motor;
        motor.Connect();
        motor.page.OnTimer(); // the first check after a reload sends nothing anyway
        motor.controller->exchanges.clear();

        motor.Type(qPrintable(axis + "Edit"), qPrintable(typed), qPrintable(axis + "Action"));
        const std::vector<Exchange> expected = {{true, index, 1, sent}};
        QVERIFY(motor.controller->exchanges == expected);
        QCOMPARE(motor.Find<QSlider>(qPrintable(axis + "Slider")).value(), slider);

        // The slider shows the same set-point, so the next tick has nothing more to send.
        motor.page.OnTimer();
        QVERIFY(motor.SetpointWrites().size() == 1);
    }

    void aPositionBeyondTheRangeIsFollowedByTheSlidersLimit_data() {
        QTest::addColumn<bool>("controllerLimits");
        QTest::addColumn<int>("writes");
        QTest::newRow("acknowledged as typed") << false << 2;
        QTest::newRow("acknowledged as limited") << true << 1;
    }
    void aPositionBeyondTheRangeIsFollowedByTheSlidersLimit() {
        QFETCH(bool, controllerLimits);
        QFETCH(int, writes);
        MotorPage motor(controllerLimits ? std::make_unique<LimitingController>()
                                         : std::make_unique<RecordingController>());
        motor.Connect();
        motor.page.OnTimer();
        motor.controller->exchanges.clear();

        // 25000 is above the fixture's 10000 limit; the write goes out as typed and the slider
        // clamps.
        motor.Type("positionEdit", "25000", "positionAction");
        QCOMPARE(motor.Find<QSlider>("positionSlider").value(), 10000);
        // The stored command is whatever the controller acknowledged through the reference: 10000
        // when it limits, otherwise 25000.
        QCOMPARE(motor.page.Commands().position, controllerLimits ? 10000 : 25000);
        // With the plain controller, the slider's 10000 now differs from the 25000 command, so
        // this tick writes 10000 and copies it into the edit box. With the limiting one they match
        // and nothing more is sent.
        motor.page.OnTimer();

        const std::vector<Exchange> sent = motor.SetpointWrites();
        QCOMPARE(int(sent.size()), writes);
        QCOMPARE(sent.front(), (Exchange{true, 111, 1, 25000}));
        if (writes == 2) {
            QCOMPARE(sent.back(), (Exchange{true, 111, 1, 10000}));
            QCOMPARE(motor.Text("positionEdit"), QStringLiteral("10000"));
        }
        QCOMPARE(motor.page.Commands().position, 10000);
    }

    void stopsClearTheThreeSetpointsAndSendNoneOnTheNextTick_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("command");
        // Stop codes written to object 101: 7 for quick stop and 6 for slowdown.
        QTest::newRow("Quick Stop") << "quickStop" << 7;
        QTest::newRow("Slowdown Stop") << "slowdownStop" << 6;
    }
    void stopsClearTheThreeSetpointsAndSendNoneOnTheNextTick() {
        QFETCH(QString, button);
        QFETCH(int, command);
        MotorPage motor;
        auto& values = motor.controller->values;
        values[{111, 1}] = 400;
        values[{112, 1}] = 1200;
        values[{113, 1}] = 1.5;
        values[{114, 1}] = -6;
        motor.Connect();
        motor.page.OnTimer();
        motor.controller->exchanges.clear();

        // The click writes only the stop code. The page clears velocity, current and voltage
        // itself but leaves position at 400.
        motor.Find<QPushButton>(qPrintable(button)).click();
        const std::vector<Exchange> expected = {{true, 101, 1, double(command)}};
        QVERIFY(motor.controller->exchanges == expected);
        for (const char* axis : {"velocity", "current", "voltage"}) {
            QCOMPARE(motor.Text(qPrintable(QString(axis) + "Edit")), QStringLiteral("0"));
            QCOMPARE(motor.Find<QSlider>(qPrintable(QString(axis) + "Slider")).value(), 0);
        }
        QCOMPARE(motor.Text("positionEdit"), QStringLiteral("400"));
        QCOMPARE(motor.Find<QSlider>("positionSlider").value(), 400);

        // Even a slider the user moves before the next tick is only taken, not sent.
        motor.Find<QSlider>("velocitySlider").setValue(-300);
        motor.page.OnTimer();
        QVERIFY(motor.SetpointWrites().empty());
        QCOMPARE(motor.Text("velocityEdit"), QStringLiteral("-300"));
    }

    void motorCommandButtonsWriteTheirCodes() {
        MotorPage motor;
        motor.Connect();
        // Selecting channel 2 also reloads, so the log is cleared after it and only the button
        // writes remain.
        motor.Find<QRadioButton>("channel2").click();
        motor.controller->exchanges.clear();
        motor.Find<QPushButton>("powerOn").click();
        motor.Find<QPushButton>("powerOff").click();
        motor.Find<QPushButton>("clearFault").click();
        const std::vector<Exchange> expected = {
            {true, 101, 2, 1}, {true, 101, 2, 0}, {true, 101, 2, 2}};
        QVERIFY(motor.controller->exchanges == expected);
    }

    void switchingChannelReloadsThatChannel() {
        MotorPage motor;
        auto& values = motor.controller->values;
        values[{153, 2}] = 2000;
        values[{142, 2}] = 5000;
        values[{112, 2}] = 750;
        motor.Connect();
        motor.page.OnTimer();
        motor.controller->exchanges.clear();

        // Clicking another channel reloads it with the same nine reads as a reload, all on
        // sub-index 2.
        motor.Find<QRadioButton>("channel2").click();
        QCOMPARE(motor.page.Channel(), 2);
        QCOMPARE(int(motor.controller->exchanges.size()), 9);
        for (const Exchange& e : motor.controller->exchanges) {
            QVERIFY(!e.isWrite);
            QCOMPARE(e.subIndex, 2);
        }
        QCOMPARE(motor.Find<QSlider>("velocitySlider").maximum(), 2000);
        QCOMPARE(motor.Find<QSlider>("velocitySlider").value(), 750);
        QCOMPARE(motor.Find<QSlider>("positionSlider").maximum(), 5000);
        QCOMPARE(motor.Text("velocityEdit"), QStringLiteral("750"));

        motor.controller->exchanges.clear();
        // The reload makes this tick take the sliders without writing, and polling now reads
        // status from channel 2.
        motor.page.OnTimer();
        QVERIFY(motor.controller->Writes().empty());
        QCOMPARE(motor.controller->exchanges.front(), (Exchange{false, 102, 2, 0}));

        // Clicking the checked channel again reloads nothing.
        motor.controller->exchanges.clear();
        motor.Find<QRadioButton>("channel2").click();
        QVERIFY(motor.controller->exchanges.empty());
    }

    void aMovingMotorOnTheVirtualControllerShowsChangingValues() {
        std::string error;
        // Starts a simulated device; error is filled in when Start returns null.
        auto device = kestrova::sim::VirtualDevice::Start(kestrova::sim::SimConfig{}, &error);
        QVERIFY2(device != nullptr, error.c_str());
        // The port opens the device's slave side at 115200 baud.
        kestrova::CSerialCOM port(device->SlavePath(), 115200);
        QVERIFY(port.Open());
        kestrova::CKOVA_Serial controller(port, "pts", 1, 30);
        // Identify must succeed before the window is given the controller.
        QVERIFY(controller.Identify());

        // Declared after the device, port and controller, so the window is destroyed before them.
        IsolatedSettings home;
        CKestrovaDlg window;
        window.show();
        window.Tabs().SelectTab(kMotorTab);
        window.SetCurrentController(&controller);
        window.NotifyControllerChanged();
        CMotorControlTab& page = window.MotorControlPage();
        auto* powerOn = page.findChild<QPushButton*>("powerOn");
        auto* velocityEdit = page.findChild<QLineEdit*>("velocityEdit");
        auto* positionActual = page.findChild<QLineEdit*>("positionActual");
        auto* moving = page.findChild<CLampIndicator*>("statusLamp1");

        powerOn->click();
        velocityEdit->setText("1000");
        page.findChild<QPushButton*>("velocityAction")->click();
        // The velocity button writes straight to the device, which now holds 1000 as a float.
        QCOMPARE(device->GetFloat(1, kestrova::obj::kVelocityCommand, 1), 1000.0f);

        // The page's own timer polls while the test waits.
        QTRY_COMPARE_WITH_TIMEOUT(moving->Current(), Lamp::BrightRed, 3000);
        // Taken once the moving lamp is lit, so a later change shows the position advancing.
        const QString before = positionActual->text();
        QTRY_VERIFY_WITH_TIMEOUT(positionActual->text() != before, 3000);
        QVERIFY(positionActual->text() != QStringLiteral("---"));
        // Status bit 0 stays lit after power on.
        QCOMPARE(page.findChild<CLampIndicator*>("statusLamp0")->Current(), Lamp::BrightRed);

        // Stops the motor, then detaches the controller before the locals it points at are
        // destroyed.
        page.findChild<QPushButton*>("quickStop")->click();
        window.SetCurrentController(nullptr);
    }
};

// QTEST_MAIN supplies main; the moc include is needed because a Q_OBJECT class is defined in this
// .cpp file.
QTEST_MAIN(MotorControlTabTest)
#include "MotorControlTabTest.moc"
