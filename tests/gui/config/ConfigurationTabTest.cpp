/*
 * Drives the Configuration page end to end, against simulated controllers and against
 * RecordingController fakes that return set values, fail chosen reads and log each exchange. The
 * page lays its two trees out from the controller identity and formats read values by per-item
 * rules. It writes tree edits only on Write, and it refuses to write to a controller other than
 * the one it shows. It also handles flash and reset commands, file save and load, and the
 * calibration dialog. ConfigPage opens the window on this page before any controller is connected.
 * ItemAt resolves label paths below the top item. SlowWatchedController checks that a build runs
 * entirely under its progress dialog with no timer poll between its reads.
 */
#include "GuiTestMain.h"
#include "support/MessageBoxCatcher.h"
#include "support/RecordingController.h"
#include "support/SimConnection.h"

#include "app/KestrovaDlg.h"
#include "app/TabDialog.h"
#include "config/CalibrationDialog.h"
#include "config/ConfigFileDialogs.h"
#include "config/ConfigurationTab.h"
#include "config/TreeOptionsCtrlEx.h"
#include "monitor/RealTimePlotDlg.h"
#include "ui/pages/IoMonitoringTab.h"
#include "ui/pages/MotorControlTab.h"
#include "widgets/ExchangeProgressDialog.h"
#include "widgets/TreeOptionsBrowseButton.h"
#include "widgets/TreeOptionsEdit.h"

#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"
#include "settings/AppIni.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

using kestrova::gui::CConfigurationTab;
using kestrova::gui::CExchangeProgressDialog;
using kestrova::gui::CKestrovaDlg;
using kestrova::gui::ConfigButton;
using kestrova::gui::CTreeOptionsCtrl;
using kestrova::gui::CTreeOptionsCtrlEx;
using kestrova::gui::CTreeOptionsEdit;
using kestrova::test::IsolatedSettings;
using kestrova::test::MessageBoxCatcher;
using kestrova::test::RecordingController;
using kestrova::test::SimConnection;
using Exchange = RecordingController::Exchange;
using Request = SimConnection::Request;

namespace {

constexpr int kConfigurationTab = 3;

// Builds a fake identity whose product id encodes the counts: Counts(2, 0, ...) gives 102 and
// Counts(2, 1, ...) gives 112.
kestrova::ControllerIdentity Counts(int motors, int motorType, int di, int dout, int ai, int pi) {
    kestrova::ControllerIdentity identity;
    identity.productId = 100 + motorType * 10 + motors;
    identity.motorType = motorType;
    identity.motors = motors;
    identity.digitalInputs = di;
    identity.digitalOutputs = dout;
    identity.analogInputs = ai;
    identity.pulseInputs = pi;
    return identity;
}

// Returns the labels of the direct children, in tree order.
QStringList ChildLabels(const QTreeWidgetItem* item) {
    QStringList labels;
    for (int i = 0; i < item->childCount(); ++i) {
        labels << item->child(i)->text(CTreeOptionsCtrl::kLabelColumn);
    }
    return labels;
}

// The item at the end of a path of labels below the top-level item; read-only texts are found by
// their label before ": ". nullptr when there is none.
QTreeWidgetItem* ItemAt(CTreeOptionsCtrl& tree, const QStringList& path) {
    // An empty path returns the top-level item itself.
    QTreeWidgetItem* item = tree.topLevelItem(0);
    for (const QString& label : path) {
        QTreeWidgetItem* next = nullptr;
        // Takes the first matching child, and stops early once a step has gone nullptr so later
        // steps stay nullptr.
        for (int i = 0; item != nullptr && i < item->childCount() && next == nullptr; ++i) {
            const QString text = item->child(i)->text(CTreeOptionsCtrl::kLabelColumn);
            // Read-only text items carry their value inside the label, for example "Software
            // Version: 1.1", so a prefix of the label followed by ": " also matches.
            if (text == label || text.startsWith(label + QStringLiteral(": "))) {
                next = item->child(i);
            }
        }
        item = next;
    }
    return item;
}

// The main window with the Configuration page shown.
struct ConfigPage {
    IsolatedSettings home;
    std::unique_ptr<SimConnection> sim;
    CKestrovaDlg window;
    CConfigurationTab& page;
    MessageBoxCatcher messages;

    // The window is shown on the Configuration tab before any controller is connected, so every
    // connection in a test is handled by a visible page.
    ConfigPage() : page(window.ConfigurationPage()) {
        window.show();
        window.Tabs().SelectTab(kConfigurationTab);
    }
    // Drops the window's controller pointer before the controllers, which are often locals of the
    // test, go away.
    ~ConfigPage() { window.SetCurrentController(nullptr); }

