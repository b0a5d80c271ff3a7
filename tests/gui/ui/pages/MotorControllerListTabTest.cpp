#include "GuiTestMain.h"
#include "support/RecordingController.h"

#include "app/KestrovaDlg.h"
#include "app/TabDialog.h"
#include "ui/pages/ControllerChannelList.h"
#include "ui/pages/MotorControllerListTab.h"

#include "VirtualDevice.h"
#include "comm/scan/ConnectionRegistry.h"
#include "objects/ObjectDictionary.h"
#include "settings/AppIni.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using kestrova::CAppIni;
using kestrova::ChannelState;
using kestrova::ControllerEntry;
using kestrova::gui::CControllerChannelList;
using kestrova::gui::CKestrovaDlg;
using kestrova::gui::CMotorControllerListTab;
using kestrova::test::IsolatedSettings;
using kestrova::test::RecordingController;
using Exchange = RecordingController::Exchange;

// Lets ChannelState be a QTest data column, read back with QFETCH and compared with QCOMPARE.
Q_DECLARE_METATYPE(kestrova::ChannelState)

namespace {

// Tab index of the Controller List page; the polling test hides it by selecting tab 1.
constexpr int kListTab = 0;

// The main window with the Controller List shown and stand-in controllers listed as a scan
// would list them; the entries own the controllers, as the registry does.
struct ListPage {
    // Constructed before window, so the window starts from the settings in this home.
    IsolatedSettings home;
    // Entries own their controllers through unique_ptr. A reallocating push_back moves the entries
    // but not the controllers, so references returned by Add stay valid. Declared before window,
    // the entries are destroyed after it.
    std::vector<ControllerEntry> entries;
    CKestrovaDlg window;
    CMotorControllerListTab& page;

    // The reference can be bound here because window is declared, and so constructed, before page.
    ListPage() : page(window.ControllerListPage()) {
        window.show();
        window.Tabs().SelectTab(kListTab);
    }
    // Drops the page's rows before the window and the entries holding their controllers are
    // destroyed.
    ~ListPage() { page.ClearRows(); }

    // Creates a controller with the given motor count, stores it in a new entry and lets the page
    // add that entry's rows; the reference returned lets the test set values and read the
    // exchanges.
    RecordingController& Add(const char* name, int motors) {
        auto controller = std::make_unique<RecordingController>(motors);
        RecordingController& added = *controller;
        entries.push_back({name, std::move(controller), {}});
        page.AddControllerRows(entries.back());
        return added;
    }
    CControllerChannelList& List() { return page.List(); }
    // Finds a page button by its caption. qFatal ends the run when no caption matches, so a
    // reference is always returned.
    QPushButton& Button(const QString& text) {
        for (QPushButton* button : page.findChildren<QPushButton*>()) {
            if (button->text() == text) {
                return *button;
            }
        }
        qFatal("no button %s", qPrintable(text));
    }
};

} // namespace

class MotorControllerListTabTest : public QObject {
    Q_OBJECT

private slots:
    // With two motors each row name gets " [k/n]" appended; one motor keeps the plain name, and
    // zero motors give no row at all.
    void rowsPerMotor_data() {
        QTest::addColumn<int>("motors");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("two motors") << 2
                                    << QStringList{"pts/1 #1 - Orbis KT-32(30V,3A) [1/2]",
                                                   "pts/1 #1 - Orbis KT-32(30V,3A) [2/2]"};
        QTest::newRow("one motor") << 1 << QStringList{"pts/1 #1 - Orbis KT-32(30V,3A)"};
        QTest::newRow("no motor") << 0 << QStringList{};
    }
    void rowsPerMotor() {
        QFETCH(int, motors);
        QFETCH(QStringList, names);
        ListPage list;
        list.Add("pts/1 #1 - Orbis KT-32(30V,3A)", motors);
        // The page's own row count and the table widget's must agree.
        QCOMPARE(list.page.RowCount(), names.size());
        QCOMPARE(list.List().rowCount(), names.size());
        for (int row = 0; row < names.size(); ++row) {
            QCOMPARE(list.List().CellText(row, kestrova::kNameColumn), names[row]);
            QCOMPARE(list.List().State(row), ChannelState::NoAnswer);
            QVERIFY(!list.List().IsTicked(row));
            // Column 0 holds the name; every other column of a fresh row starts empty, and the row
            // starts NoAnswer and unticked.
            for (int column = 1; column < kestrova::kChannelColumnCount; ++column) {
                QVERIFY(list.List().CellText(row, column).isEmpty());
            }
        }
    }

