/*
 * Runs the firmware update wizard: target, file, port settings and download pages, shown one at a
 * time in a stacked widget, with the target page used only while a controller is current. m_step
 * drives the buttons: steps 1 to 4 match the pages, 5 means a download has started, and 6 means it
 * succeeded, so OK closes the dialog. Each page's choices are stored in the application settings
 * when it is accepted. Before sending, the controller is told to enter its boot loader and every
 * controller link is dropped.
 */
#include "firmware/UpdateDlg.h"

#include "app/KestrovaDlg.h"
#include "firmware/UpdateCommDlg.h"
#include "firmware/UpdateDownloadDlg.h"
#include "firmware/UpdateFileDlg.h"
#include "firmware/UpdateTargetDlg.h"

#include "KOVA/KOVA_Interface.h"
#include "firmware/FirmwareDownload.h"
#include "firmware/UpdateNames.h"
#include "objects/ObjectDictionary.h"
#include "settings/AppIni.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestrova::gui {
namespace {

constexpr int kPageWidth = 440;

// With a controller, the boot port comes from that controller's port; without one, the last port
// stored in the settings is used.
QString PortOfController(CKestrovaDlg& mainWindow) {
    const CKOVA_Interface* controller = mainWindow.CurrentController();
    if (controller == nullptr) {
        return QString::fromStdString(mainWindow.Settings().updateCom);
    }
    return QString::fromStdString(BootPortPath(controller->PortName()));
}

} // namespace

