#include "widgets/ExchangeProgressDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kestrova::gui {
namespace {

// Often enough for a smooth bar, rarely enough to cost the exchanges nothing.
constexpr qint64 kRepaintPeriodMs = 30;

} // namespace

CExchangeProgressDialog::CExchangeProgressDialog(QWidget* parent, const QString& text)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(parent != nullptr ? parent->window()->windowTitle() : QString());
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(text, this);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 0);
    m_bar->setMinimumWidth(m_text->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    show();
    Repaint();
}

CExchangeProgressDialog::~CExchangeProgressDialog() {
    QApplication::restoreOverrideCursor();
}

ProgressCallback CExchangeProgressDialog::Callback() {
    return [this](int done, int total) { Step(done, total); };
}

void CExchangeProgressDialog::Step(int done, int total) {
    if (m_bar->maximum() != total) {
        m_bar->setRange(0, total);
    }
    m_bar->setValue(done);
    if (done >= total || m_sinceRepaint.hasExpired(kRepaintPeriodMs)) {
        Repaint();
    }
}

void CExchangeProgressDialog::SetText(const QString& text) {
    m_text->setText(text);
    Repaint();
}

int CExchangeProgressDialog::Value() const {
    return m_bar->value();
}

int CExchangeProgressDialog::Maximum() const {
    return m_bar->maximum();
}

void CExchangeProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void CExchangeProgressDialog::Repaint() {
    // Paint and window-system events only: a timer now would start another page's poll between
    // two of this work's exchanges. Input to other windows is refused by the modality.
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    m_sinceRepaint.start();
}

} // namespace kestrova::gui
