// Wizard page 4: what is sent where, the progress and the status of the download. The download
// reports into it and polls its cancel flag.
#pragma once

#include "firmware/DownloadPage.h"

#include <QWidget>

class QLineEdit;
class QProgressBar;

namespace kestrova::gui {

class CUpdateDownloadDlg : public QWidget, public DownloadPage {
    Q_OBJECT
public:
    explicit CUpdateDownloadDlg(QWidget* parent = nullptr);

    // Shows the port and file of the coming download and starts afresh: empty status, 0 of 100.
    void Prepare(const QString& portName, const QString& fileName);
    // The user's "Cancel" while the download runs; it stops at its next check.
    void RequestCancel() { m_cancelled = true; }

    void SetStatus(std::string_view text) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPosition(int position) override;
    void ShowError(std::string_view text) override;
    void ProcessPendingEvents() override;
    bool IsCancelRequested() const override { return m_cancelled; }
    void ClearCancel() override { m_cancelled = false; }

    QString PortText() const;
    QString FileText() const;
    QString StatusText() const;
    const QProgressBar& Progress() const { return *m_progress; }

private:
    QLineEdit* m_port;
    QLineEdit* m_file;
    QLineEdit* m_status;
    QProgressBar* m_progress;
    bool m_cancelled = false;
};

} // namespace kestrova::gui