    // A virtual controller of this model; false when it cannot be started.
    bool StartSim(int productId) {
        std::string error;
        sim = SimConnection::Start(productId, &error);
        if (sim == nullptr) {
            qWarning("%s", error.c_str());
        }
        return sim != nullptr;
    }
    // Makes the controller current as the controller selector does.
    void Connect(kestrova::CKOVA_Interface& controller) {
        // Sets the controller and then sends the change notification, the same two steps the
        // controller selector takes.
        window.SetCurrentController(&controller);
        window.NotifyControllerChanged();
    }
    CTreeOptionsCtrlEx& Left() { return page.LeftTree(); }
    CTreeOptionsCtrlEx& Right() { return page.RightTree(); }
    QString Value(CTreeOptionsCtrl& tree, const QStringList& path) {
        QTreeWidgetItem* item = ItemAt(tree, path);
        // A missing path yields "<missing>", so a comparison fails with a readable value instead
        // of crashing.
        return item == nullptr ? QStringLiteral("<missing>")
                               : item->text(CTreeOptionsCtrl::kValueColumn);
    }
    // Types into the item's in-place editor and presses Enter, as a user would.
    void Type(CTreeOptionsCtrl& tree, const QStringList& path, const QString& text) {
        QTreeWidgetItem* item = ItemAt(tree, path);
        QVERIFY(item != nullptr);
        // EditValue opens the in-place editor; the editor widget is then fetched from the value
        // column's index.
        QVERIFY(tree.EditValue(item));
        auto* editor = qobject_cast<CTreeOptionsEdit*>(
            tree.indexWidget(tree.indexFromItem(item, CTreeOptionsCtrl::kValueColumn)));
        QVERIFY(editor != nullptr);
        // Selecting all first means the typed text replaces the old value.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Waits until the item shows the text exactly as typed; at this point the item holds the
        // raw text, not a parsed number.
        QTRY_COMPARE(item->text(CTreeOptionsCtrl::kValueColumn), text);
    }
    void Click(ConfigButton button) { page.Button(button).click(); }
};

std::vector<Request> WritesOf(const std::vector<Request>& requests) {
    std::vector<Request> writes;
    // Keeps only the write requests, in their original order.
    std::copy_if(requests.begin(), requests.end(), std::back_inserter(writes),
                 [](const Request& r) { return r.isWrite; });
    return writes;
}

bool HasWrite(const std::vector<Request>& requests, int index, int subIndex) {
    // True when a write of exactly this index and sub-index appears among the requests.
    return std::find(requests.begin(), requests.end(), Request{index, subIndex, true}) !=
           requests.end();
}

// Records, at each exchange, whether the progress dialog was up, and takes a millisecond per
// exchange as a slow line would, so that window timers have their chance to slip in.
class SlowWatchedController : public RecordingController {
public:
    using RecordingController::RecordingController;
    // Both GetVal overloads go through Watch, so integer and float reads are counted alike.
    bool GetVal(int32_t& value, int index, int subIndex) override {
        Watch();
        return RecordingController::GetVal(value, index, subIndex);
    }
    bool GetVal(float& value, int index, int subIndex) override {
        Watch();
        return RecordingController::GetVal(value, index, subIndex);
    }
    int exchangesWithProgress = 0;
    int exchangesWithout = 0;

private:
    void Watch() {
        // The 1 ms pause per exchange gives window timers a chance to fire mid-build if the build
        // let them.
        QThread::msleep(1);
        // Counts an exchange as covered only when the active modal widget is a visible progress
        // dialog.
        auto* progress = qobject_cast<CExchangeProgressDialog*>(QApplication::activeModalWidget());
        (progress != nullptr && progress->isVisible() ? exchangesWithProgress : exchangesWithout)++;
    }
};

} // namespace

