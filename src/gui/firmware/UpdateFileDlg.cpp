/*
 * Builds the image page and fills it from a file's information block. Refresh reads the named file
 * with ReadFirmwareInfo, keeps the result for the wizard, and shows the vendor, model and
 * versions, or the no-value mark when the block is not valid. The "..." button opens a file
 * dialog, and its choice goes through ChooseFile, which shortens the path before calling Refresh.
 */
#include "firmware/UpdateFileDlg.h"

#include "firmware/UpdatePageLayout.h"

#include "comm/scan/ModelName.h"
#include "firmware/UpdateNames.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace kestrova::gui {

CUpdateFileDlg::CUpdateFileDlg(QWidget* parent) : QWidget(parent) {
    UpdatePageLayout layout(
        this,
        tr("Select the binary file to download and click Next to select the communication port."),
        tr("Binary file informations"));
    // The file name sits above the group, with its "..." button.
    auto* fileRow = new QHBoxLayout;
    // The name box stays editable, so the name the wizard reads back may differ from the one last
    // refreshed.
    m_fileName = new QLineEdit(this);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setAutoDefault(false);
    // The width is one and a half times the hint's height; for example, a button 24 pixels tall
    // becomes 36 pixels wide.
    browse->setFixedWidth(browse->sizeHint().height() * 3 / 2);
    fileRow->addWidget(new QLabel(tr("Binary(bin) file:"), this));
    fileRow->addWidget(m_fileName, 1);
    fileRow->addWidget(browse);
    // Inserted at index 1 of the page's vertical layout, between the instruction label and the
    // group that UpdatePageLayout placed at 0 and 1.
    static_cast<QVBoxLayout*>(this->layout())->insertLayout(1, fileRow);
    connect(browse, &QPushButton::clicked, this, &CUpdateFileDlg::Browse);

    m_vendor = layout.AddBox(tr("Vendor ID:"), true);
    m_product = layout.AddBox(tr("Product ID:"), true);
    m_hardwareVersion = layout.AddBox(tr("Hardware Version:"), true);
    m_softwareVersion = layout.AddBox(tr("Software Version:"), true);
}

void CUpdateFileDlg::Refresh(const QString& fileName) {
    m_fileName->setText(fileName);
    m_info = ReadFirmwareInfo(fileName.toStdString());
    // A file whose information is not valid clears every box, so no values from an earlier file
    // remain; m_info still holds the invalid result.
    if (!m_info.valid) {
        for (QLineEdit* box : {m_vendor, m_product, m_hardwareVersion, m_softwareVersion}) {
            box->setText(kNoValue);
        }
        return;
    }
    const std::string_view model = ModelName(m_info.productId);
    m_vendor->setText(QStringLiteral("ZARVO"));
    m_product->setText(QString::fromUtf8(model.data(), static_cast<int>(model.size())));
    m_hardwareVersion->setText(QString::asprintf("%.2f", m_info.hardwareVersion));
    m_softwareVersion->setText(QString::asprintf("%.2f", m_info.softwareVersion));
}

void CUpdateFileDlg::ChooseFile(const QString& fullPath) {
    const std::string kept =
        UpdateFileName(fullPath.toStdString(), QDir::currentPath().toStdString());
    Refresh(QString::fromStdString(kept));
}

void CUpdateFileDlg::Browse() {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("Binary Files (*.bin)"), tr("All Files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    dialog.selectFile(QStringLiteral("*.bin"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        ChooseFile(dialog.selectedFiles().first());
    }
}

QString CUpdateFileDlg::FileNameText() const {
    return m_fileName->text();
}
QString CUpdateFileDlg::VendorText() const {
    return m_vendor->text();
}
QString CUpdateFileDlg::ProductText() const {
    return m_product->text();
}
QString CUpdateFileDlg::HardwareVersionText() const {
    return m_hardwareVersion->text();
}
QString CUpdateFileDlg::SoftwareVersionText() const {
    return m_softwareVersion->text();
}

} // namespace kestrova::gui
