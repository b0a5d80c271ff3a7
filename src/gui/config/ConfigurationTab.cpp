/*
 * Lays out the configuration page: two property trees over the model's left and right halves,
 * beside a column of command buttons, each bound by position to one member operation. Operations
 * that rebuild or write the trees go through RunExclusive, which first hands open editors' text to
 * the model and uses m_busy to keep a second operation out while one runs. A change of current
 * controller rebuilds only when its port or device id differs from the remembered pair, and the
 * controls are enabled only while a controller is current. Writes, flash commands and file loads
 * talk to the controller, and reloads end in Build so the trees show what the controller holds.
 */
#include "config/ConfigurationTab.h"

#include "app/KestrovaDlg.h"
#include "config/CalibrationDialog.h"
#include "config/ConfigFileDialogs.h"
#include "config/TreeOptionsCtrlEx.h"
#include "ui/pages/IoMonitoringTab.h"
#include "ui/pages/MotorControlTab.h"
#include "widgets/ExchangeProgressDialog.h"

#include "KOVA/KOVA_Interface.h"
#include "comm/scan/ModelName.h"
#include "config/ConfigFile.h"
#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"
#include "objects/ObjectDictionary.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova::gui {
namespace {

// ORDER ConfigButton.
constexpr std::array<const char*, kConfigButtonCount> kButtonTexts = {"Read Configurations",
                                                                      "Write Configurations",
                                                                      "Load from Flash",
                                                                      "Save to Flash",
                                                                      "Copy Config. Mot.1-->Mot.2",
                                                                      "Load Factory Default Values",
                                                                      "Reset Controller",
                                                                      "Load from File",
                                                                      "Save to File",
                                                                      "Expand All",
                                                                      "Collapse All"};

// Buttons after which the column leaves a gap, so related commands stand together.
constexpr std::array<ConfigButton, 5> kGroupEnds = {
    ConfigButton::Write, ConfigButton::SaveToFlash, ConfigButton::ResetController,
    ConfigButton::SaveToFile, ConfigButton::CollapseAll};

// Converts with the view's explicit length, so the text needs no terminating null.
QString FromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Only the starting point: LoadFromFile and SaveToFile replace m_fileDirectory with the directory
// of each file chosen.
QString DefaultFileDirectory() {
    return QDir::homePath();
}

} // namespace

// The closing SetControlsEnabled reaches m_left, m_right and every entry of m_buttons, so it must
// stay after both trees and the button column are built.
CConfigurationTab::CConfigurationTab(CKestrovaDlg& mainWindow, QWidget* parent)
    : CPage(mainWindow, parent), m_fileDirectory(DefaultFileDirectory()) {
    m_left = new CTreeOptionsCtrlEx(m_model.Left(), LeftTreeRows(), this);
    m_right = new CTreeOptionsCtrlEx(m_model.Right(), RightTreeRows(), this);
    m_left->setObjectName(QStringLiteral("leftTree"));
    m_right->setObjectName(QStringLiteral("rightTree"));
    // Only the right tree's calibration buttons are connected here; each request carries the
    // channel code of its group.
    connect(m_right, &CTreeOptionsCtrlEx::CalibrationRequested, this,
            &CConfigurationTab::OpenCalibration);

    // Both trees take stretch 1 and share the spare width equally; the button column takes none
    // and keeps its own width.
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_left, 1);
    layout->addWidget(m_right, 1);
    layout->addWidget(BuildButtonColumn());

    // The default choices open the real save and load dialogs in the remembered directory;
    // SetDialogs replaces them, and an empty result means the user cancelled.
    m_dialogs.chooseSaveFile = [](QWidget* parentWidget, const QString& directory) {
        return RunFileDialog(*MakeConfigSaveDialog(parentWidget, directory));
    };
    m_dialogs.chooseLoadFile = [](QWidget* parentWidget, const QString& directory) {
        return RunFileDialog(*MakeConfigLoadDialog(parentWidget, directory));
    };
    // Nothing to work on until a controller is current.
    SetControlsEnabled(false);
}