class ConfigurationTabTest : public QObject {
    Q_OBJECT

private slots:
    void treesFollowTheControllersMotorsAndChannels_data() {
        QTest::addColumn<int>("productId");
        // A value of -1 keeps the model's pulse input count; 0 removes the Pulse Inputs group, as
        // the last row shows.
        QTest::addColumn<int>("pulseInputs"); // -1: as the model has them
        QTest::addColumn<QStringList>("leftGroups");
        QTest::addColumn<bool>("controlMixing");
        QTest::addColumn<bool>("hallSensors");
        QTest::addColumn<QStringList>("rightGroups");
        const QStringList common = {"Product Informations", "Serial, CAN Communication", "Script",
                                    "Joystick/RC Control and Safety", "Power Stage"};
        const QStringList allKinds = {"User Values", "Digital Inputs", "Digital Outputs",
                                      "Analog Inputs", "Pulse Inputs"};
        QTest::newRow("one brushed motor")
            << 101 << -1 << (common + QStringList{"Motor 1"}) << false << false << allKinds;
        // These rows expect Mobility Properties and Control Mixing only with two motors, and Hall
        // Sensors only in the brushless row, 112.
        QTest::newRow("two brushed motors")
            << 102 << -1 << (common + QStringList{"Mobility Properties", "Motor 1", "Motor 2"})
            << true << false << allKinds;
        QTest::newRow("two brushless motors")
            << 112 << -1 << (common + QStringList{"Mobility Properties", "Motor 1", "Motor 2"})
            << true << true << allKinds;
        QTest::newRow("no pulse inputs")
            << 201 << 0 << (common + QStringList{"Motor 1"}) << false << false
            << QStringList{"User Values", "Digital Inputs", "Digital Outputs", "Analog Inputs"};
    }
    void treesFollowTheControllersMotorsAndChannels() {
        QFETCH(int, productId);
        QFETCH(int, pulseInputs);
        QFETCH(QStringList, leftGroups);
        QFETCH(bool, controlMixing);
        QFETCH(bool, hallSensors);
        QFETCH(QStringList, rightGroups);
        ConfigPage config;
        QVERIFY(config.StartSim(productId));
        kestrova::CKOVA_Serial& controller = config.sim->Controller();
        // The identity must be overridden before Connect, because the page lays out its trees from
        // the scanned identity.
        if (pulseInputs >= 0) {
            // The page lays its trees out from what the scan learned.
            kestrova::ControllerIdentity identity = controller.Identity();
            identity.pulseInputs = pulseInputs;
            controller.SetIdentity(identity);
        }
        config.Connect(controller);

        QTreeWidgetItem* left = config.Left().topLevelItem(0);
        QVERIFY(left != nullptr);
        // The top item's label begins with the port name and device number.
        QVERIFY(left->text(0).startsWith(QStringLiteral("ttyUSB0 #1 - ")));
        QCOMPARE(ChildLabels(left), leftGroups);
        QCOMPARE(ItemAt(config.Left(), {"Joystick/RC Control and Safety", "Control Mixing"}) !=
                     nullptr,
                 controlMixing);
        // Every Motor group has an Encoder item, while Hall Sensors depends on the row.
        for (const QString& motor : leftGroups.filter(QStringLiteral("Motor "))) {
            QCOMPARE(ItemAt(config.Left(), {motor, "Position Sensors", "Hall Sensors"}) != nullptr,
                     hallSensors);
            QVERIFY(ItemAt(config.Left(), {motor, "Position Sensors", "Encoder"}) != nullptr);
        }
        QCOMPARE(ChildLabels(config.Right().topLevelItem(0)), rightGroups);
        const int digitalInputs = controller.Identity().digitalInputs;
        // The Digital Inputs group has one channel group per digital input of the identity.
        QCOMPARE(ChildLabels(ItemAt(config.Right(), {"Digital Inputs"})).size(), digitalInputs);
        QCOMPARE(ChildLabels(ItemAt(config.Right(), {"Digital Inputs", "Digital Input Channel 1"})),
                 (QStringList{"Enable", "Invert Input Signal", "Input Channel Mapping"}));
        // Built opened one level: the groups are visible and closed.
        QVERIFY(config.Left().topLevelItem(0)->isExpanded());
        QVERIFY(!ItemAt(config.Left(), {"Motor 1"})->isExpanded());
    }

    void valuesFollowTheDisplayRules_data() {
        QTest::addColumn<int>("object");
        QTest::addColumn<int>("subIndex");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("shown");
        const QStringList version = {"Product Informations", "Software Version"};
        const QStringList can = {"Serial, CAN Communication", "CAN", "CAN Bitrate"};
        const QStringList pwm = {"Power Stage", "PWM Frequency (kHz)"};
        const QStringList target = {"Digital Inputs", "Digital Input Channel 2",
                                    "Input Channel Mapping", "Target"};
        const QStringList action = {"Digital Inputs", "Digital Input Channel 2",
                                    "Input Channel Mapping", "Action"};
        // A version read of 1.10 is shown as "1.1", and a failed read shows "---".
        QTest::newRow("version 1.10")
            << 3 << 0 << 1.10 << false << version << "Software Version: 1.1";
        QTest::newRow("version 2.0")
            << 3 << 0 << 2.0 << false << version << "Software Version: 2.0";
        QTest::newRow("version unread")
            << 3 << 0 << 0.0 << true << version << "Software Version: ---";
        QTest::newRow("CAN 250") << 12 << 0 << 250.0 << false << can << "250K";
        // A bitrate of 300 has no entry of its own and shows "1M", the same as a failed read.
        QTest::newRow("CAN 300") << 12 << 0 << 300.0 << false << can << "1M";
        QTest::newRow("CAN unread") << 12 << 0 << 0.0 << true << can << "1M";
        // A successful PWM read of 9 shows an empty value, while a failed read shows "---".
        QTest::newRow("PWM 9") << 32 << 0 << 9.0 << false << pwm << "";
        QTest::newRow("PWM unread") << 32 << 0 << 0.0 << true << pwm << "---";
        // The one value 259 (0x0103) feeds both Target and Action, and each item shows its own
        // part of it.
        QTest::newRow("target of 0x0103")
            << 202 << 2 << 259.0 << false << target << "Motor Channel 2";
        QTest::newRow("action of 0x0103")
            << 202 << 2 << 259.0 << false << action << "Slowdown Stop";
        // A target of -1 shows "---", the same as a failed read.
        QTest::newRow("target of -1") << 202 << 2 << -1.0 << false << target << "---";
        QTest::newRow("action unread") << 202 << 2 << 0.0 << true << action << "---";
    }
    void valuesFollowTheDisplayRules() {
        QFETCH(int, object);
        QFETCH(int, subIndex);
        QFETCH(double, value);
        QFETCH(bool, fails);
        QFETCH(QStringList, path);
        QFETCH(QString, shown);
        ConfigPage config;
        RecordingController controller;
        // Two motors, motor type 0, four digital inputs and two of each other channel kind:
        // product 102 by Counts.
        controller.SetIdentity(Counts(2, 0, 4, 2, 2, 2));
        controller.values[{object, subIndex}] = value;
        if (fails) {
            controller.failing.push_back({object, subIndex});
        }
        config.Connect(controller);
        // In these rows, objects below 56 appear in the left tree and the rest in the right tree.
        const bool onLeft = object < 56;
        CTreeOptionsCtrl& tree =
            onLeft ? static_cast<CTreeOptionsCtrl&>(config.Left()) : config.Right();
        QTreeWidgetItem* item = ItemAt(tree, path);
        QVERIFY(item != nullptr);
        // Text items are compared by their whole label; other items by their value column.
        const bool isText = CTreeOptionsCtrl::KindOf(item) == kestrova::gui::TreeOptionKind::Text;
        QCOMPARE(isText ? item->text(0) : item->text(CTreeOptionsCtrl::kValueColumn), shown);
    }

