/*
 * Drives the options tree through the mouse, the keyboard and direct calls, and watches its
 * ValueEdited and ButtonPressed signals with QSignalSpy. SampleTree builds one shown tree with a
 * top-level group, a sub-group holding one item of each kind, and a nested group below the button
 * group. The tests check that only user edits emit ValueEdited while programmatic changes do not.
 * They also check that only number and option items open editors, that the choice popup keeps its
 * minimum width, that space toggles a check box and that the button reports its code. Further
 * checks cover row height against label width and that expand and collapse leave the top level as
 * it was.
 */
#include "widgets/TreeOptionsCtrl.h"
#include "widgets/TreeOptionsBrowseButton.h"
#include "widgets/TreeOptionsCombo.h"
#include "widgets/TreeOptionsEdit.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

using kestrova::gui::CTreeOptionsBrowseButton;
using kestrova::gui::CTreeOptionsCombo;
using kestrova::gui::CTreeOptionsCtrl;
using kestrova::gui::CTreeOptionsEdit;
using kestrova::gui::TreeOptionKind;

namespace {

// Index of the column that holds values and their editors, shared by the helpers and tests below.
constexpr int kValue = CTreeOptionsCtrl::kValueColumn;

// A shown tree with one item of every kind below a top-level group.
struct SampleTree {
    // The tree is declared first, so it is constructed before the constructor body fills in the
    // item pointers; the items belong to the tree.
    CTreeOptionsCtrl tree;
    QTreeWidgetItem* top;
    QTreeWidgetItem* group;
    QTreeWidgetItem* text;
    QTreeWidgetItem* number;
    QTreeWidgetItem* option;
    QTreeWidgetItem* check;
    QTreeWidgetItem* button;

    SampleTree() {
        top = tree.InsertGroup(nullptr, QStringLiteral("ttyUSB0 #1 - Orbis"), QIcon());
        group = tree.InsertGroup(top, QStringLiteral("Power Stage"), QIcon());
        text = tree.InsertText(group, QStringLiteral("Vendor ID: 1"), QIcon());
        number =
            tree.InsertNumber(group, QStringLiteral("Device ID"), QIcon(), QStringLiteral("1"));
        // Offers two choices, asks for a popup at least 80 pixels wide and starts at "---", which
        // is none of the choices.
        option = tree.InsertOption(group, QStringLiteral("PWM Switching"), QIcon(),
                                   {QStringLiteral("Unipolar"), QStringLiteral("Bipolar")}, 80,
                                   QStringLiteral("---"));
        check = tree.InsertCheckBox(group, QStringLiteral("Enable"), false);
        // 257 is the code the button reports through ButtonPressed.
        button = tree.InsertButtonGroup(group, QStringLiteral("Calibration"), QIcon(), 257,
                                        QStringLiteral("Calibrate"));
        // The nested group under the button group lets the expand and collapse test reach a second
        // level below the top.
        QTreeWidgetItem* inner = tree.InsertGroup(button, QStringLiteral("Inner"), QIcon());
        tree.InsertNumber(inner, QStringLiteral("Input Min"), QIcon(), QStringLiteral("0"));
        tree.resize(420, 300);
        tree.show();
        // Both groups are expanded so their rows are visible for clicks and have real rectangles.
        top->setExpanded(true);
        group->setExpanded(true);
    }
    // The editor is an index widget on the value column; it is null while no edit is open.
    QWidget* EditorOf(QTreeWidgetItem* item) {
        return tree.indexWidget(tree.indexFromItem(item, kValue));
    }
    bool HasEditor(QTreeWidgetItem* item) {
        QWidget* editor = EditorOf(item);
        return qobject_cast<CTreeOptionsEdit*>(editor) != nullptr ||
               qobject_cast<CTreeOptionsCombo*>(editor) != nullptr;
    }
    // A point ten pixels into the value column and five below the top of the item's row.
    QPoint ValuePoint(QTreeWidgetItem* item) {
        return tree.visualItemRect(item).topLeft() +
               QPoint(tree.header()->sectionPosition(kValue) + 10, 5);
    }
};

} // namespace

