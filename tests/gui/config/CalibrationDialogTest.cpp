/*
 * Exercises the calibration dialog, either against a virtual two-motor controller or with no
 * controller. The dialog opens with the input's calibration as the configuration tree holds it.
 * Each OnTimer tick reads the raw input value. While the Calibration button is checked it widens
 * min and max around the captured input, with the safety check off, and it restores that check on
 * release or cancel. On OK the five values go into the tree without any write to the controller.
 * CalibrationSetup seeds the device before the window reads its configuration, then discards that
 * traffic so each test sees only its own requests.
 */
#include "GuiTestMain.h"
#include "support/RecordingController.h"
#include "support/SimConnection.h"

#include "app/KestrovaDlg.h"
#include "app/TabDialog.h"
#include "config/CalibrationDialog.h"
#include "config/CalibrationPlot.h"
#include "config/ConfigurationTab.h"

#include "config/CalibrationMath.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using kestrova::CalibrationPlotScale;
using kestrova::CalibrationValues;
using kestrova::gui::CCalibrationDialog;
using kestrova::gui::CConfigurationTab;
using kestrova::gui::CKestrovaDlg;
using kestrova::test::IsolatedSettings;
using kestrova::test::RecordingController;
using kestrova::test::SimConnection;
using Request = SimConnection::Request;

// Registers CalibrationValues with Qt's meta-type system so it can be carried in a QVariant.
Q_DECLARE_METATYPE(CalibrationValues)

namespace {

// Input number for analog channel 1, as the "Analog Input Ch.1" title check confirms.
constexpr int kAnalogInput1 = 1;
// The dialog treats this number as pulse channel 2: it titles the dialog "Pulse Input Ch.2" and
// polls object 231 sub-index 2.
constexpr int kPulseInput2 = 256 + 2;

// The main window with a virtual two-motor controller current and its configuration read.
struct CalibrationSetup {
    // Keeps the application's settings in a private location for the test's lifetime.
    IsolatedSettings home;
    std::unique_ptr<SimConnection> sim;
    CKestrovaDlg window;
    CConfigurationTab& page;

    // The page reference is bound to the window's Configuration page, so it stays valid exactly as
    // long as window does.
    CalibrationSetup() : page(window.ConfigurationPage()) {}
    // Clears the window's controller pointer first, so nothing in the window refers to the
    // simulated controller while the members are destroyed.
    ~CalibrationSetup() { window.SetCurrentController(nullptr); }

    // Returns false, with a warning, when the simulator cannot start; otherwise the window has
    // read the seeded configuration and no requests are pending.
    bool Start(const CalibrationValues& analog1, int32_t safety) {
        std::string error;
        sim = SimConnection::Start(102, &error);
        if (sim == nullptr) {
            qWarning("%s", error.c_str());
            return false;
        }
        kestrova::sim::VirtualDevice& device = sim->Device();
        // The stored calibration of analog channel 1 is written to the device before connecting,
        // so the configuration read brings it into the tree.
        device.SetInt(1, 223, 1, analog1.linearity);
        device.SetInt(1, 225, 1, analog1.inputMin);
        device.SetInt(1, 226, 1, analog1.inputCenter);
        device.SetInt(1, 227, 1, analog1.inputMax);
        device.SetInt(1, 228, 1, analog1.deadband);
        // Seeds the safety-check value that capture turns off and restores.
        device.SetInt(1, 23, 0, safety);
        window.show();
        // Tab 3 is the Configuration page, which must be shown when the controller becomes
        // current.
        window.Tabs().SelectTab(3);
        window.SetCurrentController(&sim->Controller());
        window.NotifyControllerChanged();
        // Discards the requests made by the configuration read.
        sim->TakeRequests();
        return true;
    }
    // Sets the raw value the dialog polls for analog channel 1.
    void PinInput(int32_t raw) { sim->Device().SetInt(1, 221, 1, raw); }
    // Returns -99 when the value cannot be read, a number no test expects.
    int32_t Safety() { return sim->Device().GetInt(1, 23, 0).value_or(-99); }
};

// Linearity 2, min 1000, center 1500, max 2000, deadband 20; linearity 2 is listed as "Exp
// Medium".
const CalibrationValues kStored{2, 1000, 1500, 2000, 20};

QColor PixelAt(const QImage& image, int x, int y) {
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(qRound(x * ratio), qRound(y * ratio));
}

} // namespace

class CalibrationDialogTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheValuesTheTreeShows() {
        CalibrationSetup setup;
        QVERIFY(setup.Start(kStored, 1));
        // The page argument lets the dialog take its starting values from the tree and put the OK
        // result back there.
        CCalibrationDialog dialog(setup.window, kAnalogInput1, &setup.page);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Calibration"));
        QCOMPARE(dialog.TitleBox().text(), QStringLiteral("Analog Input Ch.1"));
        QCOMPARE(dialog.MinBox().text(), QStringLiteral("1000"));
        QCOMPARE(dialog.CenterBox().text(), QStringLiteral("1500"));
        QCOMPARE(dialog.MaxBox().text(), QStringLiteral("2000"));
        QCOMPARE(dialog.DeadbandBox().text(), QStringLiteral("20"));
        QCOMPARE(dialog.LinearityList().currentText(), QStringLiteral("Exp Medium"));
        QCOMPARE(dialog.LinearityList().count(), 7);
        QCOMPARE(dialog.LinearityList().itemText(0), QStringLiteral("Linear"));

        // A tick copies the pinned raw value into RawBox verbatim.
        setup.PinInput(1234);
        dialog.OnTimer();
        QCOMPARE(dialog.RawBox().text(), QStringLiteral("1234"));
        // A tick reads the raw value and nothing else while "Calibration" is up.
        QCOMPARE(setup.sim->TakeRequests(), (std::vector<Request>{{221, 1, false}}));

