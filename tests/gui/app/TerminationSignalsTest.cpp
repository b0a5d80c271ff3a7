/*
 * Tests CTerminationSignals, which catches SIGTERM, SIGHUP and SIGINT while it exists and passes
 * each signal to its callback later from the event loop, not inside the handler. It puts the
 * earlier handlers back when destroyed, and it takes no signals while another instance already
 * watches. CloseWhenDialogsAllow is checked against a dialog that refuses to close once. The last
 * case starts the built program as a child process, ends it with each signal, and expects a normal
 * exit and a written settings file.
 */
#include "GuiTestMain.h"

#include "app/TerminationSignals.h"

#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <vector>

using kestrova::gui::CloseWhenDialogsAllow;
using kestrova::gui::CTerminationSignals;
using kestrova::test::IsolatedSettings;

namespace {

// A dialog that stays open on the first request to close, as a running transfer does.
class StubbornDialog : public QDialog {
public:
    // The number of reject() calls ignored before the dialog closes; with 1, the first request to
    // close is refused.
    int refusals = 1;
    void reject() override {
        if (refusals > 0) {
            --refusals;
            return;
        }
        QDialog::reject();
    }
};

// Reads the installed handler without changing it, because the new action passed is null.
void (*CurrentHandler(int signal))(int) {
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// True once the process has a handler of its own for the signal (from /proc/PID/status).
bool CatchesSignal(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            // SigCgt is a hexadecimal mask with bit signal-1 set for each caught signal: SIGTERM,
            // 15 on Linux, is bit 14, which is mask 0x4000.
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (1ULL << (signal - 1))) != 0;
        }
    }
    return false;
}

} // namespace

class TerminationSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void eachSignalArrivesOnTheEventLoop_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void eachSignalArrivesOnTheEventLoop() {
        QFETCH(int, signal);
        std::vector<int> received;
        CTerminationSignals watcher([&received](int s) { received.push_back(s); });
        QVERIFY(watcher.IsWatching());
        QVERIFY(::raise(signal) == 0);
        // The handler only writes to the pipe; the call waits for the event loop.
        QVERIFY(received.empty());
        // QTRY_COMPARE runs the event loop until the callback has received exactly this one
        // signal, or until it times out.
        QTRY_COMPARE(received, std::vector<int>{signal});
    }

    void theEarlierHandlersComeBack() {
        // A handler of the test's own, so "back" is told apart from "reset to the default".
        struct sigaction mine = {};
        mine.sa_handler = SIG_IGN;
        struct sigaction original = {};
        // SIGHUP is set to SIG_IGN so that a restored handler differs from the default one. The
        // original is kept so it can be put back after the check.
        QVERIFY(sigaction(SIGHUP, &mine, &original) == 0);
        const std::vector<void (*)(int)> before = {CurrentHandler(SIGTERM), CurrentHandler(SIGHUP),
                                                   CurrentHandler(SIGINT)};
        {
            CTerminationSignals watcher([](int) {});
            QVERIFY(CurrentHandler(SIGTERM) != before[0]);
            QVERIFY(CurrentHandler(SIGHUP) != before[1]);
            QVERIFY(CurrentHandler(SIGINT) != before[2]);
        }
        const std::vector<void (*)(int)> after = {CurrentHandler(SIGTERM), CurrentHandler(SIGHUP),
                                                  CurrentHandler(SIGINT)};
        // Restored before the checks, so a failing QVERIFY does not leave SIGHUP ignored for later
        // cases.
        sigaction(SIGHUP, &original, nullptr);
        QVERIFY(after == before);
        QVERIFY(before[1] == SIG_IGN);
    }

    void aSecondWatcherStandsAsideAndTheFirstKeepsWorking() {
        int first = 0;
        CTerminationSignals watcher([&first](int) { ++first; });
        {
            CTerminationSignals second([](int) { QFAIL("the second watcher was called"); });
            // Destroying the second watcher must not remove the first watcher's handlers: the
            // SIGTERM raised below must still reach the first callback.
            QVERIFY(!second.IsWatching());
        }
        QVERIFY(::raise(SIGTERM) == 0);
        QTRY_COMPARE(first, 1);
    }

    void dialogsInFrontCloseFirstAndAreAskedAgain() {
        QDialog mainWindow;
        mainWindow.setModal(true);
        mainWindow.show();
        StubbornDialog front;
        front.setModal(true);
        front.show();
        // CloseWhenDialogsAllow is called only once the refusing dialog is the active modal one,
        // in front of the main window.
        QTRY_COMPARE(QApplication::activeModalWidget(), &front);
        CloseWhenDialogsAllow(mainWindow);
        // Refused once: the main window waits for it.
        QVERIFY(front.isVisible());
        QVERIFY(mainWindow.isVisible());
        // A later attempt closes the front dialog, and only after that is the main window
        // rejected.
        QTRY_VERIFY(!front.isVisible());
        QTRY_VERIFY(!mainWindow.isVisible());
        QCOMPARE(mainWindow.result(), int(QDialog::Rejected));
    }

    void theProgramWritesItsSettingsWhenEnded_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("session ends (SIGTERM)") << SIGTERM;
        QTest::newRow("Ctrl-C in its terminal (SIGINT)") << SIGINT;
        QTest::newRow("terminal closed (SIGHUP)") << SIGHUP;
    }
    void theProgramWritesItsSettingsWhenEnded() {
        QFETCH(int, signal);
        IsolatedSettings home;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(qEnvironmentVariable("KESTROVA_BIN_DIR") + "/src/gui/kestrova", {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        // The signal is sent only after the child has installed its handler. Before that, the
        // default action would end it abnormally, and no settings would be written.
        QTRY_VERIFY_WITH_TIMEOUT(CatchesSignal(program.processId(), signal), 20000);
        const QString settingsFile =
            QString::fromStdString((home.Dir().Path() / "Kestrova.ini").string());
        // The file must not exist yet, so finding it afterwards shows the program wrote it while
        // ending.
        QVERIFY(!QFile::exists(settingsFile));

        QVERIFY(::kill(static_cast<pid_t>(program.processId()), signal) == 0);
        QVERIFY(program.waitForFinished(20000));
        // A normal exit with code 0 shows that the signal was handled rather than ending the
        // process directly.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QFile settings(settingsFile);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("winSx="));
    }
};

QTEST_MAIN(TerminationSignalsTest)
#include "TerminationSignalsTest.moc"