    // A long link path (the simulator's in a temporary directory) gives way before the model and
    // the channel do; the whole name stays in the tooltip.
    void aLongLinkPathGivesWayToModelAndChannel() {
        ListPage list;
        const QString link = QStringLiteral("/tmp/kestrova-demo.Xa81Lq/sessions/controller/link");
        list.Add(qPrintable(link + QStringLiteral(" #1 - Orbis KT-32(30V,3A)")), 2);
        const QString full = link + QStringLiteral(" #1 - Orbis KT-32(30V,3A) [2/2]");
        const QString kept = QStringLiteral(" #1 - Orbis KT-32(30V,3A) [2/2]");
        CControllerChannelList& names = list.List();
        QCOMPARE(names.item(1, kestrova::kNameColumn)->toolTip(), full);
        // 120 pixels beyond the text width; at this width nothing needs eliding.
        const int wide = names.fontMetrics().horizontalAdvance(full) + 120;
        names.setColumnWidth(kestrova::kNameColumn, wide);
        QCOMPARE(names.ShownName(1), full);
        const int narrow = names.fontMetrics().horizontalAdvance(kept) + 120;
        // Room for the kept tail only, so the middle of the link path gives way: the start "/tm",
        // an ellipsis (U+2026) and the whole tail remain.
        names.setColumnWidth(kestrova::kNameColumn, narrow);
        const QString shown = names.ShownName(1);
        QVERIFY2(shown.endsWith(kept), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("/tm")), qPrintable(shown));
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        // Narrower than even the model: the rest gives way at its end, the device id first.
        names.setColumnWidth(kestrova::kNameColumn, narrow - 150);
        const QString least = names.ShownName(1);
        // The link path and its following space are gone entirely, and the end of the rest is cut
        // instead.
        QVERIFY2(least.startsWith(QStringLiteral("#1 - Orbis")), qPrintable(least));
        QVERIFY2(least.endsWith(QChar(0x2026)), qPrintable(least));
    }

    // Each row pairs a status value with the expected state icon; with the voltage read failing
    // the row shows NoAnswer even though status 3 otherwise gives Moving.
    void pollShowsValuesAndStateIcon_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("voltageAnswers");
        QTest::addColumn<ChannelState>("state");
        QTest::newRow("power on and fault") << 5 << true << ChannelState::Fault;
        QTest::newRow("bit 8") << 256 << true << ChannelState::Warning;
        QTest::newRow("power on and moving") << 3 << true << ChannelState::Moving;
        QTest::newRow("power on") << 1 << true << ChannelState::PowerOn;
        QTest::newRow("idle") << 0 << true << ChannelState::Idle;
        QTest::newRow("voltage unanswered") << 3 << false << ChannelState::NoAnswer;
    }
    void pollShowsValuesAndStateIcon() {
        QFETCH(int, status);
        QFETCH(bool, voltageAnswers);
        QFETCH(ChannelState, state);
        ListPage list;
        RecordingController& controller = list.Add("c", 2);
        // Values are keyed by index and channel; channel 2 because row 1 is the second motor of
        // this controller.
        controller.values[{102, 2}] = status;
        controller.values[{103, 2}] = 0x2c;
        controller.values[{123, 2}] = 1.26;
        controller.values[{124, 2}] = -1499.6;
        controller.values[{125, 2}] = 123456;
        controller.values[{122, 2}] = 24.04;
        if (!voltageAnswers) {
            // Makes the read of index 122 fail, which the page shows as "---" in the last column.
            controller.failing.push_back({122, 2});
        }
        // Only row 1 is ticked, so row 0 (motor 1) must not be read.
        list.List().SetTicked(1, true);
        list.page.PollRows();

        // Worked values: status 5 shows "000005" and 256 "000100" (six hex digits, zero-padded);
        // 0x2c shows "002C"; 1.26 rounds to "1.3 A"; -1499.6 to "-1500 RPM"; 24.04 to "24.0 V", or
        // "---" when that read fails.
        const QStringList expected = {QStringLiteral("%1").arg(status, 6, 16, QLatin1Char('0')),
                                      "002C",
                                      "1.3 A",
                                      "-1500 RPM",
                                      "123456",
                                      voltageAnswers ? "24.0 V" : "---"};
        for (int column = 1; column <= 6; ++column) {
            QCOMPARE(list.List().CellText(1, column), expected[column - 1]);
        }
        QCOMPARE(list.List().State(1), state);
        // Only the ticked row's channel was asked, in column order.
        const std::vector<Exchange> reads = {{false, 102, 2, 0}, {false, 103, 2, 0},
                                             {false, 123, 2, 0}, {false, 124, 2, 0},
                                             {false, 125, 2, 0}, {false, 122, 2, 0}};
        // The failing read of 122 is still recorded, so the expected list is the same in every
        // data row.
        QVERIFY(controller.exchanges == reads);
        // The unticked row is left empty.
        QVERIFY(list.List().CellText(0, 1).isEmpty());
    }

    // A controller whose every read fails fills its row with "---" and NoAnswer, while the next
    // controller's row still updates: status 1 shows "000001" and PowerOn.
    void anUnpluggedControllerShowsDashesWhileOthersUpdate() {
        ListPage list;
        RecordingController& gone = list.Add("gone", 1);
        RecordingController& alive = list.Add("alive", 1);
        for (int index : {102, 103, 122, 123, 124, 125}) {
            gone.failing.push_back({index, 1});
        }
        alive.values[{102, 1}] = 1;
        alive.values[{122, 1}] = 12.0;
        list.List().SetTicked(0, true);
        list.List().SetTicked(1, true);
        list.page.PollRows();
        for (int column = 1; column <= 6; ++column) {
            QCOMPARE(list.List().CellText(0, column), QStringLiteral("---"));
        }
        QCOMPARE(list.List().State(0), ChannelState::NoAnswer);
        QCOMPARE(list.List().CellText(1, 1), QStringLiteral("000001"));
        QCOMPARE(list.List().CellText(1, 6), QStringLiteral("12.0 V"));
        QCOMPARE(list.List().State(1), ChannelState::PowerOn);
    }

    void unchangedValuesLeaveTheCellsAlone() {
        ListPage list;
        RecordingController& controller = list.Add("c", 1);
        controller.values[{124, 1}] = 100.0;
        list.List().SetTicked(0, true);
        list.page.PollRows();
        // The spy is attached after the first poll so the initial filling of the cells is not
        // counted.
        QSignalSpy changes(&list.List(), &QTableWidget::itemChanged);
        list.page.PollRows();
        // A poll that finds the same values emits no itemChanged, so no cell is rewritten.
        QCOMPARE(changes.count(), 0);
        controller.values[{124, 1}] = 101.0;
        list.page.PollRows();
        // Only the velocity value changed, so exactly one cell is rewritten.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(list.List().CellText(0, kestrova::kVelocityColumn), QStringLiteral("101 RPM"));
    }

    // Column -1 marks a button that needs no typed setpoint. The others read columns 8 to 11:
    // "1.5A" still gives 1.5, a position of 150.7 is sent as 150, a velocity passes through float
    // precision, and empty or "fast" text sends 0.
    void buttonsSendToTickedRowsInOrder_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("value");
        QTest::newRow("Power ON") << "Power ON" << -1 << "" << 101 << 1.0;
        QTest::newRow("Power OFF") << "Power OFF" << -1 << "" << 101 << 0.0;
        QTest::newRow("Clear Fault") << "Clear Fault" << -1 << "" << 101 << 2.0;
        QTest::newRow("Quick Stop") << "Quick Stop" << -1 << "" << 101 << 7.0;
        QTest::newRow("Slowdown Stop") << "Slowdown Stop" << -1 << "" << 101 << 6.0;
        QTest::newRow("Voltage Out") << "Voltage Out" << 8 << "12.5" << 114 << 12.5;
        QTest::newRow("Go Current") << "Go Current" << 9 << "1.5A" << 113 << 1.5;
        QTest::newRow("Go Velocity") << "Go Velocity" << 10 << "100.7" << 112 << double(100.7f);
        QTest::newRow("Go Position 150.7") << "Go Position" << 11 << "150.7" << 111 << 150.0;
        QTest::newRow("Go Position empty") << "Go Position" << 11 << "" << 111 << 0.0;
        QTest::newRow("Go Velocity text") << "Go Velocity" << 10 << "fast" << 112 << 0.0;
    }
    void buttonsSendToTickedRowsInOrder() {
        QFETCH(QString, button);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(int, index);
        QFETCH(double, value);
        ListPage list;
        RecordingController& first = list.Add("first", 2);
        RecordingController& second = list.Add("second", 1);
        // Row 1 is the first controller's motor 2 and row 2 the second controller's motor 1.
        for (int row : {1, 2}) {
            list.List().SetTicked(row, true);
        }
        if (column >= 0) {
            for (int row = 0; row < 3; ++row) {
                // The same text goes into all three rows, including the unticked row 0, whose
                // value must not be sent.
                list.List().item(row, column)->setText(typed);
            }
        }
        QVERIFY(list.Button(button).isEnabled());
        list.Button(button).click();
        // The unticked first channel is left alone; each ticked row goes through its own
        // controller with its own channel.
        QVERIFY(first.exchanges == (std::vector<Exchange>{{true, index, 2, value}}));
        QVERIFY(second.exchanges == (std::vector<Exchange>{{true, index, 1, value}}));
    }

    // When one row's write fails, the page still goes on to the next ticked row.
    void aFailedWriteDoesNotStopTheNextRow() {
        ListPage list;
        RecordingController& first = list.Add("first", 1);
        RecordingController& second = list.Add("second", 1);
        first.failing.push_back({101, 1});
        list.List().SetTicked(0, true);
        list.List().SetTicked(1, true);
        list.Button("Power ON").click();
        // The failed write is recorded once and not retried.
        QCOMPARE(first.exchanges.size(), size_t(1));
        QVERIFY(second.exchanges == (std::vector<Exchange>{{true, 101, 1, 1}}));
    }

    void aSetpointStillBeingTypedIsSent() {
        ListPage list;
        RecordingController& controller = list.Add("c", 1);
        list.List().SetTicked(0, true);
        // Clicking the centre of the position cell opens its editor.
        const QRect cell = list.List().visualItemRect(list.List().item(0, 11));
        QTest::mouseClick(list.List().viewport(), Qt::LeftButton, {}, cell.center());
        QLineEdit* editor = nullptr;
        // The editor gets the focus only after events are processed, hence QTRY_VERIFY.
        QTRY_VERIFY((editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) != nullptr);
        QTest::keyClicks(editor, "150.7");
        // ChannelCommands()[8] writes index 111, the same index the Go Position button writes.
        list.page.SendCommand(kestrova::ChannelCommands()[8]);
        // Text still sitting in the open editor is committed and sent: 150.7 goes out as 150,
        // while the cell keeps the text as typed.
        QVERIFY(controller.Writes() == (std::vector<Exchange>{{true, 111, 1, 150}}));
        QCOMPARE(list.List().CellText(0, 11), QStringLiteral("150.7"));
    }

    void buttonsNeedATickedRow() {
        ListPage list;
        list.Add("c", 2);
        for (QPushButton* button : list.page.findChildren<QPushButton*>()) {
            QVERIFY2(!button->isEnabled(), qPrintable(button->text()));
        }
        list.List().SetTicked(0, true);
        // The enabled state may follow the tick only after events are processed, so it is waited
        // for up to 500 ms.
        QTRY_VERIFY_WITH_TIMEOUT(list.Button("Go Position").isEnabled(), 500);
        QVERIFY(list.Button("Power ON").isEnabled());
        list.List().SetTicked(0, false);
        QTRY_VERIFY_WITH_TIMEOUT(!list.Button("Power ON").isEnabled(), 500);
        list.List().SetTicked(1, true);
        // Clearing the rows disables the buttons at once even though row 1 was ticked.
        list.page.ClearRows();
        QVERIFY(!list.Button("Power ON").isEnabled());
    }

    void nothingIsPolledWhileAnotherTabIsShown() {
        ListPage list;
        RecordingController& controller = list.Add("c", 1);
        list.List().SetTicked(0, true);
        // The page is hidden before auto update is switched on.
        list.window.Tabs().SelectTab(1);
        list.page.SetAutoUpdate(true);
        // 350 ms with the page hidden must record no exchange at all.
        QTest::qWait(350);
        QVERIFY(controller.exchanges.empty());
        list.window.Tabs().SelectTab(kListTab);
        // Once the page is shown again, one round for the single ticked row makes six reads.
        QTRY_VERIFY_WITH_TIMEOUT(controller.exchanges.size() >= 6, 1000);
        list.page.SetAutoUpdate(false);
        // After auto update is switched off, 250 ms must pass without a single exchange.
        controller.exchanges.clear();
        QTest::qWait(250);
        QVERIFY(controller.exchanges.empty());
    }

    void ticksAndCommandsReachTheRightMotorOfTheVirtualController() {
        kestrova::sim::SimConfig config;
        config.controllers = {{1, 102}, {2, 1301}};
        std::string error;
        auto device = kestrova::sim::VirtualDevice::Start(config, &error);
        QVERIFY2(device != nullptr, error.c_str());
        // The settings home is created before the window so the window reads the baud setting
        // written below.
        IsolatedSettings home;
        {
            CAppIni settings(home.Dir() / "Kestrova.ini", false);
            settings.comBaudrate = 4;
            QVERIFY(settings.Save());
        }
        CKestrovaDlg window;
        const std::string path = device->SlavePath();
        // Scanning is given one source: the virtual device's serial path.
        window.SetScanSources([path](const CAppIni&) {
            return kestrova::ScanSources{nullptr, {path}};
        });
        window.show();
        QVERIFY(window.ScanDevices());
        CMotorControllerListTab& page = window.ControllerListPage();
        // The two virtual controllers together list three rows.
        QCOMPARE(page.RowCount(), 3);

        // Motor 2 of controller 1 only.
        page.List().SetTicked(1, true);
        // Auto update is on so the ticked row's state is polled later.
        page.SetAutoUpdate(true);
        page.List().item(1, kestrova::kVelocitySetColumn)->setText("1000");
        // Both buttons are clicked, in the order findChildren returns them.
        for (QPushButton* button : page.findChildren<QPushButton*>()) {
            if (button->text() == "Power ON" || button->text() == "Go Velocity") {
                button->click();
            }
        }
        // Only motor 2 receives the velocity; motor 1 keeps 0.
        QCOMPARE(device->GetFloat(1, kestrova::obj::kVelocityCommand, 2), 1000.0f);
        QCOMPARE(device->GetFloat(1, kestrova::obj::kVelocityCommand, 1), 0.0f);
        // value_or(-1) turns a failed read into a value with bit 0 set, so the check passes only
        // when motor 1 answers with bit 0 clear.
        QCOMPARE(device->GetInt(1, kestrova::obj::kStatus, 1).value_or(-1) & 1, 0);

        // Moving can only come from the auto update polling the row, within 3 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(page.List().State(1), ChannelState::Moving, 3000);
        QVERIFY(page.List().CellText(1, kestrova::kVelocityColumn) != "0 RPM");
        // Row 0 was never ticked, so it was never polled and its status cell stays empty.
        QCOMPARE(page.List().State(0), ChannelState::NoAnswer); // never polled
        QVERIFY(page.List().CellText(0, kestrova::kStatusColumn).isEmpty());
        for (QPushButton* button : page.findChildren<QPushButton*>()) {
            // Quick Stop leaves the virtual motor stopped before the device is torn down.
            if (button->text() == "Quick Stop") {
                button->click();
            }
        }
        page.SetAutoUpdate(false);
    }

    // A stored autoUpdate of 1 starts the "pollTimer" with the window; clicking the checkbox stops
    // it, and destroying the window stores 0.
    void updateAutoIsKeptForTheNextStart() {
        IsolatedSettings home;
        {
            CAppIni settings(home.Dir() / "Kestrova.ini", false);
            settings.autoUpdate = 1;
            QVERIFY(settings.Save());
        }
        {
            CKestrovaDlg window;
            QVERIFY(window.ControllerListPage().AutoUpdate());
            QVERIFY(window.ControllerListPage().findChild<QTimer*>("pollTimer")->isActive());
            window.ControllerListPage().findChild<QCheckBox*>("autoUpdate")->click();
            QVERIFY(!window.ControllerListPage().findChild<QTimer*>("pollTimer")->isActive());
        }
        CAppIni saved(home.Dir() / "Kestrova.ini", false);
        QVERIFY(saved.Load());
        QCOMPARE(saved.autoUpdate, 0);
    }
};

QTEST_MAIN(MotorControllerListTabTest)
#include "MotorControllerListTabTest.moc"