CConfigurationTab::~CConfigurationTab() = default;

// Button i takes its text from kButtonTexts[i] and its handler from operations[i], and Button()
// looks it up by the same index, so ConfigButton, kButtonTexts and operations must list the same
// order.
QWidget* CConfigurationTab::BuildButtonColumn() {
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // The Read button's handler is Build.
    const std::array<void (CConfigurationTab::*)(), kConfigButtonCount> operations = {
        &CConfigurationTab::Build,
        &CConfigurationTab::WriteConfigurations,
        &CConfigurationTab::LoadFromFlash,
        &CConfigurationTab::SaveToFlash,
        &CConfigurationTab::CopyMotor1ToMotor2,
        &CConfigurationTab::LoadFactoryDefaults,
        &CConfigurationTab::ResetController,
        &CConfigurationTab::LoadFromFile,
        &CConfigurationTab::SaveToFile,
        &CConfigurationTab::ExpandAll,
        &CConfigurationTab::CollapseAll};
    // Tracks the widest size hint so that every button can later be given the same width.
    int widest = 0;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        auto* button = new QPushButton(QString::fromUtf8(kButtonTexts[i]), column);
        // Enter and Escape do nothing on this page.
        button->setAutoDefault(false);
        // The member-function pointer is copied into the lambda, so each button keeps its own
        // operation after the array goes out of scope.
        connect(button, &QPushButton::clicked, this,
                [this, operation = operations[i]] { (this->*operation)(); });
        widest = std::max(widest, button->sizeHint().width());
        m_buttons[i] = button;
        layout->addWidget(button);
        // The cast is valid because the loop runs over m_buttons, which has exactly
        // kConfigButtonCount entries.
        const auto kind = static_cast<ConfigButton>(i);
        if (std::find(kGroupEnds.begin(), kGroupEnds.end(), kind) != kGroupEnds.end()) {
            // The gap is half a button's height: a 30-pixel button leaves 15 pixels, and integer
            // division drops the half pixel of an odd height.
            layout->addSpacing(button->sizeHint().height() / 2);
        }
    }
    // Every button as wide as the widest, with air around its text.
    widest += column->fontMetrics().horizontalAdvance(QStringLiteral("MM"));
    // For example, a widest hint of 150 pixels and a 20-pixel "MM" gives every button a minimum
    // width of 170.
    for (QPushButton* button : m_buttons) {
        button->setMinimumWidth(widest);
    }
    // The stretch below the last button keeps the column packed at the top.
    layout->addStretch(1);
    return column;
}

// Can be null; every operation checks for that before it touches the controller.
CKOVA_Interface* CConfigurationTab::Controller() const {
    return MainWindow().CurrentController();
}

void CConfigurationTab::SetControlsEnabled(bool enabled) {
    m_left->setEnabled(enabled);
    m_right->setEnabled(enabled);
    for (QPushButton* button : m_buttons) {
        button->setEnabled(enabled);
    }
}

// The enabled state is checked again on each show, because the controller can change while the
// page is hidden.
void CConfigurationTab::showEvent(QShowEvent* event) {
    CPage::showEvent(event);
    // A scan may have left no controller since the last change.
    SetControlsEnabled(Controller() != nullptr);
}

// A call that arrives while m_busy is set, including one made from inside the running operation,
// returns without doing anything and without committing edits.
void CConfigurationTab::RunExclusive(const std::function<void()>& operation) {
    if (m_busy) {
        return;
    }
    // No editor stays open while the trees change under it: its text would land later, in
    // whatever the item has become.
    CommitEdits();
    m_busy = true;
    operation();
    m_busy = false;
}