// Without a current controller the wizard starts at step 2 and skips the target page.
CUpdateDlg::CUpdateDlg(CKestrovaDlg& mainWindow) : QDialog(&mainWindow), m_mainWindow(mainWindow) {
    setWindowTitle(QString::fromUtf8(kUpdateDialogTitle));
    CAppIni& settings = m_mainWindow.Settings();

    m_targetPage = new CUpdateTargetDlg(m_mainWindow.CurrentController(), this);
    m_filePage = new CUpdateFileDlg(this);
    m_commPage = new CUpdateCommDlg(PortOfController(m_mainWindow),
                                    static_cast<uint32_t>(settings.updateTimeout), this);
    m_downloadPage = new CUpdateDownloadDlg(this);
    m_filePage->Refresh(QString::fromStdString(settings.updateFile));

    auto* layout = new QVBoxLayout(this);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // One page at a time in the same place; the wizard keeps the size of the largest.
    m_pages = new QStackedWidget(this);
    m_pages->setMinimumWidth(kPageWidth);
    for (QWidget* page :
         std::initializer_list<QWidget*>{m_targetPage, m_filePage, m_commPage, m_downloadPage}) {
        m_pages->addWidget(page);
    }
    layout->addWidget(m_pages);
    auto* buttons = new QHBoxLayout;
    m_previous = new QPushButton(tr("Previous"), this);
    m_next = new QPushButton(tr("Next"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_previous->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    // Next is the default button, but keyPressEvent keeps Enter pressed inside a page from
    // reaching it.
    m_next->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_next, &QPushButton::clicked, this, &CUpdateDlg::OnNext);
    connect(m_previous, &QPushButton::clicked, this, &CUpdateDlg::OnPrevious);
    connect(m_cancel, &QPushButton::clicked, this, &CUpdateDlg::OnCancel);

    ShowStep(m_mainWindow.CurrentController() != nullptr ? 1 : 2);
}

// Steps 1 to 3 map to their pages, and 4 and above show the download page. Next reads "Update" at
// 4, "OK" from 5 on, and is disabled only at 5. Previous appears at 2 only when a target page
// comes before it.
void CUpdateDlg::ShowStep(int step) {
    m_step = step;
    QWidget* shown = step == 1   ? static_cast<QWidget*>(m_targetPage)
                     : step == 2 ? static_cast<QWidget*>(m_filePage)
                     : step == 3 ? static_cast<QWidget*>(m_commPage)
                                 : static_cast<QWidget*>(m_downloadPage);
    m_pages->setCurrentWidget(shown);
    m_next->setText(step == 4 ? tr("Update") : step >= 5 ? tr("OK") : tr("Next"));
    m_next->setEnabled(step != 5);
    const bool hasController = m_mainWindow.CurrentController() != nullptr;
    m_previous->setVisible(step == 3 || step == 4 || (step == 2 && hasController));
}

// Steps 2 and 3 advance only through their checks; step 5 falls through to default and does
// nothing.
void CUpdateDlg::OnNext() {
    // "Update" comes back to life on "Cancel" while the download still winds down; a second
    // download must not start inside the first.
    if (m_downloading) {
        return;
    }
    switch (m_step) {
    case 1:
        ShowStep(2);
        m_filePage->Refresh(QString::fromStdString(m_mainWindow.Settings().updateFile));
        break;
    case 2:
        if (AcceptImage()) {
            ShowStep(3);
        }
        break;
    case 3:
        AcceptPortSettings();
        ShowStep(4);
        // The download page gets the accepted port and file before the Update click.
        m_downloadPage->Prepare(m_portName, m_fileName);
        break;
    case 4:
        RunDownload();
        break;
    case 6:
        accept();
        break;
    default:
        break;
    }
}

// The file name is stored in the settings even when the check fails. A product id of 0 rejects the
// image; with no current controller, any non-zero id is accepted.
bool CUpdateDlg::AcceptImage() {
    m_fileName = m_filePage->FileNameText();
    m_mainWindow.Settings().updateFile = m_fileName.toStdString();
    // A name typed by hand is read now, so the check below is about the file that will be sent.
    m_filePage->Refresh(m_fileName);
    const FirmwareInfo& image = m_filePage->Info();
    if (image.productId == 0) {
        StopWithMessage(tr("Binary file does not exist or does not have correct informations."));
        return false;
    }
    const CKOVA_Interface* controller = m_mainWindow.CurrentController();
    if (controller != nullptr && controller->Identity().productId != image.productId) {
        StopWithMessage(
            tr("Product ID of binary file does not match with the current controller."));
        return false;
    }
    return true;
}

// The port and timeout are stored in the settings; the speed is kept only for this download.
void CUpdateDlg::AcceptPortSettings() {
    m_portName = m_commPage->PortName();
    m_speed = m_commPage->Speed();
    m_timeoutMs = m_commPage->TimeoutMs();
    CAppIni& settings = m_mainWindow.Settings();
    settings.updateCom = m_portName.toStdString();
    settings.updateTimeout = static_cast<int>(m_timeoutMs);
}

// The buttons are set to the running state before the long call. OnNext, OnPrevious and OnCancel
// check m_downloading, so clicks handled during the call cannot start, step back or close.
void CUpdateDlg::RunDownload() {
    m_previous->hide();
    m_next->setText(tr("OK"));
    m_next->setEnabled(false);
    m_step = 5;
    m_downloading = true;
    if (CKOVA_Interface* controller = m_mainWindow.CurrentController()) {
        // Asks the controller to enter its boot loader by writing the system command object; the
        // result is not checked.
        int32_t request = syscmd::kEnterBootLoader;
        controller->SetVal(request, obj::kSystemCommand, 0);
    }
    // No open link may hold the port the boot loader answers on.
    m_mainWindow.DropAllControllers();
    const bool sent = DownloadFirmware(*m_downloadPage, m_fileName.toStdString(),
                                       m_portName.toStdString(), m_speed, m_timeoutMs);
    m_downloading = false;
    // On success, step 6 enables OK to close; on failure, step 4 lets Update be tried again.
    if (sent) {
        m_step = 6;
        m_next->setEnabled(true);
    } else {
        m_step = 4;
    }
}

// Moves back one page from steps 2 to 4; at step 2 the button is visible only when a target page
// exists.
void CUpdateDlg::OnPrevious() {
    if (m_downloading) {
        return;
    }
    if (m_step >= 2 && m_step <= 4) {
        ShowStep(m_step - 1);
    }
}

// During a download, Cancel asks the download page to stop and returns to the Update page instead
// of closing.
void CUpdateDlg::OnCancel() {
    if (m_step == 5 || m_downloading) {
        m_downloadPage->RequestCancel();
        ShowStep(4);
        return;
    }
    QDialog::reject();
}

// QDialog calls reject for Escape, so Escape follows the same rules as Cancel.
void CUpdateDlg::reject() {
    OnCancel();
}

// Enter and Escape pressed with focus inside a page are swallowed, so they neither press Next nor
// cancel; with focus on the buttons, they behave normally.
void CUpdateDlg::keyPressEvent(QKeyEvent* event) {
    const bool isEnterOrEscape = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                                 event->key() == Qt::Key_Escape;
    QWidget* focused = focusWidget();
    const bool insidePage =
        focused != nullptr &&
        (m_targetPage->isAncestorOf(focused) || m_filePage->isAncestorOf(focused) ||
         m_commPage->isAncestorOf(focused) || m_downloadPage->isAncestorOf(focused));
    if (isEnterOrEscape && insidePage) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The message box uses the wizard's own title.
void CUpdateDlg::StopWithMessage(const QString& text) {
    QMessageBox::critical(this, windowTitle(), text);
}

} // namespace kestrova::gui
