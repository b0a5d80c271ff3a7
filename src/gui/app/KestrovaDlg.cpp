/*
 * The main window. It loads the settings, builds the header, the command row, the emergency stop
 * button, five tab pages and a status line, and keeps the controller registry the pages work
 * through. A scan clears the selection, runs kestrova::ScanDevices behind a progress window, fills
 * the selector and the list page from the registry, and then selects the first controller. While
 * the scan runs, m_scanning turns away the commands, closing and selection changes. Choosing a
 * controller makes it current in the registry and tells every page through
 * NotifyControllerChanged.
 */
#include "app/KestrovaDlg.h"

#include "app/Artwork.h"
#include "app/CommPortCfgDlg.h"
#include "app/ScanProgressDlg.h"
#include "app/TabDialog.h"
#include "config/ConfigurationTab.h"
#include "firmware/UpdateDlg.h"
#include "monitor/RealTimePlotDlg.h"
#include "ui/pages/IoMonitoringTab.h"
#include "ui/pages/MotorControlTab.h"
#include "ui/pages/MotorControllerListTab.h"
#include "ui/pages/ScriptEditorTab.h"
#include "widgets/StatusLine.h"

#include "KOVA/EmergencyStop.h"
#include "KOVA/KOVA_Interface.h"
#include "install/HelpLocation.h"
#include "settings/AppIni.h"
#include "settings/SettingsLocation.h"
#include "settings/WindowPlacement.h"

#include <cstdio>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

namespace kestrova::gui {
namespace {

// Not an auto-default button, so Enter never presses it. The minimum width adds two average
// characters to the text's own width.
QPushButton* CommandButton(const char* text, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setAutoDefault(false);
    // A little air around the text; the selector beside them takes the rest of the row.
    button->setMinimumWidth(button->sizeHint().width() +
                            2 * button->fontMetrics().averageCharWidth());
    return button;
}

// Braced in field order, so this order must match the members of ScanSettings.
ScanSettings ScanSettingsOf(const CAppIni& settings) {
    return {settings.scanBegin, settings.scanEnd, settings.canBitrate, settings.comBaudrate,
            settings.trTimeout};
}

ScanSources MachineSources(const CAppIni& settings) {
    return MachineScanSources(settings.ScanPortList(), settings.scanSystemPorts != 0);
}

// Holds a flag up for as long as it lives, whichever way the scope is left.
class RaisedFlag {
public:
    // Used for m_scanning, so a scan left early or by an exception still lowers the flag.
    explicit RaisedFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RaisedFlag() { m_flag = false; }
    RaisedFlag(const RaisedFlag&) = delete;
    RaisedFlag& operator=(const RaisedFlag&) = delete;

private:
    bool& m_flag;
};

} // namespace

// The scan sources and the URL opener are stored as callables. RunScan and ShowHelp call them only
// through these members.
CKestrovaDlg::CKestrovaDlg(QWidget* parent)
    : QDialog(parent), m_scanSources(MachineSources),
      m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    setWindowTitle(QString::fromUtf8(kMainWindowTitle));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(Artwork::WindowIcon());

