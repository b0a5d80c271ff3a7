// The program's own options: pictures only read, and demo motion only goes with pictures.
#include "app/KestrovaApp.h"

#include <QTest>

using kestrova::gui::CKestrovaApp;
using kestrova::gui::StartOptions;

// Feeds argument lists to CKestrovaApp::ParseOptions and checks whether each is accepted, what
// error text comes back and which options were filled.
class KestrovaAppTest : public QObject {
    Q_OBJECT

private slots:
    void options_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<bool>("demoMotion");
        QTest::newRow("none") << QStringList{} << true << QString() << false;
        QTest::newRow("pictures") << QStringList{"--screenshots", "out"} << true << "out" << false;
        QTest::newRow("pictures with motion")
            << QStringList{"--screenshots", "out", "--demo-motion"} << true << "out" << true;
        QTest::newRow("motion first")
            << QStringList{"--demo-motion", "--screenshots", "out"} << true << "out" << true;
        // Rejected even though the flag is known: demo motion needs --screenshots. Its demoMotion
        // column is not compared, since options are only checked when a row is accepted.
        QTest::newRow("motion without pictures")
            << QStringList{"--demo-motion"} << false << QString() << true;
        QTest::newRow("pictures without a directory")
            << QStringList{"--screenshots"} << false << QString() << false;
        QTest::newRow("unknown") << QStringList{"--move"} << false << QString() << false;
    }
    void options() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, accepted);
        QFETCH(QString, directory);
        QFETCH(bool, demoMotion);
        // The program name goes first, as in argv, so the rows list only the options.
        arguments.prepend(QStringLiteral("kestrova"));
        StartOptions options;
        QString error;
        QCOMPARE(CKestrovaApp::ParseOptions(arguments, options, error), accepted);
        // An error message comes back exactly when the arguments are refused.
        QCOMPARE(error.isEmpty(), accepted);
        if (accepted) {
            QCOMPARE(options.screenshotDirectory, directory);
            QCOMPARE(options.demoMotion, demoMotion);
        }
    }
};

// No widgets are made, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(KestrovaAppTest)
#include "KestrovaAppTest.moc"