    void maskBitsCheckTheChannelBoxes() {
        ConfigPage config;
        QVERIFY(config.StartSim(112)); // four digital inputs
        // Mask 5 is binary 101, which enables channels 1 and 3 only.
        QVERIFY(config.sim->Device().SetInt(1, 61, 0, 5));
        config.Connect(config.sim->Controller());
        const bool expected[4] = {true, false, true, false};
        for (int channel = 1; channel <= 4; ++channel) {
            QTreeWidgetItem* box =
                ItemAt(config.Right(),
                       {"Digital Inputs", QStringLiteral("Digital Input Channel %1").arg(channel),
                        "Enable"});
            QVERIFY(box != nullptr);
            QCOMPARE(config.Right().IsChecked(box), expected[channel - 1]);
        }
    }

    void anUnreadMaskShowsCheckedAndIsWrittenOnlyOnceTheUserSetsABox() {
        ConfigPage config;
        RecordingController controller;
        controller.SetIdentity(Counts(2, 0, 4, 2, 2, 2));
        // Object 62 holds a value that Write is expected to send back unchanged.
        controller.values[{62, 0}] = 2;
        // The mask read fails, so every channel box starts checked.
        controller.failing.push_back({61, 0});
        config.Connect(controller);
        const auto box = [&](int channel) {
            return ItemAt(config.Right(),
                          {"Digital Inputs",
                           QStringLiteral("Digital Input Channel %1").arg(channel), "Enable"});
        };
        for (int channel = 1; channel <= 4; ++channel) {
            QVERIFY(config.Right().IsChecked(box(channel)));
        }
        // Lets the following writes succeed, and clears the exchanges logged during the read.
        controller.failing.clear();
        controller.exchanges.clear();
        config.Click(ConfigButton::Write);
        std::vector<Exchange> writes = controller.Writes();
        QVERIFY(std::none_of(writes.begin(), writes.end(),
                             [](const Exchange& w) { return w.index == 61; }));
        QVERIFY(std::find(writes.begin(), writes.end(), Exchange{true, 62, 0, 2}) != writes.end());

        // The user clears channel 2: now what the boxes show is chosen, and written.
        QTreeWidgetItem* second = box(2);
        config.Right().setCurrentItem(second);
        config.Right().setFocus();
        // Space toggles the check box of the current item, as a user would.
        QTest::keyClick(config.Right().viewport(), Qt::Key_Space);
        QVERIFY(!config.Right().IsChecked(second));
        controller.exchanges.clear();
        config.Click(ConfigButton::Write);
        writes = controller.Writes();
        // With channels 1, 3 and 4 checked, the mask is 1 + 4 + 8 = 13.
        QVERIFY(std::find(writes.begin(), writes.end(), Exchange{true, 61, 0, 13}) != writes.end());
    }