    // Loaded before the pages, the plot and PlaceWindow, all of which run later in this
    // constructor and read it.
    m_settings = std::make_unique<CAppIni>(SettingsFilePath(CurrentSettingsEnvironment()));
    m_settings->Load();
    // A misplaced-keys warning only goes to stderr; the window opens either way.
    if (const std::string warning = m_settings->MisplacedKeysWarning(); !warning.empty()) {
        std::fprintf(stderr, "kestrova: %s\n", warning.c_str());
    }

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* top = new QHBoxLayout;
    auto* headerAndButtons = new QVBoxLayout;
    headerAndButtons->addWidget(BuildHeader());
    headerAndButtons->addWidget(BuildButtonRow());
    top->addLayout(headerAndButtons, 1);
    m_emergencyStop = new QToolButton(this);
    // 64 logical pixels. StopSignIcon supplies pixmaps for every common ratio, so the button stays
    // sharp.
    m_emergencyStop->setIcon(Artwork::StopSignIcon(64));
    m_emergencyStop->setIconSize(QSize(64, 64));
    m_emergencyStop->setAutoRaise(true);
    m_emergencyStop->setToolTip(
        tr("Emergency stop: stop the script, quick stop and power off both motors"));
    m_emergencyStop->setAccessibleName(QStringLiteral("Emergency STOP"));
    connect(m_emergencyStop, &QToolButton::clicked, this, &CKestrovaDlg::EmergencyStop);
    top->addWidget(m_emergencyStop, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(top);

    m_plot = std::make_unique<CRealTimePlotDlg>(*this);

    m_tabs = new CTabDialog(this);
    layout->addWidget(m_tabs);
    BuildPages();
    m_statusLine = new CStatusLine(this);
    m_statusLine->setObjectName(QStringLiteral("exchangeStatus"));
    layout->addWidget(m_statusLine);

    const int saved = m_settings->tabSel;
    // Clamps the stored tab into 0 to count - 1: a stored 9 with five tabs selects 4, and a
    // negative value selects 0.
    const int tab = saved < 0 ? 0 : (saved > m_tabs->count() - 1 ? m_tabs->count() - 1 : saved);
    m_tabs->SelectTab(tab);

    PlaceWindow();
    // Where the main window stands is known only now.
    m_plot->PlaceUnlessStored(frameGeometry());
    m_plot->setVisible(m_settings->showPlot != 0);
}

CKestrovaDlg::~CKestrovaDlg() {
    // The plot goes first. ShownIndex and frameGeometry are read while the pages and window still
    // exist.
    m_plot.reset();
    m_settings->tabSel = m_tabs->ShownIndex();
    // The pages go before the connections their rows and timers refer to.
    delete m_tabs;
    m_tabs = nullptr;
    m_settings->winSx = frameGeometry().left();
    m_settings->winSy = frameGeometry().top();
    // Connections close only after the pages that refer to them are gone, and before the settings
    // are released.
    m_registry.CloseAllConnections();
    // The settings object writes the file as it goes.
    m_settings.reset();
}

QWidget* CKestrovaDlg::BuildHeader() {
    auto* header = new QWidget(this);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Kestrova"), header);
    QFont titleFont = title->font();
    titleFont.setPixelSize(24);
    title->setFont(titleFont);
    auto* version = new QLabel(QString::fromUtf8(kVersionText), header);
    QFont versionFont = version->font();
    versionFont.setPixelSize(12);
    version->setFont(versionFont);
    layout->addWidget(title, 0, Qt::AlignBottom);
    layout->addWidget(version, 0, Qt::AlignBottom);
    layout->addStretch(1);
    return header;
}

QWidget* CKestrovaDlg::BuildButtonRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* portConfig = CommandButton("Comm. Ports Cfg.", row);
    auto* scan = CommandButton("Scan Devices", row);
    m_controllerCombo = new QComboBox(row);
    // The selector is at least 28 characters wide, with room for an item icon.
    m_controllerCombo->setMinimumContentsLength(28);
    m_controllerCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* plot = CommandButton("Real-time Plot", row);
    auto* firmware = CommandButton("Firmware Update", row);
    auto* help = CommandButton("?", row);
    // 1.5 times its height wide. The tooltip names the platform's help-contents key as it is shown
    // there.
    help->setFixedWidth(help->sizeHint().height() * 3 / 2);
    help->setShortcut(QKeySequence::HelpContents);
    help->setToolTip(
        tr("User guide (%1)").arg(help->shortcut().toString(QKeySequence::NativeText)));
    // The selector takes the room the buttons leave, so long port names stay readable.
    for (QWidget* widget : std::initializer_list<QWidget*>{portConfig, scan, m_controllerCombo,
                                                           plot, firmware, help}) {
        // Only the selector gets stretch 1.
        layout->addWidget(widget, widget == m_controllerCombo ? 1 : 0);
    }
    connect(portConfig, &QPushButton::clicked, this, &CKestrovaDlg::OpenPortConfiguration);
    connect(scan, &QPushButton::clicked, this, &CKestrovaDlg::ScanDevices);
    // Only a change of entry: picking the shown one again reloads nothing. Filling the box during
    // a scan changes it too, and is refused there.
    connect(m_controllerCombo, &QComboBox::currentIndexChanged, this,
            &CKestrovaDlg::SelectController);
    connect(plot, &QPushButton::clicked, this, &CKestrovaDlg::ToggleRealTimePlot);
    connect(firmware, &QPushButton::clicked, this, &CKestrovaDlg::OpenFirmwareUpdate);
    connect(help, &QPushButton::clicked, this, &CKestrovaDlg::ShowHelp);
    return row;
}

void CKestrovaDlg::BuildPages() {
    m_controllerListPage = new CMotorControllerListTab(*this);
    m_motorControlPage = new CMotorControlTab(*this);
    m_ioMonitoringPage = new CIoMonitoringTab(*this);
    m_configurationPage = new CConfigurationTab(*this);
    m_scriptPage = new CScriptEditorTab(*this);
    m_tabs->AddTab(m_controllerListPage, Artwork::TabIconImage(TabIcon::Controller),
                   QStringLiteral("Controller List"));
    m_tabs->AddTab(m_motorControlPage, Artwork::TabIconImage(TabIcon::Motor),
                   QStringLiteral("Motor Control"));
    m_tabs->AddTab(m_ioMonitoringPage, Artwork::TabIconImage(TabIcon::Monitor),
                   QStringLiteral("IO Monitoring"));
    m_tabs->AddTab(m_configurationPage, Artwork::TabIconImage(TabIcon::Settings),
                   QStringLiteral("Configuration"));
    m_tabs->AddTab(m_scriptPage, Artwork::TabIconImage(TabIcon::Script), QStringLiteral("Script"));
}

