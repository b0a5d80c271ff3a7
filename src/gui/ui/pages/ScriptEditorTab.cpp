/*
 * The script page: a command row with a path box and buttons sits above an editor/variable-list
 * splitter, with a message list below. Loading records whether the file has CRLF line ends and
 * whether it decodes as UTF-8, and saving and building encode the text the same way. A change
 * flag, set by the editor, drives the save prompt in SaveIfChanged. Build saves first and lists
 * the build messages, each carrying a position word that a double-click turns into a caret move.
 * Download reads the .bin image beside the script into m_image, whose variable names fill the list
 * when Run starts the script. A timer, working only while the page is visible, sets the run lamp
 * and polls the variables through the current controller.
 */
#include "ui/pages/ScriptEditorTab.h"

#include "app/KestrovaDlg.h"
#include "ui/pages/ScriptCodeEditor.h"
#include "ui/pages/ScriptHighlighter.h"

#include "KOVA/KOVA_Interface.h"
#include "config/ValueText.h"
#include "objects/ObjectDictionary.h"
#include "platform/AtomicFile.h"
#include "script/ScriptBuildFiles.h"
#include "script/ScriptDownload.h"
#include "settings/AppIni.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdio>

namespace kestrova::gui {
namespace {

// Longest text the path box accepts and SaveScript passes on.
constexpr int kMaxPathLength = 260;
constexpr int kEditorWidthLowest = 300;
constexpr int kEditorWidthHighest = 900;
constexpr int kTopHeightLowest = 200;
constexpr int kTopHeightHighest = 450;
constexpr int kNarrowestColumn = 8;
// Bit of the system status word that is set while a script runs.
constexpr int kScriptRunningBit = 0x10000;
// Item role holding each message's position word; page messages store -1.
constexpr int kPositionRole = Qt::UserRole;
constexpr const char* kAskSaveText = "Script is changed. Do you want to save changes?";
constexpr const char* kCannotSaveText =
    "Cannot save the file. Verify the path and file name are correct.";

// The real message boxes and file dialog; SetDialogs can replace them.
ScriptPageDialogs StandardDialogs() {
    ScriptPageDialogs dialogs;
    dialogs.askSaveChanges = [](QWidget* parent) {
        return QMessageBox::question(parent, QStringLiteral("Script"),
                                     QString::fromUtf8(kAskSaveText),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    dialogs.showError = [](QWidget* parent, const QString& message) {
        QMessageBox::critical(parent, QStringLiteral("Script"), message);
    };
    dialogs.chooseScriptFile = [](QWidget* parent, const QString& proposed) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Open"), proposed,
                                            QStringLiteral("Script file (*.scr);;All Files (*)"));
    };
    return dialogs;
}

// With auto-default off, a focused button does not become the default button that Enter presses.
QPushButton* CommandButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

// "%g" with a decimal point whatever the desktop's locale, like every other number shown.
QString FormatVariableValue(float value) {
    return QString::fromStdString(FormatShortestFloat(static_cast<double>(value)));
}

} // namespace

// The widgets exist before the stored path is loaded. FollowUserLayout connects after
// RestoreLayout, so the restored widths and sizes are not reported back as user moves.
CScriptEditorTab::CScriptEditorTab(CKestrovaDlg& mainWindow, QWidget* parent)
    : CPage(mainWindow, parent), m_dialogs(StandardDialogs()) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildCommandRow());
    BuildSplitters();
    layout->addWidget(m_topAndMessages, 1);

    const QString path = QString::fromStdString(mainWindow.Settings().scriptFile);
    m_path->setText(path);
    LoadScriptFile(path);
    RestoreLayout();
    FollowUserLayout();

    UpdateControllerButtons();

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CScriptEditorTab::TimerTick);
    m_timer->start(kTimerPeriodMs);
}

