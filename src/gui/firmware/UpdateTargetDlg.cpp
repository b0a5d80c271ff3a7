/*
 * Builds the target page from the controller passed in, which is read only in the constructor. Its
 * device number, vendor, model name and versions go into read-only boxes, or the no-value mark
 * goes into each box when there is no controller. The accessors return the boxes' texts.
 */
#include "firmware/UpdateTargetDlg.h"

#include "firmware/UpdatePageLayout.h"

#include "KOVA/KOVA_Interface.h"
#include "comm/scan/ModelName.h"

namespace kestrova::gui {

CUpdateTargetDlg::CUpdateTargetDlg(const CKOVA_Interface* controller, QWidget* parent)
    : QWidget(parent) {
    UpdatePageLayout layout(
        this,
        tr("Confirm the target controller informations and click Next to select binary file."),
        tr("Target controller informations"));
    m_deviceId = layout.AddBox(tr("Device ID:"), true);
    m_vendor = layout.AddBox(tr("Vendor ID:"), true);
    m_product = layout.AddBox(tr("Product ID:"), true);
    m_hardwareVersion = layout.AddBox(tr("Hardware Version:"), true);
    m_softwareVersion = layout.AddBox(tr("Software Version:"), true);

    if (controller == nullptr) {
        for (QLineEdit* box :
             {m_deviceId, m_vendor, m_product, m_hardwareVersion, m_softwareVersion}) {
            box->setText(kNoValue);
        }
        return;
    }
    const ControllerIdentity& identity = controller->Identity();
    // The device number comes from the controller itself, not from its identity record.
    m_deviceId->setText(QString::number(controller->DeviceId()));
    // Only a vendor id of 0 is shown by name; any other value shows the no-value mark.
    m_vendor->setText(identity.vendorId == 0 ? QStringLiteral("ZARVO") : kNoValue);
    m_product->setText(QString::fromUtf8(ModelName(identity.productId).data(),
                                         static_cast<int>(ModelName(identity.productId).size())));
    // Versions are shown with two decimals; for example, 1.5 appears as "1.50".
    m_hardwareVersion->setText(QString::asprintf("%.2f", identity.hardwareVersion));
    m_softwareVersion->setText(QString::asprintf("%.2f", identity.softwareVersion));
}

QString CUpdateTargetDlg::DeviceIdText() const {
    return m_deviceId->text();
}
QString CUpdateTargetDlg::VendorText() const {
    return m_vendor->text();
}
QString CUpdateTargetDlg::ProductText() const {
    return m_product->text();
}
QString CUpdateTargetDlg::HardwareVersionText() const {
    return m_hardwareVersion->text();
}
QString CUpdateTargetDlg::SoftwareVersionText() const {
    return m_softwareVersion->text();
}

} // namespace kestrova::gui
