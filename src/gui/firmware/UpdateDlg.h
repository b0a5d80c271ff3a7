// "Firmware Update Dialog": a four-page wizard that checks an image against the controller, asks
// the controller for its boot loader and sends the image over a serial port of its own.
#pragma once

#include <QDialog>

class QPushButton;
class QStackedWidget;

namespace kestrova::gui {

class CKestrovaDlg;
class CUpdateTargetDlg;
class CUpdateFileDlg;
class CUpdateCommDlg;
class CUpdateDownloadDlg;

inline constexpr const char* kUpdateDialogTitle = "Firmware Update Dialog";

class CUpdateDlg : public QDialog {
    Q_OBJECT
public:
    // Starts at the target page with a current controller, at the image page without one.
    explicit CUpdateDlg(CKestrovaDlg& mainWindow);

    // 1 target, 2 image, 3 port, 4 download, 5 download running, 6 download finished.
    int Step() const { return m_step; }
    // Shows a step's page and buttons without running its actions (for pictures of the pages).
    void ShowStep(int step);

    QPushButton& NextButton() { return *m_next; }
    QPushButton& CancelButton() { return *m_cancel; }
    QPushButton& PreviousButton() { return *m_previous; }
    CUpdateTargetDlg& TargetPage() { return *m_targetPage; }
    CUpdateFileDlg& FilePage() { return *m_filePage; }
    CUpdateCommDlg& CommPage() { return *m_commPage; }
    CUpdateDownloadDlg& DownloadPage() { return *m_downloadPage; }

public slots:
    // Escape and the close box: "Cancel".
    void reject() override;

protected:
    // Enter and Escape typed inside a page do nothing.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnNext();
    void OnPrevious();
    void OnCancel();
    bool AcceptImage();
    void AcceptPortSettings();
    void RunDownload();
    void StopWithMessage(const QString& text);

    CKestrovaDlg& m_mainWindow;
    int m_step = 0;
    bool m_downloading = false;
    QString m_fileName;
    QString m_portName;
    uint32_t m_speed = 0;
    uint32_t m_timeoutMs = 0;
    QStackedWidget* m_pages;
    CUpdateTargetDlg* m_targetPage;
    CUpdateFileDlg* m_filePage;
    CUpdateCommDlg* m_commPage;
    CUpdateDownloadDlg* m_downloadPage;
    QPushButton* m_next;
    QPushButton* m_cancel;
    QPushButton* m_previous;
};

} // namespace kestrova::gui