QWidget* CScriptEditorTab::BuildCommandRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_path = new QLineEdit(row);
    m_path->setMaxLength(kMaxPathLength);
    m_path->setPlaceholderText(tr("script file"));
    auto* open = CommandButton(QStringLiteral("..."), row);
    auto* save = CommandButton(QStringLiteral("Save"), row);
    auto* build = CommandButton(QStringLiteral("Build"), row);
    m_download = CommandButton(QStringLiteral("Download"), row);
    m_runStop = CommandButton(QStringLiteral("Script Run/Stop"), row);
    m_runLamp = new QLabel(row);
    m_runLamp->setToolTip(tr("Lit while a script runs in the controller"));
    ShowLamp(Lamp::Grey);
    layout->addWidget(m_path, 1);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{open, save, build, m_download, m_runStop, m_runLamp}) {
        layout->addWidget(widget);
    }
    connect(open, &QPushButton::clicked, this, &CScriptEditorTab::OpenScript);
    connect(save, &QPushButton::clicked, this, &CScriptEditorTab::SaveScript);
    connect(build, &QPushButton::clicked, this, &CScriptEditorTab::BuildScript);
    // The editor's usual keys, while the focus is on this page.
    AddShortcut(QKeySequence::Open, *open, tr("Open a script file"));
    AddShortcut(QKeySequence::Save, *save, tr("Save the script"));
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), *build, tr("Save and build the script"));
    connect(m_download, &QPushButton::clicked, this, &CScriptEditorTab::DownloadScript);
    connect(m_runStop, &QPushButton::clicked, this, &CScriptEditorTab::RunStopScript);
    return row;
}

void CScriptEditorTab::AddShortcut(const QKeySequence& keys, QPushButton& button,
                                   const QString& tip) {
    auto* shortcut = new QShortcut(keys, this);
    // The shortcut fires only while the focus is inside this page.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, &button, &QPushButton::click);
    button.setToolTip(QStringLiteral("%1 (%2)").arg(tip, keys.toString(QKeySequence::NativeText)));
}

void CScriptEditorTab::BuildSplitters() {
    m_editor = new CScriptCodeEditor(this);
    new CScriptHighlighter(m_editor->document());
    m_editor->setMinimumWidth(kEditorWidthLowest);
    // Any edit, including a programmatic setPlainText or clear, sets the flag; loaders must reset
    // it afterwards.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { m_changed = true; });

    m_variables = new QTreeWidget(this);
    m_variables->setColumnCount(3);
    m_variables->setHeaderLabels(
        {QStringLiteral("#"), QStringLiteral("variable"), QStringLiteral("Value")});
    m_variables->headerItem()->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    m_variables->setRootIsDecorated(false);
    // The columns keep the widths the user gave them.
    m_variables->header()->setStretchLastSection(false);
    m_variables->setUniformRowHeights(true);
    m_variables->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_variables->setMinimumWidth(120);

    m_messages = new QListWidget(this);
    m_messages->setMinimumHeight(60);
    connect(m_messages, &QListWidget::itemDoubleClicked, this, &CScriptEditorTab::GoToMessage);

    m_editorAndVariables = new QSplitter(Qt::Horizontal, this);
    m_editorAndVariables->addWidget(m_editor);
    m_editorAndVariables->addWidget(m_variables);
    // Room beyond the saved splitter positions goes to the lists, so the editor keeps its size.
    m_editorAndVariables->setStretchFactor(0, 0);
    m_editorAndVariables->setStretchFactor(1, 1);
    m_editorAndVariables->setChildrenCollapsible(false);
    m_topAndMessages = new QSplitter(Qt::Vertical, this);
    m_topAndMessages->addWidget(m_editorAndVariables);
    m_topAndMessages->addWidget(m_messages);
    m_topAndMessages->setStretchFactor(0, 0);
    m_topAndMessages->setStretchFactor(1, 1);
    m_topAndMessages->setChildrenCollapsible(false);
}

