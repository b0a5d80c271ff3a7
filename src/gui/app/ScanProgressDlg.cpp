#include "app/ScanProgressDlg.h"

#include "comm/scan/ScanStepText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kestrova::gui {

CScanProgressDlg::CScanProgressDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Scan Devices"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Looking for controllers on every port…"), this);
    m_step = new QLabel(this);
    m_step->setObjectName(QStringLiteral("scanStep"));
    // Room for a long adapter name or port path on two lines, so the window does not jump with
    // every step.
    m_step->setWordWrap(true);
    m_step->setMinimumWidth(m_step->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 56);
    m_step->setMinimumHeight(m_step->fontMetrics().lineSpacing() * 2);
    m_step->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_busy = new QProgressBar(this);
    // No end is known in advance: a moving bar says the scan is alive.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_found = new QLabel(this);
    m_found->setObjectName(QStringLiteral("scanFound"));
    layout->addWidget(heading);
    layout->addWidget(m_step);
    layout->addWidget(m_busy);
    layout->addWidget(m_found);
    m_step->setText(tr("Preparing…"));
    ShowCount(0);
}

void CScanProgressDlg::ShowStep(const ScanStep& step, int controllersFound) {
    if (!step.linkName.empty()) {
        m_step->setText(tr("Trying %1").arg(QString::fromStdString(ScanStepText(step))));
    }
    ShowCount(controllersFound);
    // Paint and timer events only in effect: the window is modal, so clicks elsewhere are
    // refused rather than kept for later.
    QCoreApplication::processEvents();
}

void CScanProgressDlg::ShowCount(int controllersFound) {
    m_found->setText(controllersFound == 1 ? tr("1 controller found")
                                           : tr("%1 controllers found").arg(controllersFound));
}

QString CScanProgressDlg::StepText() const {
    return m_step->text();
}

void CScanProgressDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
}

} // namespace kestrova::gui