        // The second dialog shares the same controller, so earlier requests are dropped before its
        // tick is measured.
        CCalibrationDialog pulse(setup.window, kPulseInput2, &setup.page);
        QCOMPARE(pulse.TitleBox().text(), QStringLiteral("Pulse Input Ch.2"));
        setup.sim->TakeRequests();
        pulse.OnTimer();
        QCOMPARE(setup.sim->TakeRequests(), (std::vector<Request>{{231, 2, false}}));
    }

    void captureWidensMinAndMaxAndRestoresTheSafetyCheck() {
        CalibrationSetup setup;
        QVERIFY(setup.Start(kStored, 1));
        CCalibrationDialog dialog(setup.window, kAnalogInput1, &setup.page);
        setup.PinInput(1480);
        // Pressing the button starts capture: it stays checked and turns the safety check off.
        dialog.CalibrationButton().click();
        QVERIFY(dialog.CalibrationButton().isChecked());
        QCOMPARE(setup.Safety(), 0);
        // Capture resets min, center and max to the current raw value 1480 and keeps linearity and
        // deadband.
        QCOMPARE(dialog.Values(), (CalibrationValues{2, 1480, 1480, 1480, 20}));

        // The user sweeps the input to both ends and lets it come to rest.
        for (int32_t raw : {1900, 2950, 1100, 400, 1510}) {
            // Sweep trace: min falls to 400 and max rises to 2950, and center follows the last
            // value, 1510.
            setup.PinInput(raw);
            dialog.OnTimer();
        }
        QCOMPARE(dialog.MinBox().text(), QStringLiteral("400"));
        QCOMPARE(dialog.MaxBox().text(), QStringLiteral("2950"));
        QCOMPARE(dialog.CenterBox().text(), QStringLiteral("1510"));
        QCOMPARE(dialog.DeadbandBox().text(), QStringLiteral("20"));

        dialog.CalibrationButton().click();
        QCOMPARE(setup.Safety(), 1);
        // Released, the boxes rule again.
        setup.PinInput(3000);
        // Once capture is off, a tick no longer widens max, so 3000 leaves it at 2950.
        dialog.OnTimer();
        QCOMPARE(dialog.Values().inputMax, 2950);
    }

    void cancelWhileCapturingRestoresTheSafetyCheckAndLeavesTheTree() {
        CalibrationSetup setup;
        QVERIFY(setup.Start(kStored, 1));
        CCalibrationDialog dialog(setup.window, kAnalogInput1, &setup.page);
        setup.PinInput(1500);
        dialog.CalibrationButton().click();
        setup.PinInput(2600);
        dialog.OnTimer();
        QCOMPARE(setup.Safety(), 0);
        dialog.show();
        // Escape rejects the dialog, which ends capture and puts the safety check back to 1.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(setup.Safety(), 1);
        // The tree keeps kStored because a rejected dialog writes nothing into it.
        QCOMPARE(setup.page.GetCalibrationValues(kAnalogInput1), std::optional(kStored));
    }

    void okPutsTheFiveValuesIntoTheTreeAndSendsNothing() {
        CalibrationSetup setup;
        QVERIFY(setup.Start(kStored, 1));
        CCalibrationDialog dialog(setup.window, kAnalogInput1, &setup.page);
        dialog.MinBox().setText(QStringLiteral("900"));
        // The trailing "x" is ignored, so the center reads as 1450.
        dialog.CenterBox().setText(QStringLiteral("1450x"));
        dialog.MaxBox().setText(QStringLiteral("2100"));
        dialog.DeadbandBox().setText(QStringLiteral("31"));
        // List index 5 becomes linearity 5 in the values put into the tree.
        dialog.LinearityList().setCurrentIndex(5);
        setup.sim->TakeRequests();
        // OK right after typing, before any tick.
        dialog.accept();
        QCOMPARE(setup.page.GetCalibrationValues(kAnalogInput1),
                 std::optional(CalibrationValues{5, 900, 1450, 2100, 31}));
        const std::vector<Request> requests = setup.sim->TakeRequests();
        QVERIFY(std::none_of(requests.begin(), requests.end(),
                             [](const Request& r) { return r.isWrite; }));
        // The device still holds the old min of 1000, which confirms that OK changed only the
        // tree.
        QCOMPARE(setup.sim->Device().GetInt(1, 225, 1), 1000);
    }

    void okWhileCapturingTakesTheCapturedValues() {
        CalibrationSetup setup;
        QVERIFY(setup.Start(kStored, 0));
        CCalibrationDialog dialog(setup.window, kAnalogInput1, &setup.page);
        setup.PinInput(1600);
        dialog.CalibrationButton().click();
        setup.PinInput(2200);
        dialog.OnTimer();
        dialog.accept();
        // Capture started at 1600, so min stays 1600 while max and center both follow 2200.
        QCOMPARE(setup.page.GetCalibrationValues(kAnalogInput1),
                 std::optional(CalibrationValues{2, 1600, 2200, 2200, 20}));
        // The check was off already, and stays as it was.
        QCOMPARE(setup.Safety(), 0);
    }

    void editBoxesReadAsDecimalIntegers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::newRow("digits") << "1750" << 1750;
        QTest::newRow("negative") << "-25" << -25;
        QTest::newRow("trailing letters") << "12abc" << 12;
        QTest::newRow("no digits") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        // Thirty-one zeros followed by 7 read as 0, because the parse stops after 31 characters.
        QTest::newRow("only the first 31 characters count")
            << (QString(31, QLatin1Char('0')) + QStringLiteral("7")) << 0;
    }
    void editBoxesReadAsDecimalIntegers() {
        QFETCH(QString, typed);
        QFETCH(int, value);
        IsolatedSettings home;
        CKestrovaDlg window;
        // Without a page argument the dialog falls back to its own defaults.
        CCalibrationDialog dialog(window, kAnalogInput1);
        dialog.DeadbandBox().setText(typed);
        dialog.OnTimer();
        QCOMPARE(dialog.Values().deadband, value);
        // Without a controller the raw value reads 0.
        QCOMPARE(dialog.RawBox().text(), QStringLiteral("0"));
    }

    void withoutAControllerCaptureChangesNothing() {
        IsolatedSettings home;
        CKestrovaDlg window;
        CCalibrationDialog dialog(window, kAnalogInput1);
        const CalibrationValues before = dialog.Values();
        // The defaults without a controller are linearity 0, min 1000, center 1500, max 2000 and
        // deadband 20.
        QCOMPARE(before, (CalibrationValues{0, 1000, 1500, 2000, 20}));
        dialog.CalibrationButton().click();
        dialog.OnTimer();
        QCOMPARE(dialog.Values(), before);
        dialog.reject();
    }

    void aSafetyCheckThatCannotBeReadIsNotSwitchedOff() {
        IsolatedSettings home;
        CKestrovaDlg window;
        RecordingController controller;
        controller.values[{221, 1}] = 1500;
        // The safety-check read fails, so the dialog has no value it could restore afterwards.
        controller.failing.push_back({23, 0});
        window.SetCurrentController(&controller);
        CCalibrationDialog dialog(window, kAnalogInput1);
        dialog.CalibrationButton().click();
        dialog.reject();
        // No write at all: the check is not switched off when its value was never read.
        QVERIFY(controller.Writes().empty());
        window.SetCurrentController(nullptr);
    }

    void thePlotShowsBothCurvesOnTheFixedScales() {
        IsolatedSettings home;
        CKestrovaDlg window;
        CCalibrationDialog dialog(window, kAnalogInput1);
        auto& plot = dialog.Plot();
        dialog.OnTimer();
        // Picture() exists only after a paint, and a tick alone does not paint.
        QVERIFY(!plot.HasPicture());               // nothing before the first paint
        dialog.LinearityList().setCurrentIndex(2); // Exp Medium
        dialog.DeadbandBox().setText(QStringLiteral("100"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Waits until the exposed dialog has painted the plot at least once.
        QTRY_VERIFY(plot.HasPicture());
        dialog.OnTimer();
        const QImage picture = plot.Picture();
        // Builds the plot's fixed scale from its height, to map values to pixel positions.
        const CalibrationPlotScale s{plot.height()};

        // Value 0 maps to x = 30, leaving a 30-pixel left margin.
        QCOMPARE(s.Px(0.0), 30);
        QCOMPARE(PixelAt(picture, 5, 5), QColor(Qt::white));
        // The light green fill sits inside the calibrated range, away from the deadband.
        QCOMPARE(PixelAt(picture, s.Px(0.1), s.Py(0.5)), QColor(230, 250, 230));
        // Deadband 1450 .. 1550 of 1000 .. 2000: x from 0.45 to 0.55.
        QCOMPARE(PixelAt(picture, s.Px(0.5) + 3, s.Py(0.9)), QColor(190, 220, 190));
        QCOMPARE(PixelAt(picture, s.Px(0.2), s.Py(0.5) + 4), QColor(196, 196, 196)); // grid
        QCOMPARE(PixelAt(picture, s.Px(-0.05), s.Py(0)), QColor(Qt::black));         // axis
        // At t = 0.8 (raw 1800): (1800 - 1550) / 450 normalised, squared by "Exp Medium".
        const double normalized = 250.0 / 450.0;
        // The blue curve is the unshaped response at the normalised value.
        QCOMPARE(PixelAt(picture, s.Px(0.8), s.Py(normalized)), QColor(0, 0, 255));
        // The red curve is the "Exp Medium" response, the normalised value squared.
        QCOMPARE(PixelAt(picture, s.Px(0.8), s.Py(normalized * normalized)), QColor(255, 0, 0));
        dialog.reject();
    }
};

QTEST_MAIN(CalibrationDialogTest)
#include "CalibrationDialogTest.moc"
