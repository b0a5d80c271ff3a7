#include "CommaLocale.h"
#include "GuiTestMain.h"
#include "support/RecordingController.h"
#include "support/WindowInput.h"

#include "app/KestrovaDlg.h"
#include "app/TabDialog.h"
#include "ui/pages/ScriptCodeEditor.h"
#include "ui/pages/ScriptEditorTab.h"

#include "KOVA/KOVA_Serial.h"
#include "VirtualDevice.h"
#include "comm/transport/SerialCOM.h"
#include "settings/AppIni.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

using kestrova::CAppIni;
using kestrova::gui::CKestrovaDlg;
using kestrova::gui::CScriptEditorTab;
using kestrova::gui::Lamp;
using kestrova::test::DragInWindow;
using kestrova::test::IsolatedSettings;
using kestrova::test::RecordingController;
using kestrova::test::TempDir;
using Exchange = RecordingController::Exchange;

namespace {

// Acknowledges the script size as a value of its own choosing, as a controller may.
class SizeLimitingController : public RecordingController {
public:
    // Zero leaves the written value as the base controller set it.
    int32_t acknowledgedSize = 0;
    // value is passed by reference, so after a successful write to index 250 the caller sees
    // acknowledgedSize in place of the size it sent.
    bool SetVal(int32_t& value, int index, int subIndex) override {
        const bool ok = RecordingController::SetVal(value, index, subIndex);
        if (ok && index == 250 && acknowledgedSize != 0) {
            value = acknowledgedSize;
        }
        return ok;
    }
};

// An image file with code length L (L - 1 NOPs and HALT) and the given variable names.
void WriteImageFile(const std::filesystem::path& path, int codeLength,
                    const std::vector<std::string>& names) {
    // The code length and the name count are each stored low byte first, high byte second.
    std::string bytes = {0x21,
                         0x53,
                         0x43,
                         0x52,
                         0,
                         static_cast<char>(codeLength & 0xFF),
                         static_cast<char>(codeLength >> 8),
                         0,
                         static_cast<char>(names.size() & 0xFF),
                         static_cast<char>(names.size() >> 8)};
    // codeLength - 1 zero bytes and one 0xFF give exactly codeLength code bytes, so codeLength
    // must be at least 1.
    bytes.append(static_cast<size_t>(codeLength - 1), '\0');
    bytes.push_back(static_cast<char>(0xFF));
    // Each name is written in order and ends in a zero byte.
    for (const std::string& name : names) {
        bytes += name;
        bytes.push_back('\0');
    }
    TempDir::WriteFile(path, bytes);
}

// Collects the texts of the page's message list, top to bottom.
std::vector<std::string> Messages(CScriptEditorTab& page) {
    std::vector<std::string> texts;
    for (int i = 0; i < page.MessageList().count(); ++i) {
        texts.push_back(page.MessageList().item(i)->text().toStdString());
    }
    return texts;
}

// The five layout values the settings store; the defaulted == lets QCOMPARE compare whole layouts.
struct ScriptLayout {
    int splitterHor;
    int splitterVer;
    int col1;
    int col2;
    int col3;
    bool operator==(const ScriptLayout&) const = default;
};

// For QCOMPARE's report.
[[maybe_unused]] char* toString(const ScriptLayout& layout) {
    return QTest::toString(QStringLiteral("hor %1 ver %2 columns %3 %4 %5")
                               .arg(layout.splitterHor)
                               .arg(layout.splitterVer)
                               .arg(layout.col1)
                               .arg(layout.col2)
                               .arg(layout.col3));
}

// Reads a fresh CAppIni from the file, so it sees only what the window stored there.
ScriptLayout StoredLayout(const IsolatedSettings& home) {
    CAppIni settings(home.Dir() / "Kestrova.ini", false);
    settings.Load();
    return {settings.splitterHor, settings.splitterVer, settings.listVarCol1, settings.listVarCol2,
            settings.listVarCol3};
}

// One run of the program: the main window shown on a tab until it is closed.
void RunShowingTab(const IsolatedSettings& home, int tab,
                   const std::function<void(CKestrovaDlg&)>& meanwhile = {}) {
    {
        // The tab is stored before the window is built, so the window opens on it.
        CAppIni settings(home.Dir() / "Kestrova.ini", false);
        settings.Load();
        settings.tabSel = tab;
        settings.Save();
    }
    CKestrovaDlg window;
    window.show();
    // A failing QVERIFY returns from this function here, skipping meanwhile.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (meanwhile) {
        meanwhile(window);
    }
    // Lets pending events run before the window is destroyed on return, when it stores its
    // settings.
    QTest::qWait(50);
}

