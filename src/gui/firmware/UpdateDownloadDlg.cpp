/*
 * Builds the wizard's download page and carries out the page side of DownloadPage. The download
 * writes its status and progress into the boxes and bar here, and raises errors as message boxes
 * titled after the wizard. It pumps events through this page so that a Cancel click can set the
 * flag it polls. Prepare resets the page before each run.
 */
#include "firmware/UpdateDownloadDlg.h"

#include "firmware/UpdatePageLayout.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressBar>

namespace kestrova::gui {

CUpdateDownloadDlg::CUpdateDownloadDlg(QWidget* parent) : QWidget(parent) {
    UpdatePageLayout layout(
        this,
        tr("Click Update to download file. All current connections are closed before download."),
        tr("Download informations"));
    m_port = layout.AddBox(tr("Serial Port:"), true);
    m_file = layout.AddBox(tr("Binary(bin) file:"), true);
    // Parented to the group so that the layout's rows hold it; the bar counts 0 to 100 until the
    // download sets its own range.
    m_progress = new QProgressBar(layout.Group());
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout.AddRow(m_progress);
    m_status = new QLineEdit(layout.Group());
    m_status->setReadOnly(true);
    layout.AddRow(m_status);
    m_port->setText(kNoValue);
    m_file->setText(kNoValue);
}

void CUpdateDownloadDlg::Prepare(const QString& portName, const QString& fileName) {
    m_port->setText(portName);
    m_file->setText(fileName);
    m_status->clear();
    // The range is reset as well, because a previous run may have changed it through
    // SetProgressRange.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
}

void CUpdateDownloadDlg::SetStatus(std::string_view text) {
    m_status->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void CUpdateDownloadDlg::SetProgressRange(int low, int high) {
    m_progress->setRange(low, high);
}

void CUpdateDownloadDlg::SetProgressPosition(int position) {
    m_progress->setValue(position);
}

void CUpdateDownloadDlg::ShowError(std::string_view text) {
    QMessageBox::critical(this, window()->windowTitle(),
                          QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void CUpdateDownloadDlg::ProcessPendingEvents() {
    // Keeps the wizard painted and lets a click on "Cancel" reach RequestCancel.
    QCoreApplication::processEvents();
}

QString CUpdateDownloadDlg::PortText() const {
    return m_port->text();
}
QString CUpdateDownloadDlg::FileText() const {
    return m_file->text();
}
QString CUpdateDownloadDlg::StatusText() const {
    return m_status->text();
}

} // namespace kestrova::gui