class TreeOptionsCtrlTest : public QObject {
    Q_OBJECT

private slots:
    void typedNumbersAreEditsAndProgramChangesAreNot() {
        SampleTree sample;
        QSignalSpy edited(&sample.tree, &CTreeOptionsCtrl::ValueEdited);
        // SetValueText and SetChecked are program changes, so the spy must still read zero.
        sample.tree.SetValueText(sample.number, QStringLiteral("5"));
        sample.tree.SetChecked(sample.check, true);
        QCOMPARE(edited.count(), 0);

        // A click on the value opens the editor with the value selected.
        QTest::mouseClick(sample.tree.viewport(), Qt::LeftButton, {},
                          sample.ValuePoint(sample.number));
        auto* editor = qobject_cast<CTreeOptionsEdit*>(sample.EditorOf(sample.number));
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->text(), QStringLiteral("5"));
        editor->selectAll();
        // The leading space and letters are kept: the editor takes the text as typed, and the
        // stored value equals it exactly.
        QTest::keyClicks(editor, QStringLiteral(" 12abc"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits a Return after the key event has been handled.
        QTRY_COMPARE(edited.count(), 1);
        QCOMPARE(edited.at(0).at(0).value<QTreeWidgetItem*>(), sample.number);
        QCOMPARE(sample.tree.ValueText(sample.number), QStringLiteral(" 12abc"));
    }

    void aChoiceIsTakenFromTheListAndClosingWithoutOneKeepsTheValue() {
        SampleTree sample;
        QSignalSpy edited(&sample.tree, &CTreeOptionsCtrl::ValueEdited);
        // EditValue returns true once a combo editor has opened on the option item.
        QVERIFY(sample.tree.EditValue(sample.option));
        auto* combo = qobject_cast<CTreeOptionsCombo*>(sample.EditorOf(sample.option));
        QVERIFY(combo != nullptr);
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentIndex(), -1); // "---" is none of the choices
        // Leaving without a choice: "---" stays and nothing was edited.
        sample.tree.CommitEdit();
        QCOMPARE(sample.tree.ValueText(sample.option), QStringLiteral("---"));
        QCOMPARE(edited.count(), 0);

        QVERIFY(sample.tree.EditValue(sample.option));
        combo = qobject_cast<CTreeOptionsCombo*>(sample.EditorOf(sample.option));
        QVERIFY(combo != nullptr);
        combo->setCurrentIndex(1);
        // Emitting activated stands for a user's pick; the tree takes the text, emits one edit and
        // removes the editor.
        emit combo->activated(1);
        QCOMPARE(sample.tree.ValueText(sample.option), QStringLiteral("Bipolar"));
        QCOMPARE(edited.count(), 1);
        QVERIFY(sample.EditorOf(sample.option) == nullptr);
    }

    void theChoiceListOpensAtLeastAsWideAsAsked() {
        SampleTree sample;
        QVERIFY(sample.tree.EditValue(sample.option));
        auto* combo = qobject_cast<CTreeOptionsCombo*>(sample.EditorOf(sample.option));
        QVERIFY(combo != nullptr);
        // The popup's width is checked only after it has been opened.
        combo->showPopup();
        QVERIFY(combo->view()->minimumWidth() >= 80);
        QVERIFY(combo->view()->minimumWidth() >=
                combo->fontMetrics().horizontalAdvance(QStringLiteral("Unipolar")));
        combo->hidePopup();
    }

    void spaceTogglesACheckBox() {
        SampleTree sample;
        QSignalSpy edited(&sample.tree, &CTreeOptionsCtrl::ValueEdited);
        sample.tree.setFocus();
        sample.tree.setCurrentItem(sample.check);
        // Each space on the current check-box row flips it and counts as a user edit, hence two
        // signals.
        QTest::keyClick(sample.tree.viewport(), Qt::Key_Space);
        QVERIFY(sample.tree.IsChecked(sample.check));
        QTest::keyClick(sample.tree.viewport(), Qt::Key_Space);
        QVERIFY(!sample.tree.IsChecked(sample.check));
        QCOMPARE(edited.count(), 2);

        // Data of the owner's on a check box is no toggle, even when set behind the tree's back.
        sample.tree.SetItemData(sample.check, CTreeOptionsCtrl::kFirstFreeRole, 7);
        sample.tree.SetToolTip(sample.check, QStringLiteral("tip"));
        sample.check->setData(0, CTreeOptionsCtrl::kFirstFreeRole + 1, 8);
        QCOMPARE(edited.count(), 2);
    }

