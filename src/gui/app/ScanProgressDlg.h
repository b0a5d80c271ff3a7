// The window shown while "Scan Devices" runs: which link and device id is being asked, and how
// many controllers have answered so far. It cannot be dismissed; the scan always ends.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace kestrova {
struct ScanStep;
}

namespace kestrova::gui {

class CScanProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit CScanProgressDlg(QWidget* parent = nullptr);

    // Shows the step and the count, then lets the window repaint before the next exchange.
    void ShowStep(const ScanStep& step, int controllersFound);
    QString StepText() const;

public slots:
    // Escape would close the window in the middle of the scan.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowCount(int controllersFound);

    QLabel* m_step = nullptr;
    QLabel* m_found = nullptr;
    QProgressBar* m_busy = nullptr;
};

} // namespace kestrova::gui
