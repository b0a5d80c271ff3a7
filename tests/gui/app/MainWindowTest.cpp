/*
 * Qt Test cases for the main dialog CKestrovaDlg: its tabs, keys, plot toggle, emergency stop,
 * help button and settings. Each case creates an IsolatedSettings home before the window, so the
 * Kestrova.ini the window reads when it is built and writes when it is destroyed lies in that
 * directory. Cases that need saved state either write the file first or let one window go out of
 * scope before a second one starts.
 */
#include "GuiTestMain.h"
#include "support/MessageBoxCatcher.h"
#include "support/RecordingController.h"
#include "support/WindowInput.h"

#include "app/KestrovaDlg.h"
#include "app/TabDialog.h"
#include "monitor/RealTimePlotDlg.h"
#include "settings/AppIni.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWindow>

using kestrova::CAppIni;
using kestrova::gui::CKestrovaDlg;
using kestrova::test::IsolatedSettings;
using kestrova::test::RecordingController;

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Writes only tabSel into a fresh Kestrova.ini under the isolated home. It must run before
    // CKestrovaDlg is built, because the window takes its start tab from this file.
    static void WriteSettings(const IsolatedSettings& home, int tabSel) {
        CAppIni settings(home.Dir() / "Kestrova.ini", false);
        settings.tabSel = tabSel;
        QVERIFY(settings.Save());
    }

private slots:
    // With the five tabs checked in tabTitlesInOrder, the valid indices are 0 to 4: a saved 7 is
    // shown as the last tab (4), -3 as the first (0), and 2 is kept.
    void savedTabIndexIsClamped_data() {
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("shown");
        QTest::newRow("beyond the last") << 7 << 4;
        QTest::newRow("negative") << -3 << 0;
        QTest::newRow("in range") << 2 << 2;
    }
    void savedTabIndexIsClamped() {
        QFETCH(int, saved);
        QFETCH(int, shown);
        IsolatedSettings home;
        WriteSettings(home, saved);
        CKestrovaDlg window;
        QCOMPARE(window.Tabs().ShownIndex(), shown);
        // The dialog's own record and the tab widget's current index must both hold the clamped
        // value.
        QCOMPARE(window.Tabs().currentIndex(), shown);
    }

    void tabTitlesInOrder() {
        IsolatedSettings home;
        CKestrovaDlg window;
        const QStringList titles = {"Controller List", "Motor Control", "IO Monitoring",
                                    "Configuration", "Script"};
        QCOMPARE(window.Tabs().count(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(window.Tabs().tabText(i), titles[i]);
        }
        QCOMPARE(window.windowTitle(), QStringLiteral("ZARVO - Kestrova"));
    }

    void enterKeepsTheWindowOpenEscapeClosesIt() {
        IsolatedSettings home;
        CKestrovaDlg window;
        window.show();
        // Key events reach the dialog only once it is shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(window.isVisible());
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    void realTimePlotTwiceRestoresVisibility() {
        IsolatedSettings home;
        CKestrovaDlg window;
        const bool before = window.RealTimePlot().isVisible();
        window.ToggleRealTimePlot();
        QCOMPARE(window.RealTimePlot().isVisible(), !before);
        // showPlot follows visibility as 0 or 1. Starting hidden, the first toggle gives visible
        // and 1, and the second gives hidden and 0.
        QCOMPARE(window.Settings().showPlot, before ? 0 : 1);
        window.ToggleRealTimePlot();
        QCOMPARE(window.RealTimePlot().isVisible(), before);
        QCOMPARE(window.Settings().showPlot, before ? 1 : 0);
    }

    void plotVisibilityIsRestoredAtTheNextStart() {
        IsolatedSettings home;
        {
            // This window lives in its own scope, so its destruction saves the shown plot before
            // the second window reads the file. A fresh home starts with the plot hidden, so one
            // toggle shows it.
            CKestrovaDlg window;
            window.ToggleRealTimePlot();
            QVERIFY(window.RealTimePlot().isVisible());
        }
        CKestrovaDlg again;
        QVERIFY(again.RealTimePlot().isVisible());
        QCOMPARE(again.Settings().showPlot, 1);
    }

    void emergencyStopSendsFiveWritesInOrder() {
        IsolatedSettings home;
        CKestrovaDlg window;
        RecordingController controller;
        controller.failing.push_back({101, 1}); // a failed write must not stop the sequence
        window.SetCurrentController(&controller);
        window.EmergencyStop();
        using E = RecordingController::Exchange;
        // The vector comparison checks each exchange in its place, so a write listed in failing
        // must still appear, and the writes after it must still follow.
        const std::vector<E> expected = {{true, 7, 0, 9},
                                         {true, 101, 1, 7},
                                         {true, 101, 2, 7},
                                         {true, 101, 1, 0},
                                         {true, 101, 2, 0}};
        QVERIFY(controller.exchanges == expected);
        // controller is declared after window and so is destroyed first; detaching it here keeps
        // the window from holding a dangling pointer.
        window.SetCurrentController(nullptr);
    }

    void emergencyStopWithoutControllerSendsNothing() {
        IsolatedSettings home;
        CKestrovaDlg window;
        RecordingController controller;
        window.SetCurrentController(&controller);
        // Setting and then clearing shows that nullptr detaches an earlier controller, not merely
        // that none was ever set.
        window.SetCurrentController(nullptr);
        window.EmergencyStop();
        QVERIFY(controller.exchanges.empty());
    }

    // "?" (or F1) opens the guide beside the program; where no browser can be started it says
    // where the guide is instead of doing nothing.
    void helpWithoutABrowserSaysWhereTheGuideIs_data() {
        QTest::addColumn<bool>("browserStarts");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("a browser") << true << false;
        QTest::newRow("no browser") << false << false;
        QTest::newRow("F1") << true << true;
    }
    void helpWithoutABrowserSaysWhereTheGuideIs() {
        QFETCH(bool, browserStarts);
        QFETCH(bool, byKey);
        IsolatedSettings home;
        CKestrovaDlg window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QUrl asked;
        // Replaces the opener, so no browser is started: the lambda records the URL asked for and
        // reports success or failure from the row.
        window.SetUrlOpener([&](const QUrl& url) {
            asked = url;
            return browserStarts;
        });
        // Created before the click, so a message box that the click opens is recorded instead of
        // blocking the test.
        kestrova::test::MessageBoxCatcher boxes;
        if (byKey) {
            // F1 sent to the window handle reaches the dialog only while the window is active.
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTest::keyClick(window.windowHandle(), Qt::Key_F1);
        } else {
            kestrova::test::ClickInWindow(
                kestrova::test::ButtonWithText(window, QStringLiteral("?")));
        }
        const QString guide =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help.html"));
        // A button's shortcut presses it visibly first, then clicks.
        QTRY_COMPARE(asked, QUrl::fromLocalFile(guide));
        if (browserStarts) {
            QVERIFY(boxes.texts.isEmpty());
        } else {
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY2(boxes.texts[0].contains(guide), qPrintable(boxes.texts[0]));
        }
    }

    void settingsAreWrittenAtExit() {
        IsolatedSettings home;
        {
            CKestrovaDlg window;
            // Tab 3 is selected and the window destroyed inside this scope; a separate CAppIni
            // then loads tabSel=3 back from the file.
            window.Tabs().SelectTab(3);
        }
        CAppIni saved(home.Dir() / "Kestrova.ini", false);
        QVERIFY(saved.Load());
        QCOMPARE(saved.tabSel, 3);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