    void onlyNumbersAndChoicesHaveEditors_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("editable");
        QTest::newRow("group") << 0 << false;
        QTest::newRow("text") << 1 << false;
        QTest::newRow("number") << 2 << true;
        QTest::newRow("option") << 3 << true;
        QTest::newRow("check box") << 4 << false;
        QTest::newRow("button group") << 5 << false;
    }
    void onlyNumbersAndChoicesHaveEditors() {
        QFETCH(int, which);
        QFETCH(bool, editable);
        SampleTree sample;
        // The row's which value indexes this array: group, text, number, option, check box, button
        // group.
        QTreeWidgetItem* items[] = {sample.group,  sample.text,  sample.number,
                                    sample.option, sample.check, sample.button};
        QCOMPARE(sample.tree.EditValue(items[which]), editable);
        // Double-clicking the label edits the value too.
        sample.tree.CommitEdit();
        const QRect label = sample.tree.visualItemRect(items[which]);
        const QPoint onLabel = label.topLeft() + QPoint(20, label.height() / 2);
        // The single click makes the row current before the double-click on its label, twenty
        // pixels in from the left.
        QTest::mouseClick(sample.tree.viewport(), Qt::LeftButton, {}, onLabel);
        QTest::mouseDClick(sample.tree.viewport(), Qt::LeftButton, {}, onLabel);
        QCOMPARE(sample.HasEditor(items[which]), editable);
    }

    void theButtonReportsItsCode() {
        SampleTree sample;
        QSignalSpy pressed(&sample.tree, &CTreeOptionsCtrl::ButtonPressed);
        // findChild returns the first browse button under the tree, which here is the button
        // group's.
        auto* button = sample.tree.findChild<CTreeOptionsBrowseButton*>();
        QVERIFY(button != nullptr);
        QVERIFY(button->isVisible());
        // The button must fit inside its row's height.
        QVERIFY(button->height() <= sample.tree.visualItemRect(sample.button).height());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).toInt(), 257);
    }

    void rowsAreAtLeast21PixelsAndLabelsFitTheirColumn() {
        SampleTree sample;
        // After FitLabelColumn every label must end before the label column's right edge, measured
        // from the row's left edge.
        sample.tree.FitLabelColumn();
        const int column = sample.tree.header()->sectionSize(CTreeOptionsCtrl::kLabelColumn);
        for (QTreeWidgetItem* item : {sample.number, sample.option, sample.check, sample.button}) {
            const QRect row = sample.tree.visualItemRect(item);
            QVERIFY(row.height() >= CTreeOptionsCtrl::kItemHeight);
            const int text = sample.tree.fontMetrics().horizontalAdvance(item->text(0));
            QVERIFY2(row.left() + text < column, qPrintable(item->text(0)));
        }
    }

    void expandAndCollapseAllLeaveTheTopLevelAlone() {
        SampleTree sample;
        sample.top->setExpanded(false);
        // Expanding below the top level opens every group under a collapsed top item, down to the
        // nested group inside the button group.
        sample.tree.ExpandBelowTopLevel();
        QVERIFY(!sample.top->isExpanded());
        QVERIFY(sample.group->isExpanded());
        QVERIFY(sample.button->isExpanded());
        QVERIFY(sample.button->child(0)->isExpanded());

        sample.top->setExpanded(true);
        // Collapsing below the top level closes every lower group but keeps the top item open.
        sample.tree.CollapseBelowTopLevel();
        QVERIFY(sample.top->isExpanded());
        QVERIFY(!sample.group->isExpanded());
        QVERIFY(!sample.button->isExpanded());
        QVERIFY(!sample.button->child(0)->isExpanded());
    }
};

QTEST_MAIN(TreeOptionsCtrlTest)
#include "TreeOptionsCtrlTest.moc"