void CKestrovaDlg::PlaceWindow() {
    // Sizes the window to its layout first, so the frame size used for clamping is the real one.
    adjustSize();
    const QScreen* display = screen();
    // Without a screen the window stays where it is and the stored position is left unchanged.
    if (display == nullptr) {
        return;
    }
    const QRect area = display->geometry();
    const QSize frame = frameGeometry().size();
    // The stored position is clamped so a frame of this size fits in the screen's width and
    // height. It is written back, so the clamped value is what gets saved.
    const WindowPosition placed =
        ClampWindowPosition({m_settings->winSx, m_settings->winSy}, frame.width(), frame.height(),
                            area.width(), area.height());
    m_settings->winSx = placed.x;
    m_settings->winSy = placed.y;
    move(placed.x, placed.y);
}

void CKestrovaDlg::SelectController(int index) {
    // Filling or clearing the selector during a scan fires this and is ignored. ScanDevices
    // applies the selection itself afterwards.
    if (!m_scanning) {
        ApplySelection(index);
    }
}

void CKestrovaDlg::ApplySelection(int index) {
    // Clearing an empty selector fires this with -1, and it ends here.
    if (m_controllerCombo->count() == 0) {
        return;
    }
    if (index >= 0 && index != m_controllerCombo->currentIndex()) {
        // Blocking signals stops setCurrentIndex from calling SelectController again. An index of
        // -1 keeps the current entry.
        const QSignalBlocker once(m_controllerCombo);
        m_controllerCombo->setCurrentIndex(index);
    }
    // The item data is the connection's address, stored as quintptr by ListControllers. A null
    // pointer leaves the registry without a current controller and tells no page.
    auto* controller =
        reinterpret_cast<CKOVA_Interface*>(m_controllerCombo->currentData().value<quintptr>());
    m_registry.SetCurrentController(controller);
    if (controller != nullptr) {
        NotifyControllerChanged();
    }
}

void CKestrovaDlg::NotifyControllerChanged() {
    m_controllerListPage->UpdateButtons();
    m_motorControlPage->ReloadFromController();
    m_motorControlPage->UpdateControlStates();
    m_ioMonitoringPage->LoadChannelCounts();
    m_ioMonitoringPage->LoadChannelFunctions();
    m_configurationPage->OnControllerChanged();
    m_scriptPage->UpdateControllerButtons();
}

void CKestrovaDlg::EmergencyStop() {
    // With no current controller the button does nothing.
    if (CKOVA_Interface* controller = CurrentController()) {
        kestrova::EmergencyStop(*controller);
    }
}

void CKestrovaDlg::ToggleRealTimePlot() {
    if (m_scanning) {
        return;
    }
    // Refused during a scan. The new visibility goes into the settings at once.
    m_plot->setVisible(!m_plot->isVisible());
    StorePlotVisibility();
}

void CKestrovaDlg::StorePlotVisibility() {
    m_settings->showPlot = m_plot->isVisible() ? 1 : 0;
}

void CKestrovaDlg::accept() {
    if (m_scanning) {
        return;
    }
    // QDialog::accept is not called, so the window stays open while each page gets OnAccept.
    StorePlotVisibility();
    for (int i = 0; i < m_tabs->count(); ++i) {
        m_tabs->Page(i)->OnAccept();
    }
}

void CKestrovaDlg::reject() {
    if (m_scanning) {
        return;
    }
    // Each page gets OnCancel before the dialog closes through QDialog::reject.
    StorePlotVisibility();
    for (int i = 0; i < m_tabs->count(); ++i) {
        m_tabs->Page(i)->OnCancel();
    }
    QDialog::reject();
}