// Rebuilds only for a new port or device id: if the same controller comes back with the same pair,
// only the enabled state is refreshed and the shown values stay.
void CConfigurationTab::OnControllerChanged() {
    CKOVA_Interface* controller = Controller();
    if (controller != nullptr && (controller->PortName() != m_rememberedPort ||
                                  controller->DeviceId() != m_rememberedNumber)) {
        m_rememberedPort = controller->PortName();
        m_rememberedNumber = controller->DeviceId();
        int32_t productId = 0;
        // If the product id cannot be read, the copy button keeps whatever visibility it had
        // before.
        if (controller->GetVal(productId, obj::kProductId, 0)) {
            Button(ConfigButton::CopyMotor1ToMotor2).setVisible(OffersMotorCopy(productId));
        }
        Build();
    } else if (controller == nullptr) {
        // The controller went (a firmware update, a scan that found nothing): the next one is
        // read afresh even on the same port and id, as its firmware may have changed.
        m_rememberedPort.clear();
        m_rememberedNumber = -1;
    }
    // Runs in every case, including when the same controller is still current.
    SetControlsEnabled(controller != nullptr);
}

// Also the Read button's handler. Without a controller the model is built empty, with no product
// name and no progress dialog; in either case both trees are rebuilt afterwards so they match the
// model.
void CConfigurationTab::Build() {
    RunExclusive([this] {
        CKOVA_Interface* controller = Controller();
        if (controller == nullptr) {
            BuildConfiguration(m_model, nullptr, {});
        } else {
            // The dialog lives only in this block, so it closes before the trees are rebuilt.
            CExchangeProgressDialog progress(this, tr("Reading the configuration..."));
            BuildConfiguration(m_model, controller, ModelName(controller->Identity().productId),
                               progress.Callback());
        }
        m_left->Rebuild();
        m_right->Rebuild();
    });
}

// Open edits are committed before the identity check so the write includes them. IsShownController
// stops a write into a controller other than the one the model was read from.
void CConfigurationTab::WriteConfigurations() {
    CKOVA_Interface* controller = Controller();
    if (controller == nullptr || m_busy) {
        return;
    }
    CommitEdits();
    if (!IsShownController(m_model, *controller)) {
        ShowWarning(FromStd(kControllerChangedMessage));
        return;
    }
    RunExclusive([this, controller] {
        {
            CExchangeProgressDialog progress(this, tr("Writing the configuration..."));
            WriteConfiguration(m_model, controller, progress.Callback());
        }
        ShowValues();
        // The other pages show what the written configuration makes of the channels and motors.
        MainWindow().IoMonitoringPage().LoadChannelFunctions();
        MainWindow().MotorControlPage().ReloadFromController();
        MainWindow().MotorControlPage().UpdateControlStates();
    });
}

// Does nothing without a controller.
void CConfigurationTab::SendSystemCommand(ConfigSystemCommand command) {
    // The command's own wait (after the flash writes) is part of it; failures are not reported.
    if (CKOVA_Interface* controller = Controller()) {
        SendConfigSystemCommand(*controller, command);
    }
}

// After the command, Build reads the controller again; any edit still open is committed by Build's
// RunExclusive and then replaced by the values read.
void CConfigurationTab::LoadFromFlash() {
    if (Controller() == nullptr || m_busy) {
        return;
    }
    SendSystemCommand(ConfigSystemCommand::LoadFromFlash);
    Build();
}

// Goes to the controller alone and leaves the trees as they are; edits held only in the model are
// not part of the command.
void CConfigurationTab::SaveToFlash() {
    if (Controller() == nullptr || m_busy) {
        return;
    }
    SendSystemCommand(ConfigSystemCommand::SaveToFlash);
}

// Changes only the model, and only the left tree is shown again when the model reports a copy.
void CConfigurationTab::CopyMotor1ToMotor2() {
    if (Controller() == nullptr || m_busy) {
        return;
    }
    CommitEdits();
    // Nothing to copy to when the shown controller has a single motor section.
    if (m_model.CopyMotor1ToMotor2()) {
        m_left->ShowValues();
    }
}

// Build reads the controller again so the trees show the defaults.
void CConfigurationTab::LoadFactoryDefaults() {
    if (Controller() == nullptr || m_busy) {
        return;
    }
    SendSystemCommand(ConfigSystemCommand::FactoryDefaults);
    Build();
}

