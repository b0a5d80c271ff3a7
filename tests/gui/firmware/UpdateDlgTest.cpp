/*
 * Drives the firmware update wizard through its buttons and checks, at each step, the step number,
 * which pages and buttons are visible, button texts and what was written to settings. Each slot
 * builds fresh isolated settings, a main window, sometimes a controller, then a CUpdateDlg. Image
 * files are filler bytes, optionally with an information block written at offset 200. Message
 * boxes go to a catcher instead of the screen. The last two slots run real transfers: one to a
 * virtual device over a serial link, one to a scripted boot loader that lets the test cancel
 * partway.
 */
#include "GuiTestMain.h"
#include "PtyPeer.h"
#include "ScriptedBootLoader.h"
#include "TempDir.h"
#include "VirtualDevice.h"
#include "firmware/FirmwareInfo.h"
#include "support/MessageBoxCatcher.h"
#include "support/RecordingController.h"

#include "app/KestrovaDlg.h"
#include "firmware/UpdateCommDlg.h"
#include "firmware/UpdateDlg.h"
#include "firmware/UpdateDownloadDlg.h"
#include "firmware/UpdateFileDlg.h"
#include "firmware/UpdateTargetDlg.h"

#include "KOVA/KOVA_Serial.h"
#include "comm/transport/SerialCOM.h"
#include "settings/AppIni.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <atomic>

using kestrova::CKOVA_Serial;
using kestrova::CSerialCOM;
using kestrova::gui::CKestrovaDlg;
using kestrova::gui::CUpdateDlg;
using kestrova::test::IsolatedSettings;
using kestrova::test::MessageBoxCatcher;
using kestrova::test::PtyPeer;
using kestrova::test::RecordingController;
using kestrova::test::ScriptedBootLoader;
using kestrova::test::TempDir;
using kestrova::test::YmodemItem;

namespace {

// An image whose information block names `productId` (0: a "PID:" of zero; -1: no block).
std::string ImageText(int productId, size_t size = 3000) {
    // The block overwrites bytes in place from offset 200, so the image keeps exactly `size`
    // bytes; a size below 200 makes std::string::replace throw out_of_range.
    std::string bytes(size, '\x5A');
    // Any negative id skips the block. Zero still writes a block whose product id is zero, which
    // the wizard is expected to reject like a missing block.
    if (productId >= 0) {
        const std::string block = kestrova::FormatFirmwareInfoBlock(productId, "1.10", "2.00");
        bytes.replace(200, block.size(), block);
    }
    return bytes;
}

// Returns the path as a QString so it can be typed into line edits and compared with what the
// wizard shows or stores.
QString WriteImage(const TempDir& dir, const std::string& name, int productId, size_t size = 3000) {
    const auto path = dir / name;
    TempDir::WriteFile(path, ImageText(productId, size));
    return QString::fromStdString(path.string());
}

// A controller of model 102 on /dev/ttyUSB3, as the scan would have identified it.
void IdentifyAs102(RecordingController& controller) {
    // vendorId keeps its default here; the second slot expects that default to be shown as
    // "ZARVO".
    kestrova::ControllerIdentity identity;
    identity.productId = 102;
    identity.hardwareVersion = 2.0f;
    identity.softwareVersion = 1.1f;
    controller.SetIdentity(identity);
}

} // namespace

// QtTest runs each private slot as a separate test; slots share no state, because each one builds
// its own settings home, window and wizard.
class UpdateDlgTest : public QObject {
    Q_OBJECT

private slots:
    // With no current controller the target step is skipped, so the wizard opens at step 2 and
    // Previous stays hidden because there is no earlier page.
    void withoutAControllerTheWizardOpensOnTheImagePage() {
        IsolatedSettings home;
        CKestrovaDlg window;
        // The file page reads the preset path when the wizard is created, which is why product
        // text is expected before any click.
        window.Settings().updateFile = WriteImage(home.Dir(), "any.bin", 1301).toStdString();
        CUpdateDlg wizard(window);
        wizard.show();
        QCOMPARE(wizard.Step(), 2);
        QVERIFY(wizard.FilePage().isVisible());
        QVERIFY(!wizard.TargetPage().isVisible());
        QVERIFY(!wizard.PreviousButton().isVisible());
        QCOMPARE(wizard.NextButton().text(), QStringLiteral("Next"));
        QCOMPARE(wizard.TargetPage().DeviceIdText(), QStringLiteral("---"));
        QCOMPARE(wizard.TargetPage().ProductText(), QStringLiteral("---"));
        // Refreshed on creation from the setting; no controller, so no product check.
        QCOMPARE(wizard.FilePage().ProductText(), QStringLiteral("QX-D700"));
        wizard.NextButton().click();
        QCOMPARE(wizard.Step(), 3);
        QVERIFY(wizard.PreviousButton().isVisible());
    }