void CKestrovaDlg::closeEvent(QCloseEvent* event) {
    // The scan's connections are still being made; the window goes when it has ended.
    if (m_scanning) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CKestrovaDlg::DropAllControllers() {
    // Clearing the selector fires SelectController with -1, which returns because the box is
    // empty. The list rows go before the connections close.
    m_controllerCombo->clear();
    m_controllerListPage->ClearRows();
    // Closes every port, so a link of the wizard's own can take one.
    m_registry.CloseAllConnections();
    m_exchangeStatus.Clear();
    ShowExchangeStatus();
    // Controls that still looked live would do nothing when clicked.
    NotifyControllerChanged();
}

bool CKestrovaDlg::ScanDevices() {
    // Returns false while a scan is under way, for example when a click arrives through
    // processEvents during RunScan.
    if (m_scanning) {
        return false;
    }
    {
        const RaisedFlag scanning(m_scanning);
        // No page works with a controller while the scan replaces the connections.
        m_registry.SetCurrentController(nullptr);
        m_controllerCombo->clear();
        m_controllerListPage->ClearRows();
        m_exchangeStatus.Clear();
        ShowExchangeStatus();
        RunScan();
        ListControllers();
        ShowScanWarnings();
    }
    // Runs after the flag is lowered. The first addItem already made index 0 current, so
    // ApplySelection(0) changes nothing in the box but still sets the registry and tells the
    // pages. With no controllers found, the pages are told instead.
    if (m_controllerCombo->count() > 0) {
        ApplySelection(0);
    } else {
        NotifyControllerChanged();
    }
    return true;
}

void CKestrovaDlg::RunScan() {
    CScanProgressDlg progress(this);
    progress.show();
    // On screen before the first port is opened.
    QCoreApplication::processEvents();
    // Sources are built from the settings at every scan, so saved port changes apply at the next
    // scan.
    const ScanSources sources = m_scanSources(*m_settings);
    kestrova::ScanDevices(
        m_registry, ScanSettingsOf(*m_settings), sources, [this, &progress](const ScanStep& step) {
            // Each step is shown with the number of controllers found so far.
            progress.ShowStep(step, static_cast<int>(m_registry.Controllers().size()));
        });
}

void CKestrovaDlg::ListControllers() {
    for (const ControllerEntry& entry : m_registry.Controllers()) {
        WatchExchanges(entry);
        // The connection is cast to CKOVA_Interface before it is stored as quintptr, because
        // ApplySelection casts the number straight back to that type.
        m_controllerCombo->addItem(QString::fromStdString(entry.displayName),
                                   QVariant::fromValue(reinterpret_cast<quintptr>(
                                       static_cast<CKOVA_Interface*>(entry.connection.get()))));
        m_controllerListPage->AddControllerRows(entry);
    }
}

void CKestrovaDlg::WatchExchanges(const ControllerEntry& entry) {
    // The registry owns the connection and empties itself before this window goes.
    entry.connection->SetExchangeObserver(
        [this, name = entry.displayName,
         connection = entry.connection.get()](const ExchangeReport& report) {
            // LinkFault is asked for only when an exchange failed. The status line is redrawn only
            // when Record reports a change.
            const std::string linkFault =
                report.failure == ExchangeFailure::None ? std::string() : connection->LinkFault();
            if (m_exchangeStatus.Record(name, report, linkFault)) {
                ShowExchangeStatus();
            }
        });
}

void CKestrovaDlg::ShowScanWarnings() {
    QStringList warnings;
    for (const std::string& warning : m_registry.ScanWarnings()) {
        warnings << QString::fromStdString(warning);
    }
    // Until an exchange fails: that is then the news.
    if (!warnings.isEmpty()) {
        // Warnings are joined with two spaces. With none, the status line keeps its cleared text.
        m_statusLine->ShowMessage(warnings.join(QStringLiteral("  ")));
    }
}

void CKestrovaDlg::ShowExchangeStatus() {
    m_statusLine->ShowMessage(QString::fromStdString(m_exchangeStatus.Text()));
}

void CKestrovaDlg::ShowHelp() {
    if (m_scanning) {
        return;
    }
    const QString page = QString::fromStdString(
        HelpPagePath(QCoreApplication::applicationDirPath().toStdString()).string());
    // The guide's path comes from the program's directory. When no browser opens it, the message
    // shows the native path as selectable text.
    if (!m_openUrl(QUrl::fromLocalFile(page))) {
        // Doing nothing would look like a button that is broken.
        QMessageBox box(QMessageBox::Information, windowTitle(),
                        tr("No web browser could be started to show the user guide. "
                           "Open it in a browser of your choice:\n\n%1")
                            .arg(QDir::toNativeSeparators(page)),
                        QMessageBox::Ok, this);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        box.exec();
    }
}

void CKestrovaDlg::OpenPortConfiguration() {
    if (m_scanning) {
        return;
    }
    // The modal dialog edits the settings object directly. Its values take effect at the next
    // scan.
    CCommPortCfgDlg dialog(*m_settings, this);
    dialog.exec();
}

void CKestrovaDlg::OpenFirmwareUpdate() {
    if (m_scanning) {
        return;
    }
    // The wizard gets the whole window. DropAllControllers frees the ports it may need.
    CUpdateDlg wizard(*this);
    wizard.exec();
}

} // namespace kestrova::gui
