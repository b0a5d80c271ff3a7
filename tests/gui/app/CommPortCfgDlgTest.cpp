/*
 * Drives the port settings dialog through its widgets and checks both the in-memory settings
 * object and a second copy read back from the file. Each test builds a PortDialog, so settings
 * live in a fresh directory named by KESTROVA_HOME and the dialog edits that one CAppIni. Save
 * writes it and leaves the dialog open, while Close or Escape hides it and keeps only what was
 * saved. Data slots feed rows to the slot of the same name.
 */
#include "GuiTestMain.h"
#include "support/MessageBoxCatcher.h"

#include "app/CommPortCfgDlg.h"

#include "settings/AppIni.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>

using kestrova::CAppIni;
using kestrova::gui::CCommPortCfgDlg;
using kestrova::test::IsolatedSettings;
using kestrova::test::MessageBoxCatcher;

namespace {

// The dialog on settings kept in a fresh directory; nothing is on disk until "Save".
struct PortDialog {
    // Declared first so the directory exists before the settings name a file in it, and destroyed
    // last, after the dialog and settings.
    IsolatedSettings home;
    CAppIni settings{home.Dir() / "Kestrova.ini", false};
    std::unique_ptr<CCommPortCfgDlg> dialog;

    void Open() {
        dialog = std::make_unique<CCommPortCfgDlg>(settings);
        dialog->show();
    }
    // Each name must be one the dialog gives a child widget, since the found pointer is
    // dereferenced directly.
    QLineEdit& Box(const char* name) { return *dialog->findChild<QLineEdit*>(name); }
    QComboBox& List(const char* name) { return *dialog->findChild<QComboBox*>(name); }
    QPushButton& Button(const char* name) { return *dialog->findChild<QPushButton*>(name); }
    QPlainTextEdit& OtherPorts() { return *dialog->findChild<QPlainTextEdit*>("otherPorts"); }
    // A separate CAppIni loaded from the file, so checks on it see what Save wrote rather than the
    // dialog's in-memory copy.
    std::unique_ptr<CAppIni> OnDisk() const {
        auto saved = std::make_unique<CAppIni>(home.Dir() / "Kestrova.ini", false);
        saved->Load();
        return saved;
    }
    bool FileExists() const { return std::filesystem::exists(home.Dir() / "Kestrova.ini"); }
};

} // namespace

class CommPortCfgDlgTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheSettings_data() {
        QTest::addColumn<int>("canBitrate");
        QTest::addColumn<int>("comBaudrate");
        QTest::addColumn<QString>("canShown");
        QTest::addColumn<QString>("baudShown");
        QTest::newRow("defaults") << 0 << 8 << "1M"
                                  << "Auto detect";
        QTest::newRow("250K at 115200") << 3 << 4 << "250K"
                                        << "115200";
        // Index 8 is one past the eight CAN rates and 9 one past the nine baud rates, so the lists
        // open with no entry and empty text.
        QTest::newRow("indexes beyond the lists") << 8 << 9 << ""
                                                  << "";
        QTest::newRow("negative indexes") << -1 << -1 << ""
                                          << "";
    }
    void opensWithTheSettings() {
        QFETCH(int, canBitrate);
        QFETCH(int, comBaudrate);
        QFETCH(QString, canShown);
        QFETCH(QString, baudShown);
        PortDialog port;
        port.settings.scanBegin = 3;
        // A negative scan end is shown as it is; the dialog displays the stored number without
        // changing it.
        port.settings.scanEnd = -7;
        port.settings.trTimeout = 45;
        port.settings.canBitrate = canBitrate;
        port.settings.comBaudrate = comBaudrate;
        port.Open();
        QCOMPARE(port.Box("scanBegin").text(), QStringLiteral("3"));
        QCOMPARE(port.Box("scanEnd").text(), QStringLiteral("-7"));
        QCOMPARE(port.Box("trTimeout").text(), QStringLiteral("45"));
        QCOMPARE(port.List("canBitrate").currentText(), canShown);
        QCOMPARE(port.List("serialBaudrate").currentText(), baudShown);
        QCOMPARE(port.List("canBitrate").count(), 8);
        QCOMPARE(port.List("serialBaudrate").count(), 9);
    }

    void saveStoresWritesAndStaysOpen_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<int>("scanBegin");
        QTest::addColumn<int>("scanEnd");
        QTest::addColumn<int>("trTimeout");
        QTest::newRow("numbers") << "5"
                                 << "3"
                                 << "50" << 5 << 3 << 50;
        QTest::newRow("empty To gives 0") << "1"
                                          << ""
                                          << "30" << 1 << 0 << 30;
        // Only the leading number counts: " +2x" gives 2, "12ms" gives 12, and text without one,
        // or an empty box, gives 0.
        QTest::newRow("leading number taken") << " +2x"
                                              << "-4"
                                              << "12ms" << 2 << -4 << 12;
        QTest::newRow("text gives 0") << "one"
                                      << "1"
                                      << "abc" << 0 << 1 << 0;
    }
    void saveStoresWritesAndStaysOpen() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, timeout);
        QFETCH(int, scanBegin);
        QFETCH(int, scanEnd);
        QFETCH(int, trTimeout);
        PortDialog port;
        port.Open();
        port.Box("scanBegin").setText(from);
        port.Box("scanEnd").setText(to);
        port.Box("trTimeout").setText(timeout);
        port.List("canBitrate").setCurrentIndex(7);
        port.List("serialBaudrate").setCurrentIndex(8);
        port.Button("save").click();

        // Save keeps the dialog open, and the values land both in the shared settings and in the
        // file.
        QVERIFY(port.dialog->isVisible());
        QCOMPARE(port.settings.scanBegin, scanBegin);
        QCOMPARE(port.settings.scanEnd, scanEnd);
        QCOMPARE(port.settings.trTimeout, trTimeout);
        QCOMPARE(port.settings.canBitrate, 7);
        QCOMPARE(port.settings.comBaudrate, 8);
        const auto saved = port.OnDisk();
        QCOMPARE(saved->scanBegin, scanBegin);
        QCOMPARE(saved->scanEnd, scanEnd);
        QCOMPARE(saved->trTimeout, trTimeout);
        QCOMPARE(saved->canBitrate, 7);
        QCOMPARE(saved->comBaudrate, 8);
    }

    void aListWithNothingChosenSavesMinusOne() {
        PortDialog port;
        // 9 is past the end of the nine baud rates, so the list opens with nothing chosen and Save
        // stores its index -1 in memory and file.
        port.settings.comBaudrate = 9;
        port.Open();
        port.Button("save").click();
        QCOMPARE(port.settings.comBaudrate, -1);
        QCOMPARE(port.OnDisk()->comBaudrate, -1);
    }

    void enterSavesToo() {
        PortDialog port;
        port.Open();
        port.Box("scanEnd").setText("6");
        // Return in a line edit saves just like the button and does not close the dialog.
        QTest::keyClick(&port.Box("scanEnd"), Qt::Key_Return);
        QVERIFY(port.dialog->isVisible());
        QCOMPARE(port.OnDisk()->scanEnd, 6);
    }

    void closeDropsWhatWasNotSaved() {
        PortDialog port;
        port.Open();
        port.Box("scanBegin").setText("4");
        port.Button("save").click();
        port.Box("scanBegin").setText("9");
        port.List("serialBaudrate").setCurrentIndex(0);
        port.Button("close").click();
        QVERIFY(!port.dialog->isVisible());
        QCOMPARE(port.settings.scanBegin, 4);
        // Edits after the last Save are thrown away on Close: scanBegin stays 4 and the baud list
        // keeps 8, the value a fresh CAppIni starts with.
        QCOMPARE(port.settings.comBaudrate, 8);
        QCOMPARE(port.OnDisk()->scanBegin, 4);
    }

    void closeWithoutSaveWritesNothing() {
        PortDialog port;
        port.Open();
        port.Box("scanBegin").setText("4");
        QTest::keyClick(port.dialog.get(), Qt::Key_Escape);
        QVERIFY(!port.dialog->isVisible());
        // 1 is a fresh CAppIni's scanBegin; Escape dropped the edit and no file was ever created.
        QCOMPARE(port.settings.scanBegin, 1);
        QVERIFY(!port.FileExists());
    }

    void otherPortsShowOneEntryALineAndSaveAsTheScanList() {
        PortDialog port;
        // The scan list is stored as one string with ';' between entries; the field shows one
        // entry a line, with the blank after ';' gone.
        port.settings.scanPorts = "/dev/pts/4; tcp://127.0.0.1:2000";
        port.Open();
        QCOMPARE(port.OtherPorts().toPlainText(),
                 QStringLiteral("/dev/pts/4\ntcp://127.0.0.1:2000"));
        port.OtherPorts().setFocus();
        // Ctrl+End moves the caret past the last entry so the typed line is appended.
        QTest::keyClick(&port.OtherPorts(), Qt::Key_End, Qt::ControlModifier);
        // Enter in the field starts a new line; it does not press "Save".
        QTest::keyClick(&port.OtherPorts(), Qt::Key_Return);
        QTest::keyClicks(&port.OtherPorts(), "  slcan:/dev/ttyACM0 ");
        QTest::keyClick(&port.OtherPorts(), Qt::Key_Return);
        QVERIFY(!port.FileExists());
        port.Button("save").click();
        // Saved entries are trimmed, the empty last line is dropped and the rest are joined by ';'
        // without blanks.
        QCOMPARE(port.OnDisk()->scanPorts,
                 std::string("/dev/pts/4;tcp://127.0.0.1:2000;slcan:/dev/ttyACM0"));
        // Tab leaves the field instead of typing a tab into an entry.
        port.OtherPorts().setFocus();
        QTest::keyClick(&port.OtherPorts(), Qt::Key_Tab);
        QVERIFY(!port.OtherPorts().hasFocus());
    }

    void anOtherPortsEntryTheFileCannotHoldIsNamedAndNothingSaved() {
        PortDialog port;
        port.Open();
        port.Box("scanEnd").setText("5");
        // ';' separates entries of the stored list, so an entry containing it cannot be kept; Save
        // shows one message naming it, writes no file and stays open.
        port.OtherPorts().setPlainText(QStringLiteral("/dev/pts/2\n/tmp/a;b"));
        MessageBoxCatcher boxes;
        port.Button("save").click();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts.front().contains(QStringLiteral("/tmp/a;b")));
        QVERIFY(!port.FileExists());
        QVERIFY(port.dialog->isVisible());
    }

    void aFileThatCannotBeWrittenIsReported() {
        PortDialog port;
        // A directory where the file should be: no rename can replace it, whoever runs this.
        std::filesystem::create_directory(port.home.Dir() / "Kestrova.ini");
        port.Open();
        port.Box("scanEnd").setText("5");
        MessageBoxCatcher boxes;
        port.Button("save").click();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts.front().contains(QStringLiteral("Kestrova.ini")));
        // Even though the write fails, the in-memory settings already hold the new scan end.
        QCOMPARE(port.settings.scanEnd, 5);
        QVERIFY(port.dialog->isVisible());
    }
};

// QTEST_MAIN creates the application object widgets need and runs every private slot as a test.
QTEST_MAIN(CommPortCfgDlgTest)
#include "CommPortCfgDlgTest.moc"
