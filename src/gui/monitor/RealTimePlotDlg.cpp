/*
 * Shows a resizable window with a command strip over a scrolling chart, and feeds the chart from
 * the current controller on a timer. The graph selections, value range and window placement live
 * in the main window's settings. They are read when the window is built and changed by the objects
 * dialog, the mouse wheel and the pause button. The size and position are written back on
 * destruction, but only if the window was ever shown. The chart's history can be saved as
 * comma-separated values.
 */
#include "monitor/RealTimePlotDlg.h"

#include "app/KestrovaDlg.h"
#include "monitor/ColorRef.h"
#include "monitor/ObjectsSelectionDlg.h"
#include "widgets/strip_chart/OScopeCtrl.h"

#include "monitor/PlotObjects.h"
#include "monitor/TraceCsv.h"
#include "settings/AppIni.h"
#include "settings/WindowPlacement.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kestrova::gui {
namespace {

constexpr int kVerticalGridLines = 7;

// Strip buttons are not auto-default, so none of them becomes the default button when it has
// focus.
QPushButton* StripButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

CRealTimePlotDlg::CRealTimePlotDlg(CKestrovaDlg& mainWindow)
    : QDialog(&mainWindow), m_mainWindow(mainWindow) {
    setWindowTitle(QStringLiteral("Real-time Plot"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // No size grip: it would cover the chart's horizontal title in the corner.
    setSizeGripEnabled(false);

    m_chart = new COScopeCtrl(this);
    m_chart->setMinimumSize(240, 140);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BuildCommandStrip());
    layout->addWidget(m_chart, 1);

    // Placement comes after the layout is built, because it enlarges the stored size to
    // minimumSizeHint. The chart is set up before the timer starts, so the first tick finds the
    // trace names and colours in place.
    PlaceWindow();
    SetUpChart();

    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &CRealTimePlotDlg::SampleTick);
    m_timer->start(kSamplePeriodMs);
}

CRealTimePlotDlg::~CRealTimePlotDlg() {
    // A window never shown in this run was never placed by the user: what is stored stays.
    if (!m_everShown) {
        return;
    }
    CAppIni& settings = m_mainWindow.Settings();
    settings.plotSx = pos().x();
    settings.plotSy = pos().y();
    settings.plotDx = width();
    settings.plotDy = height();
}

QWidget* CRealTimePlotDlg::BuildCommandStrip() {
    auto* strip = new QWidget(this);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* select = StripButton(QStringLiteral("Objects Selection"), strip);
    auto* hint =
        new QLabel(QStringLiteral("Roll the mouse wheel to adjust the scale of the graph."), strip);
    m_pause = StripButton(tr("Pause"), strip);
    m_pause->setCheckable(true);
    m_pause->setToolTip(tr("Stop sampling; the chart keeps what it shows"));
    auto* save = StripButton(tr("Save CSV..."), strip);
    save->setToolTip(tr("Save the samples the chart holds as comma-separated values"));
    layout->addWidget(select);
    layout->addSpacing(8);
    layout->addWidget(hint, 1);
    layout->addWidget(m_pause);
    layout->addWidget(save);
    connect(select, &QPushButton::clicked, this, &CRealTimePlotDlg::OpenObjectsSelection);
    connect(m_pause, &QPushButton::toggled, this, &CRealTimePlotDlg::SetPaused);
    connect(save, &QPushButton::clicked, this, &CRealTimePlotDlg::AskAndSaveCsv);
    return strip;
}

void CRealTimePlotDlg::PlaceWindow() {
    const CAppIni& settings = m_mainWindow.Settings();
    QSize size(settings.plotDx, settings.plotDy);
    // The stored size is first enlarged to the minimum and then cut to the screen; for example, a
    // stored width of 3000 on a 1920-pixel screen becomes 1920.
    size = size.expandedTo(minimumSizeHint());
    const QScreen* display = screen();
    // Without a screen, the stored position is not applied and only the size is set.
    if (display != nullptr) {
        const QRect area = display->geometry();
        size = size.boundedTo(area.size());
        const WindowPosition placed =
            ClampWindowPosition({settings.plotSx, settings.plotSy}, size.width(), size.height(),
                                area.width(), area.height());
        move(placed.x, placed.y);
    }
    resize(size);
}

void CRealTimePlotDlg::PlaceUnlessStored(const QRect& mainWindowFrame) {
    const CAppIni& settings = m_mainWindow.Settings();
    const QScreen* display = m_mainWindow.screen();
    // Either stored coordinate means the user's position is kept. The window goes beside the main
    // window only when neither coordinate is stored and the main window has a screen.
    if (settings.Find("_plotSx") || settings.Find("_plotSy") || display == nullptr) {
        return;
    }
    // The available geometry leaves out the desktop's panels, unlike the full geometry that
    // PlaceWindow uses.
    const QRect area = display->availableGeometry();
    // Room for the window managers' frames as well.
    constexpr int kGap = 16;
    const WindowPosition placed = PlaceBesideOwner(
        {mainWindowFrame.x(), mainWindowFrame.y(), mainWindowFrame.width(),
         mainWindowFrame.height()},
        width(), height(), {area.x(), area.y(), area.width(), area.height()}, kGap);
    move(placed.x, placed.y);
}

void CRealTimePlotDlg::SetUpChart() {
    // The settings hold half the range, and the chart spans from minus it to plus it; for example,
    // 500 gives -500 to 500.
    m_halfRange = m_mainWindow.Settings().valueRange;
    m_chart->SetGridLines(kVerticalGridLines);
    m_chart->SetShift(1);
    m_chart->SetColours(QColor(255, 255, 255), QColor(127, 127, 127), QColor(0, 0, 0));
    m_chart->SetValueRange(-m_halfRange, m_halfRange);
    m_chart->SetVerticalTexts(QStringLiteral("Value"), QString(), QString());
    m_chart->SetHorizontalText(QStringLiteral("Time"));
    ApplyGraphSettings();
}

void CRealTimePlotDlg::ApplyGraphSettings() {
    const CAppIni& settings = m_mainWindow.Settings();
    for (int k = 0; k < CAppIni::kGraphCount; ++k) {
        const std::string name = PlotTraceName(settings.graphVariable[k], settings.graphChannel[k],
                                               settings.graphScale[k]);
        m_chart->SetTraceName(k, QString::fromStdString(name));
        m_chart->SetTraceColour(k, FromColorRef(static_cast<uint32_t>(settings.graphColor[k])));
    }
    m_chart->Rebuild(true);
}

GraphSelections CRealTimePlotDlg::Selections() const {
    const CAppIni& settings = m_mainWindow.Settings();
    GraphSelections graphs;
    for (int k = 0; k < CAppIni::kGraphCount; ++k) {
        graphs[k] = {settings.graphVariable[k], settings.graphChannel[k], settings.graphScale[k]};
    }
    return graphs;
}

void CRealTimePlotDlg::SampleTick() {
    // Ticks keep coming while the window is hidden or paused; they are dropped, so the chart keeps
    // what it shows.
    if (!isVisible() || m_paused) {
        return;
    }
    CKOVA_Interface* controller = m_mainWindow.CurrentController();
    if (controller == nullptr) {
        return;
    }
    // Selections are copied from the settings on every tick, so a change accepted in the objects
    // dialog takes effect at the next sample.
    m_chart->AddSample(SampleGraphs(*controller, Selections()));
}

void CRealTimePlotDlg::StepValueRange(bool forward) {
    // The new half range is kept both in the window and in the settings, so a window built later
    // starts with it.
    const int range = NextValueRange(m_halfRange, forward);
    m_halfRange = range;
    m_mainWindow.Settings().valueRange = range;
    m_chart->SetValueRange(-range, range);
}

void CRealTimePlotDlg::showEvent(QShowEvent* event) {
    m_everShown = true;
    QDialog::showEvent(event);
}

void CRealTimePlotDlg::wheelEvent(QWheelEvent* event) {
    // Rolling away from the user (a positive y delta) steps forward, and rolling towards the user
    // steps back. The event is accepted so that it does not travel on to the parent.
    StepValueRange(event->angleDelta().y() > 0);
    event->accept();
}

void CRealTimePlotDlg::OpenObjectsSelection() {
    CObjectsSelectionDlg dialog(m_mainWindow.Settings(), this);
    if (dialog.exec() == QDialog::Accepted) {
        ApplyGraphSettings();
    }
}

void CRealTimePlotDlg::SetPaused(bool paused) {
    m_paused = paused;
    // SetPaused is also the button's toggled slot. setChecked runs only when the state differs, so
    // a call coming from toggled does not emit again.
    if (m_pause->isChecked() != paused) {
        m_pause->setChecked(paused);
    }
    m_pause->setText(paused ? tr("Resume") : tr("Pause"));
}

bool CRealTimePlotDlg::SaveCsv(const QString& path) {
    ScopeTraceNames names;
    for (int k = 0; k < kScopeTraceCount; ++k) {
        names[k] = m_chart->TraceName(k).toStdString();
    }
    return WriteTraceCsv(path.toStdString(), m_chart->History(), names);
}

void CRealTimePlotDlg::AskAndSaveCsv() {
    QString path = QFileDialog::getSaveFileName(this, tr("Save CSV"), QStringLiteral("plot.csv"),
                                                tr("CSV file (*.csv);;All Files (*)"));
    if (path.isEmpty()) {
        return;
    }
    // A name typed without a suffix gets ".csv" added; for example, "run1" is saved as "run1.csv".
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".csv");
    }
    if (!SaveCsv(path)) {
        QMessageBox::critical(
            this, windowTitle(),
            QStringLiteral("Cannot save the file. Verify the path and file name are correct."));
    }
}

} // namespace kestrova::gui