    void withAControllerTheWizardShowsItFirst() {
        IsolatedSettings home;
        CKestrovaDlg window;
        // The test expects this controller to show device id 5 on the target page, and "ttyUSB3"
        // to appear as "/dev/ttyUSB3" on the port page.
        RecordingController controller(2, "ttyUSB3", 5);
        IdentifyAs102(controller);
        window.SetCurrentController(&controller);
        CUpdateDlg wizard(window);
        wizard.show();
        QCOMPARE(wizard.Step(), 1);
        QVERIFY(wizard.TargetPage().isVisible());
        QVERIFY(!wizard.PreviousButton().isVisible());
        QCOMPARE(wizard.TargetPage().DeviceIdText(), QStringLiteral("5"));
        QCOMPARE(wizard.TargetPage().VendorText(), QStringLiteral("ZARVO"));
        QCOMPARE(wizard.TargetPage().ProductText(), QStringLiteral("Orbis KT-32(30V,3A)"));
        QCOMPARE(wizard.TargetPage().HardwareVersionText(), QStringLiteral("2.00"));
        QCOMPARE(wizard.TargetPage().SoftwareVersionText(), QStringLiteral("1.10"));
        QCOMPARE(wizard.CommPage().PortName(), QStringLiteral("/dev/ttyUSB3"));
        // These are the values expected with fresh settings: 115200 baud and a 3000 ms timeout.
        QCOMPARE(wizard.CommPage().Speed(), 115200u);
        QCOMPARE(wizard.CommPage().TimeoutMs(), 3000u);

        wizard.NextButton().click();
        QCOMPARE(wizard.Step(), 2);
        QVERIFY(wizard.PreviousButton().isVisible());
        wizard.PreviousButton().click();
        QCOMPARE(wizard.Step(), 1);
        // Locals are destroyed in reverse order, so the controller is gone while the window still
        // exists; clearing the pointer first keeps the window from holding a dangling controller.
        window.SetCurrentController(nullptr);
    }

    void aVendorOtherThanZarvoIsNotNamed() {
        IsolatedSettings home;
        CKestrovaDlg window;
        RecordingController controller;
        kestrova::ControllerIdentity identity;
        // With an unrecognised vendor the test expects the product text to be "---" as well, even
        // though a product id is set.
        identity.vendorId = 7;
        identity.productId = 999;
        controller.SetIdentity(identity);
        window.SetCurrentController(&controller);
        CUpdateDlg wizard(window);
        QCOMPARE(wizard.TargetPage().VendorText(), QStringLiteral("---"));
        QCOMPARE(wizard.TargetPage().ProductText(), QStringLiteral("---"));
        window.SetCurrentController(nullptr);
    }

    void theImageIsCheckedAtStepTwo_data() {
        // The -2 sentinel makes the slot point at a path that was never written.
        QTest::addColumn<int>("productId"); // -1: no block, -2: no file
        QTest::addColumn<QString>("message");
        const QString badFile =
            QStringLiteral("Binary file does not exist or does not have correct informations.");
        QTest::newRow("no file") << -2 << badFile;
        QTest::newRow("no information block") << -1 << badFile;
        QTest::newRow("product id zero") << 0 << badFile;
        QTest::newRow("another model") << 112
                                       << QStringLiteral("Product ID of binary file does not "
                                                         "match with the current controller.");
        QTest::newRow("the same model") << 102 << QString();
    }
    // The controller is identified as model 102. Only the image carrying 102 passes. Id 112 gets
    // the mismatch message, and the other three rows get the generic bad-file message. A passing
    // image moves the wizard to step 3; a failing one keeps it at step 2.
    void theImageIsCheckedAtStepTwo() {
        QFETCH(int, productId);
        QFETCH(QString, message);
        IsolatedSettings home;
        CKestrovaDlg window;
        RecordingController controller;
        IdentifyAs102(controller);
        window.SetCurrentController(&controller);
        const QString file = productId == -2
                                 ? QString::fromStdString((home.Dir() / "none.bin").string())
                                 : WriteImage(home.Dir(), "fw.bin", productId);
        CUpdateDlg wizard(window);
        wizard.NextButton().click();
        QCOMPARE(wizard.Step(), 2);
        // The first QLineEdit on the file page is treated as the file name box.
        wizard.FilePage().findChild<QLineEdit*>()->setText(file);
        // The catcher is created just before the checking click, so it records only the boxes
        // raised by that check.
        MessageBoxCatcher messages;
        wizard.NextButton().click();
        // The chosen path is saved to settings even when the image is then rejected.
        QCOMPARE(window.Settings().updateFile, file.toStdString());
        if (message.isEmpty()) {
            QCOMPARE(wizard.Step(), 3);
            QVERIFY(messages.texts.isEmpty());
        } else {
            QCOMPARE(wizard.Step(), 2);
            QCOMPARE(messages.texts, QStringList{message});
            // A rejection must use the Critical icon, not only the right text.
            QCOMPARE(messages.icons.front(), QMessageBox::Critical);
        }
        window.SetCurrentController(nullptr);
    }

