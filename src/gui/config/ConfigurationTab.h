// The "Configuration" page: the current controller's configuration in two property trees, edited
// in place and written back object by object; flash, defaults and reset commands; copying motor
// 1 to motor 2; configuration files; and the input calibration dialog.
#pragma once

#include "app/Page.h"

#include "config/ConfigModel.h"
#include "config/SystemCommands.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QPushButton;

namespace kestrova {
class CKOVA_Interface;
}

namespace kestrova::gui {

class CTreeOptionsCtrlEx;

// The page's file choices; tests replace them so no dialog opens. Empty text: cancelled.
struct ConfigPageDialogs {
    std::function<QString(QWidget* parent, const QString& directory)> chooseSaveFile;
    std::function<QString(QWidget* parent, const QString& directory)> chooseLoadFile;
};

// ORDER kButtonTexts: top to bottom in the button column.
enum class ConfigButton {
    Read,
    Write,
    LoadFromFlash,
    SaveToFlash,
    CopyMotor1ToMotor2,
    LoadFactoryDefaults,
    ResetController,
    LoadFromFile,
    SaveToFile,
    ExpandAll,
    CollapseAll
};
inline constexpr int kConfigButtonCount = 11;

class CConfigurationTab : public CPage {
    Q_OBJECT
public:
    explicit CConfigurationTab(CKestrovaDlg& mainWindow, QWidget* parent = nullptr);
    ~CConfigurationTab() override;

    // The main window made another controller current: a controller not shown before is read
    // at once; the controls follow whether there is one.
    void OnControllerChanged();

    // The button operations.
    void Build();
    void WriteConfigurations();
    void LoadFromFlash();
    void SaveToFlash();
    void CopyMotor1ToMotor2();
    void LoadFactoryDefaults();
    void ResetController();
    void LoadFromFile();
    void SaveToFile();
    void ExpandAll();
    void CollapseAll();

    // The calibration dialog's view of one input's items.
    std::optional<CalibrationValues> GetCalibrationValues(int channelCode) const;
    void SetCalibrationValues(int channelCode, const CalibrationValues& values);
    void OpenCalibration(int channelCode);

    void SetDialogs(ConfigPageDialogs dialogs) { m_dialogs = std::move(dialogs); }

    const ConfigModel& Model() const { return m_model; }
    CTreeOptionsCtrlEx& LeftTree() { return *m_left; }
    CTreeOptionsCtrlEx& RightTree() { return *m_right; }
    QPushButton& Button(ConfigButton button) { return *m_buttons[static_cast<size_t>(button)]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildButtonColumn();
    CKOVA_Interface* Controller() const;
    void SetControlsEnabled(bool enabled);
    void SendSystemCommand(ConfigSystemCommand command);
    // Open in-place editors hand their text to the model first.
    void CommitEdits();
    void ShowValues();
    void ShowWarning(const QString& text);
    // Runs an operation unless one is already running, open edits taken first.
    void RunExclusive(const std::function<void()>& operation);

    ConfigModel m_model;
    CTreeOptionsCtrlEx* m_left = nullptr;
    CTreeOptionsCtrlEx* m_right = nullptr;
    std::array<QPushButton*, kConfigButtonCount> m_buttons{};
    // The controller the page last built for on a change of controller.
    std::string m_rememberedPort;
    int32_t m_rememberedNumber = -1;
    bool m_busy = false;
    QString m_fileDirectory;
    ConfigPageDialogs m_dialogs;
};

} // namespace kestrova::gui
