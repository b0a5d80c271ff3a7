/*
 * Tests the dialog that sets, for each graph slot, an object, a channel and a scale in the
 * application settings. Each test makes a fresh settings file in a temporary directory and builds
 * the dialog on it. It then drives the slot's combo boxes and channel edit through accessors that
 * take the slot number, ends the dialog with accept or reject, and reads the settings fields back.
 * The three tests cover how a typed channel is held within the chosen object's range, how
 * out-of-range stored values are shown on opening, and that cancelling stores nothing but a colour
 * set directly.
 */
#include "GuiTestMain.h"

#include "monitor/ObjectsSelectionDlg.h"
#include "settings/AppIni.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using kestrova::CAppIni;
using kestrova::gui::CObjectsSelectionDlg;

class ObjectsSelectionDlgTest : public QObject {
    Q_OBJECT

private slots:
    // Each row is (object row, typed channel, stored channel). Row 17 holds "40" to 12 and turns
    // unreadable "abc" into 1. Row 3 raises "-5" to 1. Row 1 stores 0 whatever is typed. A cleared
    // list (-1) stores channel 0.
    void typedChannelIsStoredWithinTheObjectsRange_data() {
        QTest::addColumn<int>("objectRow");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("DI Value 40") << 17 << "40" << 12;
        QTest::newRow("DI Value abc") << 17 << "abc" << 1;
        QTest::newRow("DI Value 7") << 17 << "7" << 7;
        QTest::newRow("Battery Voltage keeps 0") << 1 << "1" << 0;
        QTest::newRow("User Value -5") << 3 << "-5" << 1;
        QTest::newRow("nothing selected") << -1 << "4" << 0;
    }
    void typedChannelIsStoredWithinTheObjectsRange() {
        QFETCH(int, objectRow);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        kestrova::test::TempDir dir;
        CAppIni settings(dir / "Kestrova.ini", false);
        CObjectsSelectionDlg dialog(settings);
        // An index of -1 clears the combo box's selection; the last data row uses this for the
        // "nothing selected" case.
        dialog.ObjectList(2).setCurrentIndex(objectRow);
        dialog.ChannelEdit(2).setText(typed);
        // The same scale is set in every row, so each row also checks that the scale is stored
        // apart from the object and the channel.
        dialog.ScaleList(2).setCurrentIndex(12);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // A cleared object list is stored as object 0, so the row of -1 is raised to 0 before it
        // is compared.
        QCOMPARE(settings.graphVariable[2], std::max(objectRow, 0));
        QCOMPARE(settings.graphChannel[2], stored);
        QCOMPARE(settings.graphScale[2], 12);
    }

    // Slot 0 stores an object, channel and scale all beyond the tables, and slot 1 a channel
    // beyond what Battery Voltage allows. The dialog must open with each value pulled to the
    // nearest end of its list or range, not with an empty or wrong entry.
    void openingShowsStoredValuesLimitedToTheTables() {
        kestrova::test::TempDir dir;
        CAppIni settings(dir / "Kestrova.ini", false);
        settings.graphVariable[0] = 30;
        settings.graphChannel[0] = 40;
        settings.graphScale[0] = -2;
        settings.graphVariable[1] = 1; // Battery Voltage: channel 0 only
        settings.graphChannel[1] = 5;
        settings.graphScale[1] = 99;
        CObjectsSelectionDlg dialog(settings);
        // 23 objects and 19 scales are the bounds the stored values are pulled into below.
        QCOMPARE(dialog.ObjectList(0).count(), 23);
        QCOMPARE(dialog.ScaleList(0).count(), 19);
        // Object 30 is past the last of the 23 entries, so the last one, index 22, is shown.
        QCOMPARE(dialog.ObjectList(0).currentIndex(), 22);
        QCOMPARE(dialog.ObjectList(0).currentText(), QStringLiteral("PI Converted Value"));
        // Channel 40 on the last object is shown as 6, its highest allowed channel.
        QCOMPARE(dialog.ChannelEdit(0).text(), QStringLiteral("6"));
        // Scale -2 is below the list and shows its first entry; scale 99 in slot 1 shows the last
        // entry, "x1000".
        QCOMPARE(dialog.ScaleList(0).currentText(), QStringLiteral("/1000"));
        QCOMPARE(dialog.ChannelEdit(1).text(), QStringLiteral("0"));
        QCOMPARE(dialog.ScaleList(1).currentText(), QStringLiteral("x1000"));
        // Slot 7 was never written, so it shows the values a fresh settings object gives: no
        // object and scale "x1".
        QCOMPARE(dialog.ObjectList(7).currentText(), QStringLiteral("---"));
        QCOMPARE(dialog.ScaleList(7).currentText(), QStringLiteral("x1"));
    }

    // Object and channel edits reach the settings only on accept. StoreColour writes at once, so a
    // rejected dialog still leaves the new colour.
    void cancelStoresNothingButAChosenColourStays() {
        kestrova::test::TempDir dir;
        CAppIni settings(dir / "Kestrova.ini", false);
        CObjectsSelectionDlg dialog(settings);
        dialog.ObjectList(0).setCurrentIndex(12);
        dialog.ChannelEdit(0).setText(QStringLiteral("2"));
        dialog.StoreColour(4, QColor(0x12, 0x34, 0x56));
        dialog.reject();
        // 0 and 1 are what a fresh settings object holds, so any value written by the reject would
        // show here.
        QCOMPARE(settings.graphVariable[0], 0);
        QCOMPARE(settings.graphChannel[0], 1);
        // The colour is stored with red in the low byte: red 0x12, green 0x34 and blue 0x56 give
        // 0x563412.
        QCOMPARE(settings.graphColor[4], 0x563412);
    }
};

QTEST_MAIN(ObjectsSelectionDlgTest)
#include "ObjectsSelectionDlgTest.moc"