// Does not rebuild; the trees keep showing the model as it was.
void CConfigurationTab::ResetController() {
    if (Controller() == nullptr || m_busy) {
        return;
    }
    SendSystemCommand(ConfigSystemCommand::Reset);
}

// A cancelled dialog returns before anything changes. m_busy was checked above, so RunExclusive is
// sure to run the load and fill result.
void CConfigurationTab::LoadFromFile() {
    CKOVA_Interface* controller = Controller();
    if (controller == nullptr || m_busy) {
        return;
    }
    const QString path = m_dialogs.chooseLoadFile(this, m_fileDirectory);
    if (path.isEmpty()) {
        return;
    }
    // The directory is remembered before the load, so the next dialog starts there even if this
    // load fails.
    m_fileDirectory = QFileInfo(path).absolutePath();
    ConfigLoadResult result;
    // Captures path, controller and result by reference, which is safe because RunExclusive runs
    // the lambda before it returns.
    RunExclusive([&] {
        CExchangeProgressDialog progress(this, tr("Loading the configuration file..."));
        result = LoadConfigurationFile(path.toStdString(), *controller, progress.Callback());
    });
    // The trees show what the controller holds afterwards, whatever the load achieved.
    Build();
    // Only a file that could not be opened is reported, and the warning appears over trees that
    // Build has already refreshed.
    if (!result.opened) {
        ShowWarning(tr("Cannot open the configuration file %1: %2")
                        .arg(QDir::toNativeSeparators(path), FromStd(result.error)));
    }
}

void CConfigurationTab::SaveToFile() {
    CKOVA_Interface* controller = Controller();
    if (controller == nullptr || m_busy) {
        return;
    }
    const QString path = m_dialogs.chooseSaveFile(this, m_fileDirectory);
    if (path.isEmpty()) {
        return;
    }
    // Remembered before the save, as in LoadFromFile, so the next dialog starts there even if this
    // save fails.
    m_fileDirectory = QFileInfo(path).absolutePath();
    ConfigSaveResult result;
    // Reads through the controller passed in; the trees are not rebuilt.
    RunExclusive([&] {
        CExchangeProgressDialog progress(this, tr("Saving the configuration to a file..."));
        result = SaveConfigurationFile(path.toStdString(), *controller, CurrentLocalTime,
                                       progress.Callback());
    });
    if (!result.saved) {
        ShowWarning(tr("Cannot save the configuration to %1: %2")
                        .arg(QDir::toNativeSeparators(path), FromStd(result.error)));
    }
}

void CConfigurationTab::ExpandAll() {
    m_left->ExpandBelowTopLevel();
    m_right->ExpandBelowTopLevel();
}

void CConfigurationTab::CollapseAll() {
    m_left->CollapseBelowTopLevel();
    m_right->CollapseBelowTopLevel();
}

std::optional<CalibrationValues> CConfigurationTab::GetCalibrationValues(int channelCode) const {
    return m_model.GetCalibrationValues(channelCode);
}

// The right tree is shown again only when the model reports that it took the values.
void CConfigurationTab::SetCalibrationValues(int channelCode, const CalibrationValues& values) {
    if (m_model.SetCalibrationValues(channelCode, values)) {
        m_right->ShowValues();
    }
}

// Open edits are committed first so the modal dialog starts from the current values; the call is
// ignored while another operation runs.
void CConfigurationTab::OpenCalibration(int channelCode) {
    if (m_busy) {
        return;
    }
    CommitEdits();
    CCalibrationDialog dialog(MainWindow(), channelCode, this);
    dialog.exec();
}

void CConfigurationTab::CommitEdits() {
    m_left->CommitEdit();
    m_right->CommitEdit();
}

void CConfigurationTab::ShowValues() {
    m_left->ShowValues();
    m_right->ShowValues();
}

// The caption is the top-level window's title.
void CConfigurationTab::ShowWarning(const QString& text) {
    QMessageBox::warning(this, window()->windowTitle(), text);
}

} // namespace kestrova::gui