    void writeSendsWhatTheTextsStartWith_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("shownAfter");
        // Leading blanks are skipped and the digits before the letters are used, so " 12abc"
        // writes 12.
        QTest::newRow("blank then 12abc") << " 12abc" << true << "12";
        // Text without digits writes nothing, so the device keeps 250 and the refresh shows it
        // again.
        QTest::newRow("letters only") << "abc" << false << "250";
        QTest::newRow("a fraction in an integer item") << "12.7" << true << "12";
    }
    void writeSendsWhatTheTextsStartWith() {
        QFETCH(QString, typed);
        QFETCH(bool, written);
        QFETCH(QString, shownAfter);
        ConfigPage config;
        QVERIFY(config.StartSim(102));
        // The watchdog value 250 is seeded before connecting, so the tree starts with it.
        QVERIFY(config.sim->Device().SetInt(1, 14, 0, 250));
        config.Connect(config.sim->Controller());
        const QStringList watchdog = {"Serial, CAN Communication", "Serial/CAN Watchdog (ms)"};
        QCOMPARE(config.Value(config.Left(), watchdog), QStringLiteral("250"));
        config.Type(config.Left(), watchdog, typed);
        config.sim->TakeRequests();

        config.Click(ConfigButton::Write);
        const std::vector<Request> requests = config.sim->TakeRequests();
        const std::vector<Request> writes = WritesOf(requests);
        QVERIFY(!writes.empty());
        // Write sends object 11 first and object 77 last, whatever was edited.
        QCOMPARE(writes.front(), (Request{11, 0, true}));
        QCOMPARE(writes.back(), (Request{77, 0, true}));
        QCOMPARE(HasWrite(requests, 14, 0), written);
        // The expected device value is the number the item shows after the refresh.
        QCOMPARE(config.sim->Device().GetInt(1, 14, 0).value_or(-1), shownAfter.toInt());
        // The refresh read it back.
        QCOMPARE(config.Value(config.Left(), watchdog), shownAfter);
    }

    void writeIsRefusedForAnotherController_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("deviceId");
        // Either a different port or a different device id on the same port counts as another
        // controller.
        QTest::newRow("another port") << "/dev/ttyTEST1" << 1;
        QTest::newRow("another device id on the same port") << "/dev/ttyTEST0" << 2;
    }
    void writeIsRefusedForAnotherController() {
        QFETCH(QString, port);
        QFETCH(int, deviceId);
        ConfigPage config;
        RecordingController shown(2, "/dev/ttyTEST0", 1);
        config.Connect(shown);
        RecordingController other(2, port.toStdString(), deviceId);
        // The window's controller is changed without notifying the page, so the page still shows
        // the first controller.
        config.window.SetCurrentController(&other);
        config.Click(ConfigButton::Write);
        QCOMPARE(config.messages.texts,
                 QStringList{QString::fromUtf8(kestrova::kControllerChangedMessage.data())});
        // The refusal is one warning box with the shared controller-changed message.
        QCOMPARE(config.messages.icons.value(0), QMessageBox::Warning);
        // Nothing at all is exchanged with the other controller.
        QVERIFY(other.exchanges.empty());
    }

    void copyChangesOnlyTheTreeUntilWrite() {
        ConfigPage config;
        QVERIFY(config.StartSim(112));
        kestrova::sim::VirtualDevice& device = config.sim->Device();
        // Motor 1 and motor 2 start with different values, so the copy is visible in both the tree
        // and, later, the device.
        QVERIFY(device.SetFloat(1, 151, 1, 2.5f));
        QVERIFY(device.SetFloat(1, 151, 2, 1.5f));
        QVERIFY(device.SetInt(1, 141, 1, -500));
        QVERIFY(device.SetInt(1, 141, 2, 0));
        QVERIFY(device.SetInt(1, 167, 1, 2));
        QVERIFY(device.SetInt(1, 167, 2, 0));
        config.Connect(config.sim->Controller());
        QVERIFY(config.page.Button(ConfigButton::CopyMotor1ToMotor2).isVisible());
        config.sim->TakeRequests();

        config.Click(ConfigButton::CopyMotor1ToMotor2);
        const QStringList current = {"Motor 2", "Motor Characteristics", "Max Current (A)"};
        const QStringList minimum = {"Motor 2", "Position Sensors", "Limits",
                                     "Min Position (pulse)"};
        const QStringList stall = {"Motor 2", "Fault Conditions", "Fault Condition Detection",
                                   "Motor Stall Detection"};
        QCOMPARE(config.Value(config.Left(), current), QStringLiteral("2.5"));
        QCOMPARE(config.Value(config.Left(), minimum), QStringLiteral("-500"));
        // A stall value of 2 is displayed as this text.
        QCOMPARE(config.Value(config.Left(), stall), QStringLiteral("200ms at 20% PWM duty"));
        // Copying exchanges nothing with the controller, and the device's motor 2 values stay as
        // they were.
        QVERIFY(config.sim->TakeRequests().empty());
        QCOMPARE(device.GetFloat(1, 151, 2), 1.5f);
        QCOMPARE(device.GetInt(1, 141, 2), 0);

        // Only Write carries the copied motor 2 values to the device.
        config.Click(ConfigButton::Write);
        QCOMPARE(device.GetFloat(1, 151, 2), 2.5f);
        QCOMPARE(device.GetInt(1, 141, 2), -500);
        QCOMPARE(device.GetInt(1, 167, 2), 2);
    }

    void copyButtonFollowsTheProductId_data() {
        QTest::addColumn<int>("productId");
        QTest::addColumn<bool>("shown");
        // Ids 201 and 101 hide the copy button; 212 and 202 show it.
        QTest::newRow("201 hides it") << 201 << false;
        QTest::newRow("212 shows it") << 212 << true;
        QTest::newRow("202 shows it") << 202 << true;
        QTest::newRow("101 hides it") << 101 << false;
    }
    void copyButtonFollowsTheProductId() {
        QFETCH(int, productId);
        QFETCH(bool, shown);
        ConfigPage config;
        QVERIFY(config.StartSim(productId));
        config.Connect(config.sim->Controller());
        QCOMPARE(!config.page.Button(ConfigButton::CopyMotor1ToMotor2).isHidden(), shown);
    }

    void aFailedProductIdReadLeavesTheCopyButtonAsItWas() {
        ConfigPage config;
        RecordingController single(1, "/dev/ttyTEST0", 1);
        // Object 2 is read as the product id in this test; 201 hides the copy button.
        single.values[{2, 0}] = 201;
        config.Connect(single);
        QVERIFY(config.page.Button(ConfigButton::CopyMotor1ToMotor2).isHidden());
        RecordingController unread(2, "/dev/ttyTEST0", 2);
        unread.failing.push_back({2, 0});
        // The second controller has a different device id, so it is read afresh even though its
        // product id read fails.
        config.Connect(unread);
        // The button keeps its hidden state from the previous controller instead of being
        // recomputed.
        QVERIFY(config.page.Button(ConfigButton::CopyMotor1ToMotor2).isHidden());
        // The trees were read all the same.
        QCOMPARE(ChildLabels(config.Left().topLevelItem(0)).filter(QStringLiteral("Motor ")).size(),
                 2);
    }

    void theSameControllerAgainIsNotReadAgainAndNoControllerDisablesThePage() {
        ConfigPage config;
        RecordingController controller;
        config.Connect(controller);
        QVERIFY(!controller.exchanges.empty());
        QVERIFY(config.page.Button(ConfigButton::Write).isEnabled());
        QVERIFY(config.Left().isEnabled());
        // Told again of the controller it shows, the page reads nothing.
        controller.exchanges.clear();
        // A change notification for the controller already shown triggers no reads.
        config.page.OnControllerChanged();
        QVERIFY(controller.exchanges.empty());

        const int items = config.Left().topLevelItem(0)->childCount();
        config.window.SetCurrentController(nullptr);
        // With no controller, every page button and the right tree are disabled; the left tree
        // keeps its items.
        config.page.OnControllerChanged();
        for (int i = 0; i < kestrova::gui::kConfigButtonCount; ++i) {
            QVERIFY(!config.page.Button(static_cast<ConfigButton>(i)).isEnabled());
        }
        QVERIFY(!config.Right().isEnabled());
        QCOMPARE(config.Left().topLevelItem(0)->childCount(), items);
        // The same port and id after the controllers were gone (a firmware update): read again.
        config.window.SetCurrentController(&controller);
        controller.exchanges.clear();
        // Once the page has seen no controller, the same port and id are read again in full.
        config.page.OnControllerChanged();
        QVERIFY(!controller.exchanges.empty());
        config.window.SetCurrentController(nullptr);
    }

    void collapseAllLeavesTheTopLevelGroupsVisibleAndClosed() {
        ConfigPage config;
        RecordingController controller;
        controller.SetIdentity(Counts(2, 1, 4, 2, 2, 2));
        config.Connect(controller);
        config.Click(ConfigButton::ExpandAll);
        for (CTreeOptionsCtrl* tree : {static_cast<CTreeOptionsCtrl*>(&config.Left()),
                                       static_cast<CTreeOptionsCtrl*>(&config.Right())}) {
            // The empty path checks that each tree has its top item.
            QVERIFY(ItemAt(*tree, {}) != nullptr);
            QTreeWidgetItemIterator all(tree);
            for (; *all != nullptr; ++all) {
                // After Expand All, every item with children is expanded.
                QVERIFY2((*all)->childCount() == 0 || (*all)->isExpanded(),
                         qPrintable((*all)->text(0)));
            }
        }
        config.Click(ConfigButton::CollapseAll);
        for (CTreeOptionsCtrl* tree : {static_cast<CTreeOptionsCtrl*>(&config.Left()),
                                       static_cast<CTreeOptionsCtrl*>(&config.Right())}) {
            QTreeWidgetItem* top = tree->topLevelItem(0);
            QVERIFY(top->isExpanded());
            QTreeWidgetItemIterator all(tree);
            // The iterator starts past the top item, which is the only item expected to stay
            // expanded.
            for (++all; *all != nullptr; ++all) {
                QVERIFY2(!(*all)->isExpanded(), qPrintable((*all)->text(0)));
            }
            // The groups below the top level stay in view.
            QVERIFY(!tree->visualItemRect(top->child(0)).isEmpty());
        }
    }

    void systemCommandsAndWhatFollowsThem_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("rebuilds");
        QTest::addColumn<int>("waitMs");
        // Each row gives the button, the command number written to object 7, whether the page then
        // rebuilds, and the minimum delay in milliseconds the click takes.
        QTest::newRow("save to flash") << int(ConfigButton::SaveToFlash) << 1 << false << 100;
        QTest::newRow("load from flash") << int(ConfigButton::LoadFromFlash) << 2 << true << 0;
        QTest::newRow("factory defaults")
            << int(ConfigButton::LoadFactoryDefaults) << 98 << true << 100;
        QTest::newRow("reset") << int(ConfigButton::ResetController) << 99 << false << 0;
    }
    void systemCommandsAndWhatFollowsThem() {
        QFETCH(int, button);
        QFETCH(int, command);
        QFETCH(bool, rebuilds);
        QFETCH(int, waitMs);
        ConfigPage config;
        RecordingController controller;
        config.Connect(controller);
        controller.exchanges.clear();
        // One explicit Build counts the exchanges a rebuild is expected to repeat.
        config.page.Build();
        const std::size_t buildExchanges = controller.exchanges.size();
        controller.exchanges.clear();
        QElapsedTimer clock;
        clock.start();
        config.Click(static_cast<ConfigButton>(button));
        // Checks that the click waited at least waitMs before returning.
        QVERIFY(clock.elapsed() >= waitMs);
        QVERIFY(!controller.exchanges.empty());
        // The first exchange is always the command, written to object 7.
        QCOMPARE(controller.exchanges.front(), (Exchange{true, 7, 0, double(command)}));
        // A rebuild reads the product information first and the same values as before; without
        // one, nothing but the command is sent.
        QCOMPARE(controller.exchanges.size(), rebuilds ? buildExchanges + 1 : 1u);
        if (rebuilds) {
            // The rebuild's first read is object 1, sub-index 0.
            QCOMPARE(controller.exchanges.at(1), (Exchange{false, 1, 0, 0}));
        }
    }

    void buildShowsProgressAndLetsNoPollBetweenItsReads() {
        ConfigPage config;
        SlowWatchedController controller;
        controller.SetIdentity(Counts(2, 1, 4, 2, 2, 2));
        // Everything that polls on a timer is running: the plot samples, the motor page is shown.
        kestrova::CAppIni& settings = config.window.Settings();
        // These graph settings make the real-time plot sample the controller on its timer.
        settings.graphVariable = {12, 11, 1, 20, 0, 0, 0, 0};
        settings.graphChannel = {1, 1, 0, 1, 1, 1, 1, 1};
        config.window.RealTimePlot().ApplyGraphSettings();
        config.window.RealTimePlot().show();
        config.window.SetCurrentController(&controller);
        // Tab 1 shows the motor page, whose timer also polls.
        config.window.Tabs().SelectTab(1);
        // Lets the polling timers start running before the build.
        QTest::qWait(150);

        controller.exchanges.clear();
        controller.exchangesWithProgress = controller.exchangesWithout = 0;
        config.page.Build();
        // The progress dialog is gone once Build returns.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(controller.exchangesWithout, 0);

        kestrova::ConfigModel model;
        kestrova::test::RecordingController twin;
        // A fresh fake with the same identity, built with no progress display, gives the reference
        // list of reads.
        twin.SetIdentity(controller.Identity());
        kestrova::BuildConfiguration(model, &twin, "");
        // Exactly the build's own reads, in its order: no poll slipped in between.
        QCOMPARE(controller.exchanges.size(), twin.exchanges.size());
        QVERIFY(controller.exchanges == twin.exchanges);
        // Every one of the build's reads happened while the progress dialog was visible.
        QCOMPARE(controller.exchangesWithProgress, int(twin.exchanges.size()));
        config.window.RealTimePlot().hide();
    }

    void writeReloadsTheIoPageLabels() {
        ConfigPage config;
        QVERIFY(config.StartSim(102));
        config.Connect(config.sim->Controller());
        auto* label = config.window.IoMonitoringPage().findChild<QLabel*>("diLabel2");
        QVERIFY(label != nullptr);
        const QStringList action = {"Digital Inputs", "Digital Input Channel 2",
                                    "Input Channel Mapping", "Action"};
        QTreeWidgetItem* item = ItemAt(config.Right(), action);
        QVERIFY(item != nullptr);
        // As the drop-down list would set it.
        config.Right().setCurrentItem(item);
        // Setting the item text is enough to update the model entry behind it, as the next check
        // shows.
        item->setText(CTreeOptionsCtrl::kValueColumn, QStringLiteral("Quick Stop"));
        QCOMPARE(config.page.Model().Right().Item(config.Right().IdOf(item)).value,
                 std::string("Quick Stop"));
        config.Click(ConfigButton::Write);
        // "Quick Stop" is sent as 2 to object 202, sub-index 2.
        QCOMPARE(config.sim->Device().GetInt(1, 202, 2), 2);
        // After Write, the I/O page relabels digital input 2 with the new action.
        QCOMPARE(label->text(), QStringLiteral("DI2: Motor1 - Quick Stop"));
    }

    void writeReloadsTheMotorControlPageLimits() {
        ConfigPage config;
        QVERIFY(config.StartSim(102));
        config.Connect(config.sim->Controller());
        auto* velocity = config.window.MotorControlPage().findChild<QSlider*>("velocitySlider");
        QVERIFY(velocity != nullptr);
        // Ensures the slider does not already have the maximum the test will set.
        QVERIFY(velocity->maximum() != 2000);
        QTreeWidgetItem* item =
            ItemAt(config.Left(), {"Motor 1", "Motor Characteristics", "Max Velocity (RPM)"});
        QVERIFY(item != nullptr);
        config.Left().setCurrentItem(item);
        item->setText(CTreeOptionsCtrl::kValueColumn, QStringLiteral("2000"));
        config.Click(ConfigButton::Write);
        QCOMPARE(config.sim->Device().GetFloat(1, 153, 1), 2000.0f);
        // After Write, the motor page takes its velocity slider limit from the new Max Velocity.
        QCOMPARE(velocity->maximum(), 2000);
    }

    void fileDialogsOfferConfigurationFiles() {
        QWidget parent;
        const auto save = kestrova::gui::MakeConfigSaveDialog(&parent, QDir::tempPath());
        QCOMPARE(save->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(save->nameFilters(),
                 (QStringList{"Configuration Files (*.cfg)", "All Files (*)"}));
        QCOMPARE(save->selectedNameFilter(), QStringLiteral("Configuration Files (*.cfg)"));
        QCOMPARE(save->defaultSuffix(), QStringLiteral("cfg"));
        // The save dialog asks before overwriting an existing file.
        QVERIFY(!save->testOption(QFileDialog::DontConfirmOverwrite));
        // The save dialog proposes motion_controller.cfg as the file name.
        QVERIFY(save->selectedFiles().value(0).endsWith(QStringLiteral("motion_controller.cfg")));

        const auto load = kestrova::gui::MakeConfigLoadDialog(&parent, QDir::tempPath());
        QCOMPARE(load->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(load->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(load->nameFilters(), save->nameFilters());
        QCOMPARE(load->defaultSuffix(), QStringLiteral("cfg"));
    }

    void saveAndLoadFilesGoThroughTheController() {
        ConfigPage config;
        QVERIFY(config.StartSim(102));
        QVERIFY(config.sim->Device().SetInt(1, 14, 0, 250));
        config.Connect(config.sim->Controller());
        const QString path =
            QString::fromStdString((config.home.Dir().Path() / "saved.cfg").string());
        int asked = 0;
        // Replaces both file dialogs with callables; each counts the call and returns the
        // temporary path.
        config.page.SetDialogs({[&](QWidget*, const QString&) {
                                    ++asked;
                                    return path;
                                },
                                [&](QWidget*, const QString&) {
                                    ++asked;
                                    return path;
                                }});
        config.Click(ConfigButton::SaveToFile);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        // A saved file starts with a version header line ending in CRLF.
        QVERIFY(text.startsWith("# Kestrova Version 1.10 (2014/01/29)\r\n"));
        // Each saved value appears as a line of the form "I, index, sub = value".
        QVERIFY(text.contains("I, 14, 0 = 250 "));
        saved.close();

        // A hand-edited file: loading writes it and the trees show the controller afterwards.
        QVERIFY(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The hand-edited file holds a single value line with LF only and no header.
        saved.write("I, 14, 0 = 321\n");
        saved.close();
        config.Click(ConfigButton::LoadFromFile);
        // Each button asked its dialog exactly once.
        QCOMPARE(asked, 2);
        QCOMPARE(config.sim->Device().GetInt(1, 14, 0), 321);
        // After loading, the trees show the value read back from the controller.
        QCOMPARE(
            config.Value(config.Left(), {"Serial, CAN Communication", "Serial/CAN Watchdog (ms)"}),
            QStringLiteral("321"));
        // A successful save and load show no message box.
        QVERIFY(config.messages.texts.isEmpty());
    }

    void fileFailuresAreReportedAndCancelSendsNothing() {
        ConfigPage config;
        RecordingController controller;
        config.Connect(controller);
        const QString missing = QStringLiteral("/nonexistent-directory/x.cfg");
        QString chosen;
        config.page.SetDialogs({[&](QWidget*, const QString&) { return chosen; },
                                [&](QWidget*, const QString&) { return chosen; }});
        controller.exchanges.clear();
        // While chosen is still default-constructed, both buttons send nothing and report nothing.
        config.Click(ConfigButton::SaveToFile);
        config.Click(ConfigButton::LoadFromFile);
        QVERIFY(controller.exchanges.empty());
        QVERIFY(config.messages.texts.isEmpty());

        chosen = missing;
        config.Click(ConfigButton::SaveToFile);
        // A path in a directory that does not exist is reported once, and the message names the
        // path.
        QCOMPARE(config.messages.texts.size(), 1);
        QVERIFY(config.messages.texts.at(0).contains(missing));
        QVERIFY(controller.Writes().empty());
        config.Click(ConfigButton::LoadFromFile);
        // The failed load is also reported, and neither failure writes to the controller.
        QCOMPARE(config.messages.texts.size(), 2);
        QVERIFY(controller.Writes().empty());
    }

    void theCalibrationButtonOpensTheDialogOfItsInput_data() {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("analog input 2")
            << QStringList{"Analog Inputs", "Analog Input Channel 2", "Calibration"}
            << "Analog Input Ch.2";
        QTest::newRow("pulse input 1")
            << QStringList{"Pulse Inputs", "Pulse Input Channel 1", "Calibration"}
            << "Pulse Input Ch.1";
    }
    void theCalibrationButtonOpensTheDialogOfItsInput() {
        QFETCH(QStringList, path);
        QFETCH(QString, title);
        ConfigPage config;
        RecordingController controller;
        controller.SetIdentity(Counts(2, 0, 4, 2, 2, 2));
        config.Connect(controller);
        QTreeWidgetItem* group = ItemAt(config.Right(), path);
        QVERIFY(group != nullptr);
        // Scrolls the item into view so its value column carries the button widget.
        config.Right().scrollToItem(group);
        auto* button = qobject_cast<kestrova::gui::CTreeOptionsBrowseButton*>(
            config.Right()
                .itemWidget(group, CTreeOptionsCtrl::kValueColumn)
                ->findChild<kestrova::gui::CTreeOptionsBrowseButton*>());
        QVERIFY(button != nullptr);
        QString seen;
        // The button opens a modal dialog and blocks, so this timer runs inside the dialog's event
        // loop, records its title and rejects it.
        QTimer::singleShot(50, [&] {
            auto* dialog =
                qobject_cast<kestrova::gui::CCalibrationDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr) {
                seen = dialog->TitleBox().text();
                dialog->reject();
            }
        });
        button->click();
        // If no calibration dialog was active after 50 ms, seen stays unset and the comparison
        // fails.
        QCOMPARE(seen, title);
    }
};

QTEST_MAIN(ConfigurationTabTest)
#include "ConfigurationTabTest.moc"
