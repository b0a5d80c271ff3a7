/*
 * Tests the live plot window that the main window owns. The cases cover how the mouse wheel steps
 * the value range, trace names and colours from the graph settings, and sampling on each tick
 * through a recording controller. They also cover CSV export, input given through the window
 * system while the main window runs modally, and where the window is placed and what it stores
 * when it goes. Every test first writes its settings into an isolated home with WriteSettings,
 * because the main window reads them when it is constructed. main creates a desktop-sized
 * offscreen screen before the QApplication, so the placement tests have room beside the main
 * window.
 */
#include "GuiTestMain.h"
#include "support/DesktopScreen.h"
#include "support/RecordingController.h"
#include "support/WindowInput.h"

#include "app/KestrovaDlg.h"
#include "monitor/ObjectsSelectionDlg.h"
#include "monitor/RealTimePlotDlg.h"
#include "settings/AppIni.h"
#include "widgets/strip_chart/OScopeCtrl.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using kestrova::CAppIni;
using kestrova::kNoValue;
using kestrova::gui::CKestrovaDlg;
using kestrova::gui::CObjectsSelectionDlg;
using kestrova::gui::CRealTimePlotDlg;
using kestrova::test::AnswerNextModal;
using kestrova::test::ButtonWithText;
using kestrova::test::ClickInWindow;
using kestrova::test::CloseBoxOf;
using kestrova::test::IsolatedSettings;
using kestrova::test::RecordingController;
using kestrova::test::RunWhileModal;
using kestrova::test::WheelInWindow;

namespace {

// Settings written before the main window (and so the plot window) starts.
void WriteSettings(const IsolatedSettings& home, const std::function<void(CAppIni&)>& change) {
    CAppIni settings(home.Dir() / "Kestrova.ini", false);
    change(settings);
    QVERIFY(settings.Save());
}

// Sends the wheel event straight to the widget, at its middle, as a non-spontaneous event.
// WheelInWindow instead goes through the window system. A delta of 120 is one notch of a usual
// mouse wheel.
void Wheel(QWidget& target, int delta) {
    const QPointF at(target.width() / 2.0, target.height() / 2.0);
    QWheelEvent event(at, target.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&target, &event);
}

} // namespace

