// The main window: command buttons, controller selector, emergency stop and the five pages.
#pragma once

#include "KOVA/ExchangeStatus.h"
#include "comm/scan/ConnectionRegistry.h"
#include "comm/scan/ScanDevices.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QUrl;

namespace kestrova {
class CAppIni;
class CKOVA_Interface;
} // namespace kestrova

namespace kestrova::gui {

class CTabDialog;
class CRealTimePlotDlg;
class CMotorControllerListTab;
class CMotorControlTab;
class CIoMonitoringTab;
class CConfigurationTab;
class CScriptEditorTab;
class CStatusLine;

inline constexpr const char* kMainWindowTitle = "ZARVO - Kestrova";
inline constexpr const char* kVersionText = "Version 1.10 (2014/01/29)";

class CKestrovaDlg : public QDialog {
    Q_OBJECT
public:
    // Loads the settings from the settings file location of this process.
    explicit CKestrovaDlg(QWidget* parent = nullptr);
    ~CKestrovaDlg() override;

    CAppIni& Settings() { return *m_settings; }
    // The controller every page except the Controller List works on; none until a scan finds one.
    // The registry holds it, so emptying the registry can never leave it dangling.
    CKOVA_Interface* CurrentController() const { return m_registry.CurrentController(); }
    void SetCurrentController(CKOVA_Interface* controller) {
        m_registry.SetCurrentController(controller);
    }
    const CConnectionRegistry& Registry() const { return m_registry; }

    // Where "Scan Devices" looks; by default the machine's ports and the `scanPorts` setting.
    using ScanSourceFactory = std::function<ScanSources(const CAppIni& settings)>;
    void SetScanSources(ScanSourceFactory factory) { m_scanSources = std::move(factory); }

    // Makes the combo box entry at index current and tells the pages, in their fixed order.
    // Refused while a scan runs.
    void SelectController(int index);
    // Tells the pages that the current controller changed: list, motor, IO, configuration, script.
    // With none current they show their state for no controller.
    void NotifyControllerChanged();

    // No controller afterwards: none current, the selector and the Controller List emptied,
    // every connection closed, so a link of its own (the firmware download) can take a port, and
    // the pages in their state for no controller.
    void DropAllControllers();

    void EmergencyStop();
    void ToggleRealTimePlot();
    // Empties the selector and the Controller List, scans with a progress window, lists what
    // answered and makes the first controller current. False, and nothing done, when a scan is
    // already running.
    bool ScanDevices();
    // True from the start to the end of a scan: no other command may start meanwhile.
    bool IsScanning() const { return m_scanning; }
    // Opens the user guide in the desktop's browser; without one, says where the guide is.
    void ShowHelp();
    // How "?" opens the guide; by default the desktop's handler for the file (tests replace it).
    using UrlOpener = std::function<bool(const QUrl&)>;
    void SetUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    void OpenPortConfiguration();

    CTabDialog& Tabs() { return *m_tabs; }
    QComboBox& ControllerCombo() { return *m_controllerCombo; }
    CRealTimePlotDlg& RealTimePlot() { return *m_plot; }
    CMotorControllerListTab& ControllerListPage() { return *m_controllerListPage; }
    CMotorControlTab& MotorControlPage() { return *m_motorControlPage; }
    CIoMonitoringTab& IoMonitoringPage() { return *m_ioMonitoringPage; }
    CConfigurationTab& ConfigurationPage() { return *m_configurationPage; }
    CScriptEditorTab& ScriptPage() { return *m_scriptPage; }
    // The foot line naming the last failed exchange with a listed controller.
    CStatusLine& StatusLine() { return *m_statusLine; }

public slots:
    // Enter: the pages' accept operations run, the window stays open.
    void accept() override;
    // Escape and the close box: the pages' cancel operations run, then the window closes.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* BuildHeader();
    QWidget* BuildButtonRow();
    void BuildPages();
    void PlaceWindow();
    void StorePlotVisibility();
    void OpenFirmwareUpdate();
    void RunScan();
    void ListControllers();
    void ApplySelection(int index);
    void WatchExchanges(const ControllerEntry& entry);
    void ShowScanWarnings();
    void ShowExchangeStatus();

    std::unique_ptr<CAppIni> m_settings;
    CConnectionRegistry m_registry;
    ScanSourceFactory m_scanSources;
    UrlOpener m_openUrl;
    bool m_scanning = false;
    std::unique_ptr<CRealTimePlotDlg> m_plot;
    CTabDialog* m_tabs = nullptr;
    QComboBox* m_controllerCombo = nullptr;
    QToolButton* m_emergencyStop = nullptr;
    CStatusLine* m_statusLine = nullptr;
    ExchangeStatus m_exchangeStatus;
    CMotorControllerListTab* m_controllerListPage = nullptr;
    CMotorControlTab* m_motorControlPage = nullptr;
    CIoMonitoringTab* m_ioMonitoringPage = nullptr;
    CConfigurationTab* m_configurationPage = nullptr;
    CScriptEditorTab* m_scriptPage = nullptr;
};

} // namespace kestrova::gui