void CScriptEditorTab::FollowUserLayout() {
    // Only what the user moves is stored: a page that was never shown reports the sizes of a
    // layout that never happened, and Qt's own fitting is no choice of the user's.
    connect(m_editorAndVariables, &QSplitter::splitterMoved, this, [this] {
        KeepSplitterInRange(*m_editorAndVariables, kEditorWidthLowest, kEditorWidthHighest);
        MainWindow().Settings().splitterVer = m_editorAndVariables->sizes().value(0);
    });
    connect(m_topAndMessages, &QSplitter::splitterMoved, this, [this] {
        KeepSplitterInRange(*m_topAndMessages, kTopHeightLowest, kTopHeightHighest);
        MainWindow().Settings().splitterHor = m_topAndMessages->sizes().value(0);
    });
    // Columns 0 to 2 map to the three stored widths; any other index is ignored.
    connect(m_variables->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                CAppIni& settings = MainWindow().Settings();
                std::array<int*, 3> stored = {&settings.listVarCol1, &settings.listVarCol2,
                                              &settings.listVarCol3};
                if (column >= 0 && column < static_cast<int>(stored.size())) {
                    *stored[static_cast<std::size_t>(column)] = width;
                }
            });
}

void CScriptEditorTab::RestoreLayout() {
    const CAppIni& settings = MainWindow().Settings();
    // The style's minimum (about two characters) would widen the narrow "#" column on every run.
    m_variables->header()->setMinimumSectionSize(kNarrowestColumn);
    m_variables->setColumnWidth(0, settings.listVarCol1);
    m_variables->setColumnWidth(1, settings.listVarCol2);
    m_variables->setColumnWidth(2, settings.listVarCol3);
    // Uses the same ranges KeepSplitterInRange enforces. The variable pane gets the stored column
    // widths plus 24, at least 120, and the message list gets a third of the top height, at least
    // 80: a top of 300 gives 100.
    const int editorWidth =
        std::clamp(settings.splitterVer, kEditorWidthLowest, kEditorWidthHighest);
    const int topHeight = std::clamp(settings.splitterHor, kTopHeightLowest, kTopHeightHighest);
    const int columns = settings.listVarCol1 + settings.listVarCol2 + settings.listVarCol3;
    m_editorAndVariables->setSizes({editorWidth, std::max(columns + 24, 120)});
    m_topAndMessages->setSizes({topHeight, std::max(topHeight / 3, 80)});
}

// Clamps only the first pane of a two-pane splitter and gives the rest to the second, keeping the
// total. For example, 1000 and 200 with a range of 300 to 900 become 900 and 300. Nothing changes
// when the first pane is already in range or the total cannot hold it.
void CScriptEditorTab::KeepSplitterInRange(QSplitter& splitter, int lowest, int highest) {
    QList<int> sizes = splitter.sizes();
    if (sizes.size() != 2) {
        return;
    }
    const int total = sizes[0] + sizes[1];
    const int first = std::clamp(sizes[0], lowest, std::max(lowest, highest));
    if (first != sizes[0] && total > first) {
        splitter.setSizes({first, total - first});
    }
}

void CScriptEditorTab::UpdateControllerButtons() {
    const bool connected = MainWindow().CurrentController() != nullptr;
    m_download->setEnabled(connected);
    m_runStop->setEnabled(connected);
}

QString CScriptEditorTab::EditorText() const {
    return m_editor->toPlainText();
}

// Returns false, leaving the editor untouched, for a missing path, a directory or a file that
// cannot be opened.
bool CScriptEditorTab::LoadScriptFile(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    // One CRLF anywhere marks the whole file as CRLF; every CRLF pair then becomes LF in the
    // editor, and saving turns each LF back into CRLF.
    m_crlfLineEnds = bytes.contains("\r\n");
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Bytes that are no UTF-8 are kept one for one, so saving gives back the same file.
    m_latin1 = utf8.hasError();
    if (m_latin1) {
        text = QString::fromLatin1(bytes);
    }
    if (m_crlfLineEnds) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    m_editor->setPlainText(text);
    // setPlainText fires textChanged, which sets the flag, so the flag is cleared afterwards.
    m_changed = false;
    return true;
}

