// The real-time plot window: samples up to eight objects of the current controller about thirty
// times a second into a strip chart. A modeless top-level window owned by the main window: the
// main window runs modally, and only a window it owns still takes input meanwhile.
#pragma once

#include "monitor/PlotSampler.h"

#include <QDialog>

class QLabel;
class QRect;
class QPushButton;
class QTimer;

namespace kestrova::gui {

class CKestrovaDlg;
class COScopeCtrl;

class CRealTimePlotDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSamplePeriodMs = 33;

    explicit CRealTimePlotDlg(CKestrovaDlg& mainWindow);
    // Stores the window's place and size, if it was shown in this run.
    ~CRealTimePlotDlg() override;

    COScopeCtrl& Chart() { return *m_chart; }
    double HalfRange() const { return m_halfRange; }
    bool IsPaused() const { return m_paused; }

    // One timer tick: a sample column when the window is shown, not paused and a controller is
    // current.
    void SampleTick();
    // One wheel step on the range ladder.
    void StepValueRange(bool forward);
    // Trace names and pens from the graph settings, then the chart redrawn with a clear plot.
    void ApplyGraphSettings();
    void SetPaused(bool paused);
    // The chart's history as CSV; false (and nothing written) when the file cannot be made.
    bool SaveCsv(const QString& path);
    // The first time, with no place stored yet: beside or below the main window (given by its
    // frame), on the screen, rather than over it.
    void PlaceUnlessStored(const QRect& mainWindowFrame);

protected:
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* BuildCommandStrip();
    void PlaceWindow();
    void SetUpChart();
    void OpenObjectsSelection();
    void AskAndSaveCsv();
    GraphSelections Selections() const;

    CKestrovaDlg& m_mainWindow;
    COScopeCtrl* m_chart = nullptr;
    QPushButton* m_pause = nullptr;
    QTimer* m_timer = nullptr;
    double m_halfRange = 1000.0;
    bool m_paused = false;
    bool m_everShown = false;
};

} // namespace kestrova::gui