// A main window whose process works in the settings directory, as the program works in its own.
struct PageFixture {
    explicit PageFixture(const std::string& scriptFile = "test.scr") {
        previousDirectory = QDir::currentPath();
        // Relative script names, such as the default test.scr, resolve inside the settings home.
        QDir::setCurrent(QString::fromStdString(home.Dir().Path().string()));
        CAppIni settings(home.Dir() / "Kestrova.ini", false);
        settings.scriptFile = scriptFile;
        settings.tabSel = 4;
        settings.Save();
        // Built only after the settings are saved, so the window starts on tab 4 with this
        // scriptFile.
        window = std::make_unique<CKestrovaDlg>();
        // The save question answers answerSave, each error message is appended to errors, and the
        // file chooser returns chosenFile.
        Page().SetDialogs({[this](QWidget*) { return answerSave; },
                           [this](QWidget*, const QString& message) { errors << message; },
                           [this](QWidget*, const QString&) { return chosenFile; }});
    }
    ~PageFixture() {
        // The window is destroyed while the settings home is still the current directory; only
        // then is the previous directory restored.
        window.reset();
        QDir::setCurrent(previousDirectory);
    }
    CScriptEditorTab& Page() { return window->ScriptPage(); }
    std::filesystem::path File(const char* name) const { return home.Dir() / name; }

    IsolatedSettings home;
    QString previousDirectory;
    std::unique_ptr<CKestrovaDlg> window;
    bool answerSave = false;
    QStringList errors;
    QString chosenFile;
};

} // namespace