bool CScriptEditorTab::SaveToFile(const QString& path) {
    QString text = EditorText();
    if (m_crlfLineEnds) {
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    }
    const QByteArray bytes = m_latin1 ? text.toLatin1() : text.toUtf8();
    // Replaced whole, keeping the file's link, permissions and owner.
    const bool written =
        WriteFileAtomically(QFile::encodeName(path).toStdString(),
                            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))
            .written;
    // The flag clears only on a successful write, so a failed save still prompts later.
    if (written) {
        m_changed = false;
    }
    return written;
}

void CScriptEditorTab::SaveScript() {
    // The text, cut to 260 characters and passed through ScriptSavePath, is shown and stored in
    // the settings even when the write then fails.
    const std::string path = ScriptSavePath(m_path->text().left(kMaxPathLength).toStdString());
    m_path->setText(QString::fromStdString(path));
    MainWindow().Settings().scriptFile = path;
    if (!SaveToFile(QString::fromStdString(path))) {
        m_dialogs.showError(this, QString::fromUtf8(kCannotSaveText));
    }
}

void CScriptEditorTab::SaveIfChanged() {
    if (m_changed && m_dialogs.askSaveChanges(this)) {
        SaveScript();
    }
}

void CScriptEditorTab::OpenScript() {
    // The save offer comes before the dialog, so cancelling the dialog can still have saved.
    SaveIfChanged();
    const QString chosen = m_dialogs.chooseScriptFile(
        this, QString::fromStdString(MainWindow().Settings().scriptFile));
    if (chosen.isEmpty()) {
        return;
    }
    const std::string path =
        ScriptOpenPath(QDir::cleanPath(chosen).toStdString(), QDir::currentPath().toStdString());
    MainWindow().Settings().scriptFile = path;
    m_path->setText(QString::fromStdString(path));
    m_editor->clear();
    // Encoding and line-end flags return to UTF-8 and LF before loading, so a file that fails to
    // load leaves an empty editor with those defaults.
    m_crlfLineEnds = false;
    m_latin1 = false;
    LoadScriptFile(QString::fromStdString(path));
    // clear() and setPlainText both set the flag through textChanged, so it is cleared once more
    // here.
    m_changed = false;
}

void CScriptEditorTab::AddMessage(std::string_view text, int64_t positionWord) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Trailing CR and LF characters are stripped so each message shows on one row.
    while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char('\r'))) {
        shown.chop(1);
    }
    auto* item = new QListWidgetItem(shown, m_messages);
    item->setData(kPositionRole, QVariant::fromValue<qint64>(positionWord));
    m_messages->scrollToItem(item);
}

// Saves first, then builds from the stored script path and the editor text, encoded as the file
// is, so message byte columns match GoToLineColumn's latin1 mode. The variable and message lists
// are emptied before the build.
void CScriptEditorTab::BuildScript() {
    SaveScript();
    m_variables->clear();
    m_messages->clear();
    const std::string fileName = MainWindow().Settings().scriptFile;
    const QByteArray text = m_latin1 ? EditorText().toLatin1() : EditorText().toUtf8();
    const ScriptBuildOutcome outcome =
        BuildScriptFiles(fileName, std::string_view(text.constData(), text.size()),
                         [this](std::string_view message, uint32_t positionWord) {
                             AddMessage(message, positionWord);
                         });
    AddPageMessage(outcome.summary);
}

void CScriptEditorTab::DownloadScript() {
    // The image file is the script path with its extension changed to bin.
    const std::string imagePath = ChangeExtension(MainWindow().Settings().scriptFile, "bin");
    CKOVA_Interface* controller = MainWindow().CurrentController();
    if (controller == nullptr) {
        AddPageMessage(FormatDownloadFailed(imagePath));
        return;
    }
    std::optional<ScriptImage> image = ReadImageFile(imagePath);
    // A failed read empties m_image, so a later Run shows no variable names from an earlier image.
    // Every failure is reported with the same message naming the image path.
    m_image = image ? std::move(*image) : ScriptImage{};
    if (!image) {
        AddPageMessage(FormatDownloadFailed(imagePath));
        return;
    }
    const DownloadOutcome outcome =
        DownloadScriptImage(*controller, m_image.bytes, m_image.codeLength);
    if (!outcome.succeeded) {
        AddPageMessage(FormatDownloadFailed(imagePath));
        return;
    }
    // The controller takes a moment to accept the image before it can run it.
    QThread::msleep(kAcceptedImageSettleMs);
    AddPageMessage(FormatDownloadSucceeded(imagePath, outcome.size));
}