class RealTimePlotDlgTest : public QObject {
    Q_OBJECT

private slots:
    // Each row is (stored range, wheel delta, range after one step). Forward and backward move one
    // rung of the ladder, as between 400 and 1000. The bottom (1) and the top (400000) do not move
    // past their ends. A stored 0 goes forward to 1.
    void wheelStepsTheRangeLadder_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("expected");
        QTest::newRow("400 forward") << 400 << 120 << 1000;
        QTest::newRow("1000 backward") << 1000 << -120 << 400;
        QTest::newRow("1 backward") << 1 << -120 << 1;
        QTest::newRow("400000 forward") << 400000 << 120 << 400000;
        QTest::newRow("0 stored, forward") << 0 << 120 << 1;
    }
    void wheelStepsTheRangeLadder() {
        QFETCH(int, start);
        QFETCH(int, delta);
        QFETCH(int, expected);
        IsolatedSettings home;
        WriteSettings(home, [&](CAppIni& s) { s.valueRange = start; });
        CKestrovaDlg window;
        CRealTimePlotDlg& plot = window.RealTimePlot();
        Wheel(plot, delta);
        // One step must reach the plot's half range, the stored setting and the bounds of the
        // traces alike. The first trace gets +range as its upper bound and the eighth gets -range
        // as its lower bound.
        QCOMPARE(plot.HalfRange(), double(expected));
        QCOMPARE(window.Settings().valueRange, expected);
        QCOMPARE(plot.Chart().Trace(0).upper, double(expected));
        QCOMPARE(plot.Chart().Trace(7).lower, -double(expected));
    }

    // A name joins the object, the channel number when it is not 0, the unit, and the scale when
    // it is not x1. For example, Velocity on channel 2 at scale 12 becomes "Velocity 2 [RPM]
    // (x10)". An unconfigured slot gets an empty name.
    void traceNamesFollowTheGraphSettings() {
        IsolatedSettings home;
        WriteSettings(home, [](CAppIni& s) {
            s.graphVariable[0] = 1; // Battery Voltage
            s.graphChannel[0] = 0;
            s.graphVariable[1] = 12; // Velocity
            s.graphChannel[1] = 2;
            s.graphScale[1] = 12;
            s.graphColor[1] = 0x00FF00;
        });
        CKestrovaDlg window;
        const auto& chart = window.RealTimePlot().Chart();
        QCOMPARE(chart.TraceName(0), QStringLiteral("Battery Voltage [V]"));
        QCOMPARE(chart.TraceName(1), QStringLiteral("Velocity 2 [RPM] (x10)"));
        QCOMPARE(chart.TraceName(2), QString());
        QCOMPARE(chart.Trace(1).colour, QColor(0, 255, 0));
    }

    // A tick reads only while the plot is shown, not paused and a controller is current. Each
    // configured slot is read once, in slot order. Slot 0 keeps the default channel 1, so object
    // 12 is read from (124, 1). Slot 3 (object 13, channel 2) is read from (125, 2).
    void aTickReadsEveryGraphOnlyWhenShownRunningAndConnected() {
        IsolatedSettings home;
        WriteSettings(home, [](CAppIni& s) {
            s.graphVariable[0] = 12; // Velocity 1, float
            s.graphVariable[3] = 13; // Position 2, integer, x10
            s.graphChannel[3] = 2;
            s.graphScale[3] = 12;
        });
        CKestrovaDlg window;
        CRealTimePlotDlg& plot = window.RealTimePlot();
        RecordingController controller;
        controller.values[{124, 1}] = 250.5;
        controller.values[{125, 2}] = -7;
        // The history may already hold columns, so the columns this test adds are indexed from
        // this size.
        const size_t before = plot.Chart().History().Size();

        plot.hide();
        window.SetCurrentController(&controller);
        plot.SampleTick();
        QVERIFY(controller.exchanges.empty()); // hidden: nothing is read

        plot.show();
        window.SetCurrentController(nullptr);
        plot.SampleTick();
        // With no controller no column is added at all, rather than a column of empty values.
        QCOMPARE(plot.Chart().History().Size(), before); // no controller: the chart stands still

        window.SetCurrentController(&controller);
        plot.SampleTick();
        const std::vector<RecordingController::Exchange> expected = {{false, 124, 1, 0.0},
                                                                     {false, 125, 2, 0.0}};
        QCOMPARE(controller.exchanges, expected);
        const auto& column = plot.Chart().History().Column(before);
        QCOMPARE(column[0], 250.5);
        // Slot 3 has scale x10, so the raw -7 is stored as -70. Slot 1 is unconfigured and holds
        // kNoValue.
        QCOMPARE(column[3], -70.0);
        QCOMPARE(column[1], kNoValue);

        plot.SetPaused(true);
        plot.SampleTick();
        QCOMPARE(controller.exchanges.size(), size_t(2)); // paused: nothing is read
        plot.SetPaused(false);
        controller.failing.push_back({124, 1});
        plot.SampleTick();
        // A failed read gives infinity in that slot's column only; slot 3, read in the same tick,
        // still gets its value.
        QVERIFY(std::isinf(plot.Chart().History().Column(before + 1)[0]));
        QCOMPARE(plot.Chart().History().Column(before + 1)[3], -70.0);
        // The controller is a local declared after the window, so it is destroyed first. Clearing
        // it here keeps the window from holding a pointer to it while the window is destroyed.
        window.SetCurrentController(nullptr);
    }

    // The export writes one header line of the configured trace names, then one line per tick.
    // Values appear in their shortest form, so 24.5 stays "24.5" and 100000 is not written in
    // exponent form. Object 1 on channel 0 is read from (8, 0), and object 3 on channel 4 from
    // (56, 4).
    void csvExportRoundTripsTheSamples() {
        IsolatedSettings home;
        WriteSettings(home, [](CAppIni& s) {
            s.graphVariable[0] = 1; // Battery Voltage [V]
            s.graphChannel[0] = 0;
            s.graphVariable[2] = 3; // User Value 4
            s.graphChannel[2] = 4;
        });
        CKestrovaDlg window;
        CRealTimePlotDlg& plot = window.RealTimePlot();
        plot.show();
        RecordingController controller;
        window.SetCurrentController(&controller);
        const double volts[] = {24.5, 24.25, 23.75};
        const int users[] = {3, -12, 100000};
        for (int i = 0; i < 3; ++i) {
            controller.values[{8, 0}] = volts[i];
            controller.values[{56, 4}] = users[i];
            plot.SampleTick();
        }
        window.SetCurrentController(nullptr);
        const auto path = home.Dir() / "plot.csv";
        QVERIFY(plot.SaveCsv(QString::fromStdString(path.string())));
        QCOMPARE(QString::fromStdString(kestrova::test::TempDir::ReadFile(path)),
                 QStringLiteral("Battery Voltage [V],User Value 4\n"
                                "24.5,3\n24.25,-12\n23.75,100000\n"));
        // The directory "no" is never created, so the file cannot be opened and SaveCsv returns
        // false.
        QVERIFY(!plot.SaveCsv(QString::fromStdString((home.Dir() / "no" / "x.csv").string())));
    }

    // The main window runs modally, as the program runs it; the plot window is what a person
    // reaches for meanwhile, with the mouse, through the window system.
    void thePlotTakesInputWhileTheMainWindowRunsModally() {
        IsolatedSettings home;
        WriteSettings(home, [](CAppIni& s) {
            // showPlot makes the plot appear together with the main window. Starting from 1000,
            // one wheel step forward gives 2000.
            s.showPlot = 1;
            s.valueRange = 1000;
        });
        const QString csv = QString::fromStdString((home.Dir() / "trace.csv").string());
        // The steps run inside the main window's event loop, so they store their results here. The
        // results are checked after the window is gone, together with the settings it saved.
        bool paused = false;
        double rangeAfterWheel = 0.0;
        QString firstTraceName;
        bool hiddenByCloseBox = false;
        {
            CKestrovaDlg window;
            CRealTimePlotDlg& plot = window.RealTimePlot();
            // The main window's exec() blocks until the steps end it or, if they don't,
            // RunWhileModal rejects it.
            RunWhileModal(window, [&] {
                QVERIFY(QTest::qWaitForWindowExposed(&plot));
                ClickInWindow(ButtonWithText(plot, QStringLiteral("Pause")));
                paused = plot.IsPaused();

                WheelInWindow(plot.Chart(), 120);
                rangeAfterWheel = plot.HalfRange();

                // The answer has to be set up before the click, because the click does not return
                // until the selection dialog's exec() ends.
                AnswerNextModal([](QDialog& dialog) {
                    auto* selection = qobject_cast<CObjectsSelectionDlg*>(&dialog);
                    if (selection != nullptr) {
                        selection->ObjectList(0).setCurrentIndex(12); // Velocity
                        ClickInWindow(ButtonWithText(*selection, QStringLiteral("OK")));
                    }
                });
                ClickInWindow(ButtonWithText(plot, QStringLiteral("Objects Selection")));
                firstTraceName = plot.Chart().TraceName(0);

                AnswerNextModal([&csv](QDialog& dialog) {
                    if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                        // The file dialog is given the path and accepted, so the click on "Save
                        // CSV..." writes the file at that path.
                        files->selectFile(csv);
                        QMetaObject::invokeMethod(files, "accept");
                    }
                });
                ClickInWindow(ButtonWithText(plot, QStringLiteral("Save CSV...")));

                // The close box only hides the plot; it stays alive and is checked as not visible.
                CloseBoxOf(plot);
                hiddenByCloseBox = !plot.isVisible();
            });
        }
        QVERIFY(paused);
        QCOMPARE(rangeAfterWheel, 2000.0);
        QCOMPARE(firstTraceName, QStringLiteral("Velocity 1 [RPM]"));
        QVERIFY(QFileInfo::exists(csv));
        QVERIFY(hiddenByCloseBox);
        // The window saved the settings on destruction: showPlot is 0 after the close box, the
        // range is 2000 after the wheel step, and object 12 comes from the selection dialog.
        CAppIni stored(home.Dir() / "Kestrova.ini", false);
        QVERIFY(stored.Load());
        QCOMPARE(stored.showPlot, 0);
        QCOMPARE(stored.valueRange, 2000);
        QCOMPARE(stored.graphVariable[0], 12);
    }

    void withoutAStoredPlaceThePlotGoesBesideTheMainWindow() {
        // Narrower than the default DesktopScreen width, the plot may not fit beside the main
        // window, so the test does not run.
        if (QGuiApplication::primaryScreen()->size().width() < 2560) {
            QSKIP("needs a screen with room beside the main window");
        }
        IsolatedSettings home;
        WriteSettings(home, [](CAppIni& s) {
            s.showPlot = 1;
            s.plotDx = 300;
            s.plotDy = 200;
        });
        // The settings file as a first run leaves it: no place of the plot yet.
        {
            CAppIni settings(home.Dir() / "Kestrova.ini", false);
            settings.Load();
            std::string content = kestrova::test::TempDir::ReadFile(home.Dir() / "Kestrova.ini");
            // WriteSettings saved both keys as "=0" lines. Each must be found, and it is erased
            // with its newline so that the file has no place for the plot.
            for (const char* key : {"_plotSx=0\n", "_plotSy=0\n"}) {
                const size_t at = content.find(key);
                QVERIFY(at != std::string::npos);
                content.erase(at, std::strlen(key));
            }
            kestrova::test::TempDir::WriteFile(home.Dir() / "Kestrova.ini", content);
        }
        CKestrovaDlg window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const CRealTimePlotDlg& plot = window.RealTimePlot();
        const QRect screen = window.screen()->availableGeometry();
        // With no stored place the plot must not overlap the main window's frame and must lie
        // wholly in the screen's available area.
        QVERIFY(!plot.frameGeometry().intersects(window.frameGeometry()));
        QVERIFY(screen.contains(plot.frameGeometry()));
    }

    void aStoredPlaceIsKept() {
        IsolatedSettings home;
        WriteSettings(home, [](CAppIni& s) {
            s.showPlot = 1;
            s.plotSx = 40;
            s.plotSy = 30;
            s.plotDx = 300;
            s.plotDy = 200;
        });
        CKestrovaDlg window;
        QCOMPARE(window.RealTimePlot().pos(), QPoint(40, 30));
    }

    // The window saves the place and size when it goes. A plot that was never shown keeps the
    // values already stored.
    void placeAndSizeAreStoredWhenTheWindowGoes_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown and resized") << true;
        QTest::newRow("never shown: the stored place stays") << false;
    }
    void placeAndSizeAreStoredWhenTheWindowGoes() {
        QFETCH(bool, shown);
        IsolatedSettings home;
        WriteSettings(home, [](CAppIni& s) {
            s.plotSx = 21;
            s.plotSy = 22;
            s.plotDx = 700;
            s.plotDy = 380;
        });
        {
            CKestrovaDlg window;
            CRealTimePlotDlg& plot = window.RealTimePlot();
            if (shown) {
                plot.show();
                QVERIFY(QTest::qWaitForWindowExposed(&plot));
                // The plot is resized and then moved, so both the size and the position differ
                // from the stored 21, 22, 700 and 380.
                plot.resize(640, 360);
                plot.move(30, 40);
            }
        }
        CAppIni settings(home.Dir() / "Kestrova.ini", false);
        settings.Load();
        QCOMPARE(settings.plotDx, shown ? 640 : 700);
        QCOMPARE(settings.plotDy, shown ? 360 : 380);
        QCOMPARE(settings.plotSx, shown ? 30 : 21);
        QCOMPARE(settings.plotSy, shown ? 40 : 22);
    }
};

int main(int argc, char** argv) {
    // Room beside the main window, as on a desktop.
    const kestrova::test::DesktopScreen screen;
    QApplication application(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    RealTimePlotDlgTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "RealTimePlotDlgTest.moc"
