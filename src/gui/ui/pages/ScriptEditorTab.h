// The "Script" page: edit a script, keep it in a file, build it, download the image into the
// current controller, run and stop it there and watch its variables.
#pragma once

#include "app/Artwork.h"
#include "app/Page.h"

#include "script/ScriptImage.h"
#include "script/ScriptPageRules.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class QKeySequence;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSplitter;
class QTimer;
class QTreeWidget;

namespace kestrova::gui {

class CScriptCodeEditor;

// The page's questions and notices; tests replace them so nothing modal opens.
struct ScriptPageDialogs {
    // "Script is changed. Do you want to save changes?": true for Yes.
    std::function<bool(QWidget* parent)> askSaveChanges;
    std::function<void(QWidget* parent, const QString& message)> showError;
    // The open-file dialog; an empty text when cancelled.
    std::function<QString(QWidget* parent, const QString& proposed)> chooseScriptFile;
};

class CScriptEditorTab : public CPage {
    Q_OBJECT
public:
    static constexpr int kTimerPeriodMs = 33;

    explicit CScriptEditorTab(CKestrovaDlg& mainWindow, QWidget* parent = nullptr);

    // "Download" and "Script Run/Stop" can be used exactly while a controller is current.
    void UpdateControllerButtons();

    void OnAccept() override { SaveIfChanged(); }
    void OnCancel() override { SaveIfChanged(); }

    bool LoadScriptFile(const QString& path);
    bool SaveToFile(const QString& path);
    void SaveScript();
    void SaveIfChanged();
    void OpenScript();
    void BuildScript();
    void DownloadScript();
    void RunStopScript();
    void FillVariableList();
    void PollVariables();
    void UpdateRunLamp();
    void GoToMessage(QListWidgetItem* item);
    // One timer tick: lamp and variables, only while the page is shown.
    void TimerTick();

    void SetDialogs(ScriptPageDialogs dialogs) { m_dialogs = std::move(dialogs); }
    bool IsChanged() const { return m_changed; }
    const ScriptImage& Image() const { return m_image; }
    std::optional<Lamp> ShownLamp() const { return m_shownLamp; }

    QLineEdit& PathBox() { return *m_path; }
    CScriptCodeEditor& Editor() { return *m_editor; }
    QTreeWidget& VariableList() { return *m_variables; }
    QListWidget& MessageList() { return *m_messages; }
    QPushButton& DownloadButton() { return *m_download; }
    QPushButton& RunStopButton() { return *m_runStop; }
    QSplitter& VerticalSplitter() { return *m_editorAndVariables; }
    QSplitter& HorizontalSplitter() { return *m_topAndMessages; }

private:
    QWidget* BuildCommandRow();
    // KEYS click BUTTON while the page has the focus; its tool tip names them after TIP.
    void AddShortcut(const QKeySequence& keys, QPushButton& button, const QString& tip);
    void BuildSplitters();
    void RestoreLayout();
    // Splitter positions and column widths go to the settings as the user moves them.
    void FollowUserLayout();
    void KeepSplitterInRange(QSplitter& splitter, int lowest, int highest);
    void AddMessage(std::string_view text, int64_t positionWord);
    void AddPageMessage(std::string_view text) { AddMessage(text, -1); }
    QString EditorText() const;
    void ShowLamp(Lamp lamp);

    QLineEdit* m_path = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_runStop = nullptr;
    QLabel* m_runLamp = nullptr;
    CScriptCodeEditor* m_editor = nullptr;
    QTreeWidget* m_variables = nullptr;
    QListWidget* m_messages = nullptr;
    QSplitter* m_editorAndVariables = nullptr;
    QSplitter* m_topAndMessages = nullptr;
    QTimer* m_timer = nullptr;

    ScriptPageDialogs m_dialogs;
    bool m_changed = false;
    // The file's own line ends and encoding, so saving gives back what was loaded.
    bool m_crlfLineEnds = false;
    bool m_latin1 = false;
    ScriptImage m_image;
    VariablePollCursor m_pollCursor;
    std::optional<Lamp> m_shownLamp;
};

} // namespace kestrova::gui