    // A file inside the current directory is shown by bare name; a file elsewhere is shown by its
    // full path.
    void aChosenFileInTheCurrentDirectoryKeepsARelativeName() {
        IsolatedSettings home;
        TempDir elsewhere;
        const QString inside = WriteImage(home.Dir(), "OB_DCX.bin", 102);
        const QString outside = WriteImage(elsewhere, "other.bin", 102);
        const QString previous = QDir::currentPath();
        // The current directory is changed so that `inside` falls under it; it is restored at the
        // end of the slot.
        QVERIFY(QDir::setCurrent(QString::fromStdString(home.Dir().Path().string())));
        CKestrovaDlg window;
        CUpdateDlg wizard(window);
        wizard.FilePage().ChooseFile(inside);
        QCOMPARE(wizard.FilePage().FileNameText(), QStringLiteral("OB_DCX.bin"));
        // There is no controller here, so product text comes from the image alone with no product
        // check.
        QCOMPARE(wizard.FilePage().ProductText(), QStringLiteral("Orbis KT-32(30V,3A)"));
        wizard.FilePage().ChooseFile(outside);
        QCOMPARE(wizard.FilePage().FileNameText(), outside);
        QDir::setCurrent(previous);
    }

    // The image is replaced with a different product id after step 3 is reached. Because step 2
    // still shows the old product, the test proves that going back does not re-read the file.
    void previousFromThePortPageDoesNotRereadTheImage() {
        IsolatedSettings home;
        CKestrovaDlg window;
        const QString file = WriteImage(home.Dir(), "fw.bin", 102);
        window.Settings().updateFile = file.toStdString();
        CUpdateDlg wizard(window);
        wizard.NextButton().click();
        QCOMPARE(wizard.Step(), 3);
        TempDir::WriteFile(file.toStdString(), ImageText(212));
        wizard.PreviousButton().click();
        QCOMPARE(wizard.Step(), 2);
        QCOMPARE(wizard.FilePage().ProductText(), QStringLiteral("Orbis KT-32(30V,3A)"));
        // Without a controller, step 2 is the first page, so Previous is hidden again.
        QVERIFY(!wizard.PreviousButton().isVisible());
    }