class ScriptEditorTabTest : public QObject {
    Q_OBJECT

private slots:
    // ".scr" is appended only when the last path component has no dot: "test" becomes "test.scr",
    // while "my.dir/test" and "demo.txt" are kept as typed.
    void saveAppendsTheExtensionOnlyWithoutADot_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("plain name") << "test"
                                    << "test.scr";
        QTest::newRow("dot in the directory") << "my.dir/test"
                                              << "my.dir/test";
        QTest::newRow("own extension") << "demo.txt"
                                       << "demo.txt";
    }
    void saveAppendsTheExtensionOnlyWithoutADot() {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        PageFixture fixture;
        // Lets "my.dir/test" be written.
        std::filesystem::create_directory(fixture.File("my.dir"));
        CScriptEditorTab& page = fixture.Page();
        page.Editor().setPlainText(QStringLiteral("x = 1;\n"));
        QVERIFY(page.IsChanged());
        page.PathBox().setText(typed);
        page.SaveScript();
        QCOMPARE(page.PathBox().text(), saved);
        // The name as saved, extension included, goes into the window's settings.
        QCOMPARE(QString::fromStdString(fixture.window->Settings().scriptFile), saved);
        QCOMPARE(TempDir::ReadFile(fixture.File(saved.toUtf8().constData())),
                 std::string("x = 1;\n"));
        QVERIFY(!page.IsChanged());
        QVERIFY(fixture.errors.isEmpty());
    }

    void aFileThatCannotBeSavedIsReported() {
        PageFixture fixture;
        // The directory does not exist, so saving fails and reports through the errors callback.
        fixture.Page().PathBox().setText(QStringLiteral("missing/dir/test.scr"));
        fixture.Page().SaveScript();
        QCOMPARE(fixture.errors,
                 QStringList{"Cannot save the file. Verify the path and file name are correct."});
    }

    void loadingAndSavingKeepLineEndsAndBytes() {
        PageFixture fixture;
        // CRLF line ends and a byte that is no UTF-8 must survive a load followed by a save
        // unchanged.
        const std::string original = "a = 1;\r\n/* caf\xe9 */\r\nb = a;\r\n";
        TempDir::WriteFile(fixture.File("old.scr"), original);
        CScriptEditorTab& page = fixture.Page();
        QVERIFY(page.LoadScriptFile(QStringLiteral("old.scr")));
        // Three lines and the empty block after the final line end.
        QCOMPARE(page.Editor().document()->blockCount(), 4);
        QVERIFY(page.SaveToFile(QStringLiteral("copy.scr")));
        QCOMPARE(TempDir::ReadFile(fixture.File("copy.scr")), original);
    }

    void buildWritesBothFilesAndAFailedBuildLeavesNeither() {
        PageFixture fixture;
        CScriptEditorTab& page = fixture.Page();
        page.Editor().setPlainText(QStringLiteral("a = 1;\nb = a + 2;\n"));
        // The build writes test.bin and test.asm next to the script named in the settings.
        page.BuildScript();
        QCOMPARE(Messages(page),
                 std::vector<std::string>{">>> test.scr - 0 error(s), build succeeded"});
        QVERIFY(std::filesystem::exists(fixture.File("test.bin")));
        QVERIFY(std::filesystem::exists(fixture.File("test.asm")));

        // A failing build removes the files the earlier build left.
        page.Editor().setPlainText(QStringLiteral("a = 1;\n\ny = #;\n"));
        page.BuildScript();
        const auto messages = Messages(page);
        // "#" is skipped, so "y = ;" then fails as well.
        QCOMPARE(messages.size(), size_t(3));
        QCOMPARE(messages.back(), std::string(">>> test.scr - 2 error(s), build failed"));
        QCOMPARE(messages.front(), std::string("test.scr(3) : Error : undeclared identifier '#'"));
        QVERIFY(!std::filesystem::exists(fixture.File("test.bin")));
        QVERIFY(!std::filesystem::exists(fixture.File("test.asm")));
    }

    void tabInsertsATabAndKeepsTheFocusInTheEditor() {
        PageFixture fixture;
        fixture.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
        auto& editor = fixture.Page().Editor();
        editor.setPlainText(QStringLiteral("x = 1;"));
        editor.setFocus();
        QTRY_VERIFY(editor.hasFocus());
        QTextCursor cursor = editor.textCursor();
        cursor.movePosition(QTextCursor::Start);
        editor.setTextCursor(cursor);
        // Tab inserts a tab character at the caret instead of moving the focus on.
        QTest::keyClick(&editor, Qt::Key_Tab);
        QCOMPARE(editor.toPlainText(), QStringLiteral("\tx = 1;"));
        QVERIFY(editor.hasFocus());
    }

    void doubleClickOnAnErrorPutsTheCaretThere() {
        PageFixture fixture;
        CScriptEditorTab& page = fixture.Page();
        fixture.window->show();
        page.Editor().setPlainText(QStringLiteral("x = 1;\n\ny = #;\n"));
        page.BuildScript();
        QListWidget& list = page.MessageList();
        // The summary points nowhere: the caret stays.
        QTextCursor start = page.Editor().textCursor();
        start.setPosition(2);
        page.Editor().setTextCursor(start);
        emit list.itemDoubleClicked(list.item(list.count() - 1));
        QCOMPARE(page.Editor().textCursor().position(), 2);

        emit list.itemDoubleClicked(list.item(0));
        const QTextCursor caret = page.Editor().textCursor();
        QCOMPARE(caret.blockNumber(), 2);
        QCOMPARE(caret.positionInBlock(), 4); // before the fifth character
        QVERIFY(!caret.hasSelection());
        QCOMPARE(page.Editor().document()->characterAt(caret.position()), QChar('#'));
    }

    // A file that is no UTF-8 is built as Latin-1 bytes, one a character; the caret must not
    // count the two-byte UTF-8 forms of its accented letters.
    void doubleClickFindsTheColumnInALatin1File() {
        PageFixture fixture;
        CScriptEditorTab& page = fixture.Page();
        fixture.window->show();
        TempDir::WriteFile(fixture.File("latin.scr"), "x = 1;\n/* caf\xe9\xe9 */ y = #;\n");
        QVERIFY(page.LoadScriptFile(QStringLiteral("latin.scr")));
        page.BuildScript();
        QListWidget& list = page.MessageList();
        QVERIFY(list.count() > 0);
        QCOMPARE(list.item(0)->text(),
                 QStringLiteral("test.scr(2) : Error : undeclared identifier '#'"));
        emit list.itemDoubleClicked(list.item(0));
        const QTextCursor caret = page.Editor().textCursor();
        QCOMPARE(caret.blockNumber(), 1);
        QCOMPARE(page.Editor().document()->characterAt(caret.position()), QChar('#'));
    }

    // An acknowledged 0 keeps the 18 bytes sent; 16 replaces them. The counts match 4-byte words
    // rounded up: 18 bytes need 5, 16 need 4.
    void downloadSendsTheAcknowledgedNumberOfWords_data() {
        QTest::addColumn<int>("acknowledged");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("words");
        QTest::newRow("as announced") << 0 << 18 << 5;
        QTest::newRow("controller takes 16") << 16 << 16 << 4;
    }
    void downloadSendsTheAcknowledgedNumberOfWords() {
        QFETCH(int, acknowledged);
        QFETCH(int, size);
        QFETCH(int, words);
        PageFixture fixture;
        // An 8-byte code image with one variable name; the size written to index 250 is 18.
        WriteImageFile(fixture.File("test.bin"), 8, {"speed"});
        SizeLimitingController controller;
        controller.acknowledgedSize = acknowledged;
        fixture.window->SetCurrentController(&controller);
        fixture.Page().DownloadScript();
        fixture.window->SetCurrentController(nullptr);

        const auto writes = controller.Writes();
        // One write to 7, one to 250, one to 251 per word, and a final write to 7.
        QCOMPARE(int(writes.size()), 1 + 1 + words + 1);
        QCOMPARE(writes.front(), (Exchange{true, 7, 0, 9}));
        // Index 250 records the size sent, 18, even when the controller acknowledges 16.
        QCOMPARE(writes[1], (Exchange{true, 250, 0, 18}));
        for (int k = 0; k < words; ++k) {
            QCOMPARE(writes[2 + k].index, 251);
        }
        QCOMPARE(writes.back(), (Exchange{true, 7, 0, 3}));
        QCOMPARE(Messages(fixture.Page()).back(),
                 ">>> test.bin - download " + std::to_string(size) + " byte(s) successfully");
        // The variable names are taken from the image file once it is downloaded.
        QCOMPARE(fixture.Page().Image().variableNames, std::vector<std::string>{"speed"});
    }

    // Each row stops the download at a different point: no controller, no image file, index 250
    // refused, or index 251 refused.
    void downloadFailures_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("imageFile");
        QTest::addColumn<int>("failingIndex");
        QTest::newRow("no controller") << false << true << 0;
        QTest::newRow("no image file") << true << false << 0;
        QTest::newRow("size refused") << true << true << 250;
        QTest::newRow("word refused") << true << true << 251;
    }
    void downloadFailures() {
        QFETCH(bool, connected);
        QFETCH(bool, imageFile);
        QFETCH(int, failingIndex);
        PageFixture fixture;
        if (imageFile) {
            WriteImageFile(fixture.File("test.bin"), 8, {});
        }
        RecordingController controller;
        controller.failing.push_back({failingIndex, 0});
        fixture.window->SetCurrentController(connected ? &controller : nullptr);
        fixture.Page().DownloadScript();
        fixture.window->SetCurrentController(nullptr);
        QCOMPARE(Messages(fixture.Page()),
                 std::vector<std::string>{">>> test.bin - download failed"});
        // With a controller and an image file, at least one write is attempted before the failure.
        QVERIFY(!controller.Writes().empty() || !connected || !imageFile);
        for (const Exchange& write : controller.Writes()) {
            QVERIFY(!(write.index == 7 && write.value == 3)); // never accepted
        }
    }

    // A failed status read counts as stopped just as status 0 does and sends 8; 0x10003 sends 9.
    void runStopFollowsTheStatusAndAFailedReadCountsAsStopped_data() {
        QTest::addColumn<bool>("statusFails");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("command");
        QTest::newRow("status read fails") << true << 0x10000 << 8;
        QTest::newRow("stopped") << false << 0 << 8;
        QTest::newRow("running") << false << 0x10003 << 9;
    }
    void runStopFollowsTheStatusAndAFailedReadCountsAsStopped() {
        QFETCH(bool, statusFails);
        QFETCH(int, status);
        QFETCH(int, command);
        PageFixture fixture;
        RecordingController controller;
        controller.values[{5, 0}] = status;
        if (statusFails) {
            controller.failing.push_back({5, 0});
        }
        fixture.window->SetCurrentController(&controller);
        fixture.Page().RunStopScript();
        fixture.window->SetCurrentController(nullptr);
        // Exactly one read of index 5, then one write of the command to index 7.
        const std::vector<Exchange> expected = {{false, 5, 0, 0.0}, {true, 7, 0, double(command)}};
        QCOMPARE(controller.exchanges, expected);
    }

    void twentyFiveVariablesRefreshInThreeTicks() {
        // Shown with a point like every other number, also where the desktop writes a comma.
        kestrova::test::ScopedCommaLocale comma;
        PageFixture fixture;
        std::vector<std::string> names;
        for (int i = 1; i <= 25; ++i) {
            names.push_back("v" + std::to_string(i));
        }
        WriteImageFile(fixture.File("test.bin"), 8, names);
        RecordingController controller;
        for (int i = 1; i <= 25; ++i) {
            // Variable i reads i * 1.5: v1 gives 1.5 and v25 gives 37.5.
            controller.values[{252, i}] = i * 1.5;
        }
        fixture.window->SetCurrentController(&controller);
        CScriptEditorTab& page = fixture.Page();
        page.DownloadScript();
        page.RunStopScript();
        // Download and run fill the list with 25 rows, numbered from 1 and named from the image.
        QCOMPARE(page.VariableList().topLevelItemCount(), 25);
        QCOMPARE(page.VariableList().topLevelItem(24)->text(0), QStringLiteral("25"));
        QCOMPARE(page.VariableList().topLevelItem(24)->text(1), QStringLiteral("v25"));

        // Returns the sub-indices of index 252 read since the last call, then clears the log.
        auto variableReads = [&] {
            std::vector<int> rows;
            for (const Exchange& e : controller.exchanges) {
                if (!e.isWrite && e.index == 252) {
                    rows.push_back(e.subIndex);
                }
            }
            controller.exchanges.clear();
            return rows;
        };
        // Discards reads made by the download and the run.
        variableReads();
        // At most 10 variables a poll: 1 to 10, 11 to 20, then 21 to 25.
        const std::vector<int> expectedCounts = {10, 10, 5};
        int next = 1;
        for (const int count : expectedCounts) {
            page.PollVariables();
            const std::vector<int> rows = variableReads();
            QCOMPARE(int(rows.size()), count);
            QCOMPARE(rows.front(), next);
            next += count;
        }
        // Shown with a point as the decimal separator despite the comma locale.
        QCOMPARE(page.VariableList().topLevelItem(0)->text(2), QStringLiteral("1.5"));
        QCOMPARE(page.VariableList().topLevelItem(24)->text(2), QStringLiteral("37.5"));
        page.PollVariables();
        QCOMPARE(variableReads().front(), 1); // the next round starts over

        // The poll below reads 11 to 20, so the failed read of v11 replaces 16.5 with "0".
        controller.failing.push_back({252, 11});
        page.PollVariables();
        QCOMPARE(page.VariableList().topLevelItem(10)->text(2), QStringLiteral("0"));
        fixture.window->SetCurrentController(nullptr);
    }

    // Grey with no controller, bright green for a status of 0x10000, and dark green when the
    // status read fails.
    void runLampShowsWhetherAScriptRuns() {
        PageFixture fixture;
        CScriptEditorTab& page = fixture.Page();
        page.UpdateRunLamp();
        QCOMPARE(page.ShownLamp(), std::optional<Lamp>(Lamp::Grey));
        RecordingController controller;
        fixture.window->SetCurrentController(&controller);
        controller.values[{5, 0}] = 0x10000;
        page.UpdateRunLamp();
        QCOMPARE(page.ShownLamp(), std::optional<Lamp>(Lamp::BrightGreen));
        controller.failing.push_back({5, 0});
        page.UpdateRunLamp();
        QCOMPARE(page.ShownLamp(), std::optional<Lamp>(Lamp::DarkGreen));
        fixture.window->SetCurrentController(nullptr);
    }

    void changedScriptIsOfferedForSavingOnOpenAndOpenKeepsRelativePaths() {
        PageFixture fixture;
        TempDir::WriteFile(fixture.File("other.scr"), "c = 3;\n");
        CScriptEditorTab& page = fixture.Page();
        page.Editor().setPlainText(QStringLiteral("a = 1;\n"));
        // With the script changed and answerSave true, opening first saves the edit to test.scr.
        fixture.answerSave = true;
        fixture.chosenFile = QString::fromStdString((fixture.home.Dir() / "other.scr").string());
        page.OpenScript();
        QCOMPARE(TempDir::ReadFile(fixture.File("test.scr")), std::string("a = 1;\n"));
        // The absolute file chosen inside the working directory is shown as a relative path.
        QCOMPARE(page.PathBox().text(), QStringLiteral("other.scr"));
        QCOMPARE(page.Editor().toPlainText(), QStringLiteral("c = 3;\n"));
        QVERIFY(!page.IsChanged());
    }

    // The editor's usual keys, typed into the window while the page has the focus; on another
    // page they leave the script alone.
    void ctrlSSavesCtrlBBuildsCtrlOOpens() {
        PageFixture fixture;
        TempDir::WriteFile(fixture.File("other.scr"), "c = 3;\n");
        fixture.chosenFile = QString::fromStdString((fixture.home.Dir() / "other.scr").string());
        fixture.window->show();
        QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
        // Keys go to the window handle and reach whichever widget has the focus.
        QWindow* window = fixture.window->windowHandle();
        CScriptEditorTab& page = fixture.Page();
        page.Editor().setFocus();
        QTRY_VERIFY(page.Editor().hasFocus());
        for (const char key : std::string_view("a = 1;")) {
            QTest::keyClick(window, key);
        }
        QCOMPARE(page.Editor().toPlainText(), QStringLiteral("a = 1;"));

        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(TempDir::ReadFile(fixture.File("test.scr")), std::string("a = 1;"));
        QVERIFY(!page.IsChanged());
        QTest::keyClick(window, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(Messages(page),
                 std::vector<std::string>{">>> test.scr - 0 error(s), build succeeded"});
        QVERIFY(std::filesystem::exists(fixture.File("test.bin")));
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(page.PathBox().text(), QStringLiteral("other.scr"));
        QCOMPARE(page.Editor().toPlainText(), QStringLiteral("c = 3;\n"));
        QVERIFY(fixture.errors.isEmpty());

        page.Editor().setPlainText(QStringLiteral("d = 4;\n"));
        // Another tab takes the focus off the page, so Ctrl+S then leaves other.scr as it was and
        // the edit unsaved.
        fixture.window->Tabs().SelectTab(0);
        QTRY_VERIFY(!page.isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(TempDir::ReadFile(fixture.File("other.scr")), std::string("c = 3;\n"));
        QVERIFY(page.IsChanged());
    }

    void aPageNeverShownKeepsItsStoredLayout_data() {
        QTest::addColumn<bool>("fileHasLayout");
        QTest::newRow("defaults") << false;
        QTest::newRow("stored by an earlier run") << true;
    }
    void aPageNeverShownKeepsItsStoredLayout() {
        QFETCH(bool, fileHasLayout);
        IsolatedSettings home;
        // The defaults a run stores when the file holds no layout.
        ScriptLayout stored{400, 800, 20, 80, 80};
        if (fileHasLayout) {
            stored = {350, 640, 31, 95, 70};
            CAppIni settings(home.Dir() / "Kestrova.ini", false);
            settings.splitterHor = stored.splitterHor;
            settings.splitterVer = stored.splitterVer;
            settings.listVarCol1 = stored.col1;
            settings.listVarCol2 = stored.col2;
            settings.listVarCol3 = stored.col3;
            settings.Save();
        }
        // Tab 0 is shown, so the script page is never shown.
        RunShowingTab(home, 0);
        QCOMPARE(StoredLayout(home), stored);
    }

    void shownButUntouchedTheLayoutDoesNotCreepFromRunToRun() {
        IsolatedSettings home;
        const ScriptLayout defaults{400, 800, 20, 80, 80};
        for (int run = 0; run < 3; ++run) {
            // Three runs showing the script page must each store the same defaults.
            RunShowingTab(home, 4);
            QCOMPARE(StoredLayout(home), defaults);
        }
    }

    // The splitter bar and the column edge dragged with the mouse are stored where they were left.
    void aDraggedSplitterAndColumnAreStoredAsLeft() {
        IsolatedSettings home;
        int editorWidth = 0;
        int firstColumn = 0;
        RunShowingTab(home, 4, [&](CKestrovaDlg& window) {
            CScriptEditorTab& page = window.ScriptPage();
            QSplitter& split = page.VerticalSplitter();
            // handle(1) is the bar between the first and second pane.
            QWidget& bar = *split.handle(1);
            const QPoint middle = bar.rect().center();
            const int before = split.sizes().value(0);
            // Dragging 60 pixels to the left shrinks the first pane.
            DragInWindow(bar, middle, middle - QPoint(60, 0));
            editorWidth = split.sizes().value(0);
            QVERIFY(editorWidth < before);

            QHeaderView& header = *page.VariableList().header();
            // The last pixel of section 0, where its edge can be dragged.
            const int edge = header.sectionViewportPosition(0) + header.sectionSize(0) - 1;
            const int y = header.height() / 2;
            DragInWindow(header, QPoint(edge, y), QPoint(edge + 15, y));
            firstColumn = header.sectionSize(0);
            // The default 20 plus the 15-pixel drag.
            QCOMPARE(firstColumn, 35);
        });
        const ScriptLayout layout = StoredLayout(home);
        QCOMPARE(layout.splitterVer, editorWidth);
        QCOMPARE(layout.col1, firstColumn);
        // The untouched horizontal splitter keeps its default 400.
        QCOMPARE(layout.splitterHor, 400);
    }

    void layoutIsStoredAndRestored() {
        IsolatedSettings home;
        {
            CAppIni settings(home.Dir() / "Kestrova.ini", false);
            // Column 1 stored as 111 must be restored; tab 4 shows the script page.
            settings.listVarCol2 = 111;
            settings.tabSel = 4;
            settings.Save();
        }
        {
            CKestrovaDlg window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(window.ScriptPage().VariableList().columnWidth(1), 111);
            // Column 2 is resized while shown; destroying the window at the end of this block
            // stores it.
            window.ScriptPage().VariableList().setColumnWidth(2, 93);
        }
        CAppIni settings(home.Dir() / "Kestrova.ini", false);
        settings.Load();
        QCOMPARE(settings.listVarCol2, 111);
        QCOMPARE(settings.listVarCol3, 93);
        // Only ranges are checked for the splitters, whose sizes come from the shown window.
        QVERIFY(settings.splitterVer >= 300 && settings.splitterVer <= 900);
        QVERIFY(settings.splitterHor >= 200 && settings.splitterHor <= 450);
    }
};

QTEST_MAIN(ScriptEditorTabTest)
#include "ScriptEditorTabTest.moc"