void CScriptEditorTab::RunStopScript() {
    CKOVA_Interface* controller = MainWindow().CurrentController();
    if (controller == nullptr) {
        return;
    }
    // A failed read counts as a stopped script.
    int32_t status = 0;
    controller->GetVal(status, obj::kSystemStatus, 0);
    // The status is read once and the command toggles it: the running bit sends stop, and a clear
    // bit sends run.
    int32_t command = (status & kScriptRunningBit) != 0 ? syscmd::kStopScript : syscmd::kRunScript;
    controller->SetVal(command, obj::kSystemCommand, 0);
    // The variable list is refilled only when a run is requested, from the image last downloaded.
    if ((status & kScriptRunningBit) == 0) {
        FillVariableList();
    }
}

// Rows are numbered from 1 in image order; the value column stays empty until PollVariables fills
// it.
void CScriptEditorTab::FillVariableList() {
    m_variables->clear();
    QList<QTreeWidgetItem*> rows;
    for (size_t i = 0; i < m_image.variableNames.size(); ++i) {
        auto* row = new QTreeWidgetItem(
            {QString::number(i + 1), QString::fromStdString(m_image.variableNames[i]), QString()});
        row->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        rows.push_back(row);
    }
    m_variables->addTopLevelItems(rows);
}

// Each tick reads only the rows m_pollCursor hands out. Row i is read at sub-index i+1, matching
// the number in its first column. Without a controller the values show 0. Updates are suspended so
// the list repaints once.
void CScriptEditorTab::PollVariables() {
    CKOVA_Interface* controller = MainWindow().CurrentController();
    m_variables->setUpdatesEnabled(false);
    for (const int row : m_pollCursor.NextRows(m_variables->topLevelItemCount())) {
        float value = 0.0f;
        if (controller != nullptr) {
            controller->GetVal(value, obj::kScriptVariable, row + 1);
        }
        m_variables->topLevelItem(row)->setText(2, FormatVariableValue(value));
    }
    m_variables->setUpdatesEnabled(true);
}

// Grey without a controller, bright green while the running bit is set, and dark green otherwise,
// including when the read fails and status stays 0.
void CScriptEditorTab::UpdateRunLamp() {
    CKOVA_Interface* controller = MainWindow().CurrentController();
    if (controller == nullptr) {
        ShowLamp(Lamp::Grey);
        return;
    }
    int32_t status = 0;
    controller->GetVal(status, obj::kSystemStatus, 0);
    ShowLamp((status & kScriptRunningBit) != 0 ? Lamp::BrightGreen : Lamp::DarkGreen);
}

// The optional starts empty, so the first call always sets a pixmap; later calls skip repeats. The
// pixmap is made for the widget's device pixel ratio.
void CScriptEditorTab::ShowLamp(Lamp lamp) {
    if (m_shownLamp == lamp) {
        return;
    }
    m_shownLamp = lamp;
    m_runLamp->setPixmap(Artwork::LampPixmap(lamp, devicePixelRatioF()));
}

// Does nothing when DecodeMessagePosition yields no location. m_latin1 is passed on so columns are
// counted in the encoding the build used.
void CScriptEditorTab::GoToMessage(QListWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    const auto location = DecodeMessagePosition(item->data(kPositionRole).toLongLong());
    if (location) {
        m_editor->GoToLineColumn(location->line, location->column, m_latin1);
    }
}

// A hidden page makes no controller reads.
void CScriptEditorTab::TimerTick() {
    if (!isVisible()) {
        return;
    }
    UpdateRunLamp();
    PollVariables();
}

} // namespace kestrova::gui