    void portSettingsAreKeptEvenWhenTheWizardIsCancelled() {
        IsolatedSettings home;
        CKestrovaDlg window;
        window.Settings().updateCom = "/dev/ttyACM7";
        const QString file = WriteImage(home.Dir(), "fw.bin", 102);
        window.Settings().updateFile = file.toStdString();
        CUpdateDlg wizard(window);
        QCOMPARE(wizard.CommPage().PortName(), QStringLiteral("/dev/ttyACM7"));
        wizard.NextButton().click();
        // The slot relies on exactly three line edits in order: the port name first and the
        // timeout third.
        const QList<QLineEdit*> boxes = wizard.CommPage().findChildren<QLineEdit*>();
        QCOMPARE(boxes.size(), 3);
        boxes[0]->setText(QStringLiteral("/dev/ttyUSB1"));
        // A non-numeric timeout is expected to be stored as 0 (see the updateTimeout check).
        boxes[2]->setText(QStringLiteral("soon"));
        wizard.NextButton().click();
        QCOMPARE(wizard.Step(), 4);
        QCOMPARE(wizard.NextButton().text(), QStringLiteral("Update"));
        QCOMPARE(wizard.DownloadPage().PortText(), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(wizard.DownloadPage().FileText(), file);
        QCOMPARE(wizard.DownloadPage().StatusText(), QString());
        // The port is written to settings when step 4 is entered, so Cancel afterwards does not
        // undo it.
        QCOMPARE(window.Settings().updateCom, std::string("/dev/ttyUSB1"));
        QCOMPARE(window.Settings().updateTimeout, 0);
        wizard.CancelButton().click();
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
        QCOMPARE(window.Settings().updateCom, std::string("/dev/ttyUSB1"));
    }

    // Return must not trigger the default Next button, and Escape must not close the dialog, while
    // focus is in a page's line edit.
    void enterAndEscapeInsideAPageDoNothing() {
        IsolatedSettings home;
        CKestrovaDlg window;
        CUpdateDlg wizard(window);
        wizard.show();
        // The wizard must be exposed before the key clicks, so the events reach a shown, focused
        // widget.
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QLineEdit* name = wizard.FilePage().findChild<QLineEdit*>();
        name->setFocus();
        MessageBoxCatcher messages;
        QTest::keyClick(name, Qt::Key_Return);
        QTest::keyClick(name, Qt::Key_Escape);
        QVERIFY(wizard.isVisible());
        QCOMPARE(wizard.Step(), 2);
        QVERIFY(messages.texts.isEmpty());
    }

    // The port path does not exist, so opening it fails during the Update click.
    void aFailedDownloadStaysAtStepFourWithOkDisabled() {
        IsolatedSettings home;
        CKestrovaDlg window;
        window.Settings().updateFile = WriteImage(home.Dir(), "fw.bin", 102).toStdString();
        window.Settings().updateCom = "/dev/kestrova-no-such-port";
        CUpdateDlg wizard(window);
        wizard.NextButton().click();
        wizard.NextButton().click();
        MessageBoxCatcher messages;
        wizard.NextButton().click();
        QCOMPARE(messages.texts, QStringList{QStringLiteral("Cannot open serial port.")});
        QCOMPARE(wizard.Step(), 4);
        // After a failure the button reads OK but is disabled, and Previous is hidden, which
        // leaves Cancel as the only way out.
        QCOMPARE(wizard.NextButton().text(), QStringLiteral("OK"));
        QVERIFY(!wizard.NextButton().isEnabled());
        QVERIFY(wizard.PreviousButton().isHidden());
        wizard.CancelButton().click();
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
    }

    void updateAsksForTheBootLoaderClosesEverythingAndSendsTheImage() {
        IsolatedSettings home;
        std::string error;
        kestrova::sim::SimConfig config;
        auto device = kestrova::sim::VirtualDevice::Start(config, &error);
        QVERIFY2(device != nullptr, error.c_str());
        // The same generator arguments as the written file give identical bytes, so `image` can be
        // compared with what the device receives.
        const std::string image = ImageText(102, 20000);
        const QString file = WriteImage(home.Dir(), "fw.bin", 102, 20000);

        CKestrovaDlg window;
        window.Settings().updateFile = file.toStdString();
        auto transport = std::make_unique<CSerialCOM>(device->SlavePath(), 115200);
        QVERIFY(transport->Open());
        // The transport is opened and configured here, outside the wizard, so that the wizard has
        // a live, identified controller to tear down.
        transport->SetTimeouts(100, 100, 0);
        const std::string linkName = device->SlavePath().substr(5); // without "/dev/"
        CKOVA_Serial controller(*transport, linkName, 1, 30);
        QVERIFY(controller.Identify());
        // The combo stores the controller pointer as an integer in the item's data.
        window.ControllerCombo().addItem(
            QStringLiteral("pts #1"), QVariant::fromValue(reinterpret_cast<quintptr>(&controller)));
        window.SetCurrentController(&controller);
        // The registry's part: every transport closes once the selector is emptied.
        QObject::connect(&window.ControllerCombo(), &QComboBox::currentIndexChanged,
                         [&](int index) {
                             if (index < 0) {
                                 transport->Close();
                             }
                         });

        CUpdateDlg wizard(window);
        bool droppedBeforeDownload = false;
        // The last line edit on the download page is taken to be the status box.
        QLineEdit* status = wizard.DownloadPage().findChildren<QLineEdit*>().back();
        QObject::connect(status, &QLineEdit::textChanged, [&](const QString& text) {
            // At the moment the wizard reports waiting for the boot loader's ACK, the controller
            // must already be deselected, the selector emptied and the transport closed. Using |=
            // means one such observation is enough.
            if (text.startsWith(QStringLiteral("Wait for controller ACK"))) {
                droppedBeforeDownload |= window.CurrentController() == nullptr &&
                                         window.ControllerCombo().count() == 0 &&
                                         !transport->IsOpen();
            }
        });
        wizard.NextButton().click();
        wizard.NextButton().click();
        QCOMPARE(wizard.CommPage().PortName(), QString::fromStdString(device->SlavePath()));
        wizard.NextButton().click();
        QCOMPARE(wizard.Step(), 4);
        // This click returns only after the transfer has finished; success moves the wizard to
        // step 6.
        wizard.NextButton().click();

        QCOMPARE(wizard.DownloadPage().StatusText(), QStringLiteral("File transfer success."));
        QCOMPARE(wizard.Step(), 6);
        QVERIFY(wizard.NextButton().isEnabled());
        QCOMPARE(wizard.NextButton().text(), QStringLiteral("OK"));
        QVERIFY(wizard.PreviousButton().isHidden());
        QCOMPARE(wizard.DownloadPage().Progress().value(), 100);
        QVERIFY(droppedBeforeDownload);
        const std::vector<uint8_t> received = device->ReceivedFirmware();
        // The device must have received the image byte for byte.
        QVERIFY(received == std::vector<uint8_t>(image.begin(), image.end()));
        wizard.NextButton().click();
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
    }

    void cancelDuringTheDataPhaseEndsTheTransfer() {
        IsolatedSettings home;
        PtyPeer peer;
        std::atomic<bool> secondBlockArrived{false};
        // The callback passes each usual reply through unchanged and only flags the arrival of
        // data block 2. The flag is atomic because the callback and the timer slot both touch it.
        ScriptedBootLoader receiver(
            peer, [&](const YmodemItem& item, size_t, std::vector<uint8_t> usual) {
                if (item.kind == YmodemItem::Kind::Data && item.number == 2) {
                    secondBlockArrived = true;
                }
                return usual;
            });
        // The receiver keeps announcing itself every 20 ms, so the wizard finds it without any
        // real boot-loader request.
        receiver.AnnounceEvery(std::chrono::milliseconds(20));
        CKestrovaDlg window;
        window.Settings().updateFile = WriteImage(home.Dir(), "fw.bin", 102, 50000).toStdString();
        window.Settings().updateCom = peer.SlavePath();
        CUpdateDlg wizard(window);
        wizard.NextButton().click();
        wizard.NextButton().click();

        MessageBoxCatcher messages;
        // The user's clicks, seen while the download lets events in.
        QTimer user;
        user.setInterval(1);
        bool clicked = false;
        QObject::connect(&user, &QTimer::timeout, [&] {
            // `clicked` ensures the cancel runs once, after data is already flowing.
            if (secondBlockArrived && !clicked) {
                clicked = true;
                wizard.CancelButton().click();
                // Cancel immediately returns the wizard to its state before the download: Update
                // is enabled and Previous is shown again.
                QCOMPARE(wizard.Step(), 4);
                QCOMPARE(wizard.NextButton().text(), QStringLiteral("Update"));
                QVERIFY(wizard.NextButton().isEnabled());
                QVERIFY(!wizard.PreviousButton().isHidden());
                // An impatient second "Update" must not start a download inside this one.
                wizard.NextButton().click();
            }
        });
        user.start();
        wizard.NextButton().click();
        // Stopping the timer after the blocking click returns means no further simulated clicks
        // can follow.
        user.stop();

        QVERIFY(clicked);
        QCOMPARE(wizard.DownloadPage().StatusText(), QStringLiteral("File transfer failed."));
        QCOMPARE(wizard.Step(), 4);
        size_t headers = 0;
        size_t dataBlocks = 0;
        for (const YmodemItem& item : receiver.Items()) {
            headers += item.kind == YmodemItem::Kind::Header;
            dataBlocks += item.kind == YmodemItem::Kind::Data;
        }
        // A single header shows that the second Update click did not start another transfer.
        QCOMPARE(headers, size_t(1));
        // Cancelling must not raise any message box; the captured texts are printed if one
        // appears.
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
        // The data-block count and a progress value below 100 show that the transfer stopped early
        // instead of running to the end.
        QVERIFY(dataBlocks < 48);
        QVERIFY(wizard.DownloadPage().Progress().value() < 100);
    }
};

// QTEST_MAIN supplies main(). The .moc include is required because the Q_OBJECT class is defined
// in this .cpp file.
QTEST_MAIN(UpdateDlgTest)
#include "UpdateDlgTest.moc"
