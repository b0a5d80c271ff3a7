// A scrolling strip chart of up to eight traces, oscilloscope style. It draws on two off-screen
// layers: the background (frame, grid, labels, titles, legend) and the plot (the traces), so that
// a new sample costs one scroll and one short line per trace; the window shows the plot ANDed
// onto the background, so grid and labels show through wherever no line is drawn.
#pragma once

#include "monitor/ScopeGeometry.h"
#include "monitor/ScopeHistory.h"
#include "monitor/ScopeLabels.h"

#include <QColor>
#include <QImage>
#include <QPen>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class QPainter;

namespace kestrova::gui {

struct ScopeTrace {
    QColor colour;
    QPen pen;
    double lower = -10.0;
    double upper = 10.0;
    double span = 20.0;
    double scale = 0.0; // pixels per unit
    QString name;
    TraceDrawState draw;
};

class COScopeCtrl : public QWidget {
    Q_OBJECT
public:
    explicit COScopeCtrl(QWidget* parent = nullptr);

    void SetValueRange(double lower, double upper);
    void SetVerticalTexts(const QString& title, const QString& minimumText,
                          const QString& maximumText);
    void SetHorizontalText(const QString& title);
    void SetTraceName(int trace, const QString& name);

    // Settings the owner changes directly; it calls Rebuild afterwards.
    void SetGridLines(int lines) { m_gridLines = lines; }
    void SetShift(int pixelsPerSample) { m_shift = pixelsPerSample; }
    void SetDecimals(int decimals) { m_decimals = decimals; }
    void SetColours(const QColor& background, const QColor& grid, const QColor& text);
    // The colour of the legend and of a solid one-pixel pen.
    void SetTraceColour(int trace, const QColor& colour);
    // Samples keep being recorded while drawing is off; turning it on again shows them.
    void SetDrawingEnabled(bool enabled);

    // Redraws the background and replays the newest samples from the history. The plot is always
    // rebuilt whole from the history (everything ever drawn is kept there), so keeping the plot
    // cannot leave old lines beside the replayed ones; clearPlot is kept for callers' intent.
    void Rebuild(bool clearPlot);
    // One new sample column; keep records it in the history, redraw repaints the window.
    void AddSample(const ScopeColumn& values, bool redraw = true, bool keep = true);

    const ScopeHistory& History() const { return m_history; }
    const ScopeGeometry& Geometry() const { return m_geometry; }
    const ScopeTrace& Trace(int trace) const { return m_traces.at(trace); }
    QString TraceName(int trace) const { return m_traces.at(trace).name; }
    int Shift() const { return m_shift; }
    // Where the legend draws each named trace's sample line and name, as now laid out.
    std::vector<LegendEntry> LegendEntries() const;
    // The picture as the window shows it, at the layers' device pixel ratio.
    QImage ComposedImage() const;

signals:
    void doubleClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize LayerPixels() const;
    bool LayersMatchSize() const;
    bool LayoutMatchesSize() const;
    void Relayout();
    void MakeLayers();
    void DrawBackground();
    void DrawValueLabels(QPainter& painter);
    void DrawVerticalTitle(QPainter& painter, int labelsWidth);
    void DrawLegend(QPainter& painter);
    std::array<int, kScopeTraceCount> LegendNameWidths() const;
    // Where the last legend row ends, left of the horizontal title.
    int LegendRight() const;
    int WidestValueLabel() const;
    void ReplayHistory();
    void ScrollPlot();
    void DrawColumn(QPainter& painter, const ScopeColumn& values, int columnsBack);
    void PreparePlotPainter(QPainter& painter);
    int FontHeight() const;

    int m_gridLines = 5;
    int m_shift = 1;
    int m_decimals = 1;
    QString m_horizontalTitle = QStringLiteral("Samples");
    QString m_verticalTitle = QStringLiteral("Y units");
    QString m_verticalMinimumText;
    QString m_verticalMaximumText;
    QColor m_backgroundColour{255, 255, 255};
    QColor m_gridColour{127, 127, 127};
    QColor m_textColour{0, 0, 0};
    std::array<ScopeTrace, kScopeTraceCount> m_traces;
    ScopeHistory m_history;
    ScopeGeometry m_geometry;
    QImage m_background;
    QImage m_plot;
    bool m_drawingEnabled = true;
    int m_legendRows = kLegendClassicRows;
};

} // namespace kestrova::gui
