// A modal progress bar for work that makes many controller exchanges on the user-interface thread
// (reading or writing a whole configuration). Between two exchanges it lets the windows repaint;
// window timers wait until it is gone, so no poll slips in between the work's own exchanges, and
// the other windows take no input meanwhile.
#pragma once

#include "config/ConfigProgress.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;

namespace kestrova::gui {

class CExchangeProgressDialog : public QDialog {
    Q_OBJECT
public:
    // Shown at once over parent's window, with the wait cursor until it goes.
    CExchangeProgressDialog(QWidget* parent, const QString& text);
    ~CExchangeProgressDialog() override;

    // For the core's operations: moves the bar after an exchange and repaints.
    ProgressCallback Callback();
    void Step(int done, int total);
    void SetText(const QString& text);

    int Value() const;
    int Maximum() const;

public slots:
    // The work cannot be interrupted half-way: Escape and the close box do nothing.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Repaint();

    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QElapsedTimer m_sinceRepaint;
};

} // namespace kestrova::gui
