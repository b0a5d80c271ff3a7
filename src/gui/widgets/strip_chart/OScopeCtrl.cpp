/*
 * Draws the strip chart through two images sized in device pixels: m_background holds the frame,
 * dotted grid, value labels, titles and legend, and m_plot holds the trace lines. Setters that
 * change the layout call Rebuild, which lays out again, redraws the background and replays the
 * stored samples onto a cleared plot. AddSample records a column in m_history, scrolls the plot
 * left by m_shift pixels and draws only that column's segments, or rebuilds instead when the
 * widget's size no longer matches the layout. paintEvent shows the plot ANDed onto the background.
 * A font or palette change throws both layers away so that they are made again.
 */
#include "widgets/strip_chart/OScopeCtrl.h"

#include "monitor/ColorRef.h"
#include "monitor/ScopeLabels.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrova::gui {
namespace {

// 0x00BBGGRR values of the traces' colours before the owner sets its own.
constexpr uint32_t kDefaultTraceColours[kScopeTraceCount] = {
    0x0000FF, 0xC0C0FF, 0x00FFFF, 0x00A0FF, 0x0060A0, 0x00FF00, 0x00A000, 0xFF0000,
};

// The space between the widest value label and the plot's left edge when Relayout widens the
// margin.
constexpr int kLabelGap = 4;
// The padding on each side of the turned vertical title, which is why titleRoom counts it twice.
constexpr int kTitleGap = 4;
constexpr int kLegendLineWidth = 3;
// The name starts 12 pixels right of the start of its stroke, and the stroke is 8 pixels long, so
// 4 pixels separate them.
constexpr int kLegendNameOffset = 12;
// The space kept clear left of the horizontal title; the legend's last row must end before it (see
// LegendRight).
constexpr int kHorizontalTitleGap = 8;
// Extra legend rows never squeeze the plot below this height.
constexpr int kLowestPlot = 60;

} // namespace

COScopeCtrl::COScopeCtrl(QWidget* parent) : QWidget(parent) {
    // paintEvent covers the whole widget with the composed image, so Qt does not need to erase it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    for (int i = 0; i < kScopeTraceCount; ++i) {
        ScopeTrace& trace = m_traces[i];
        // The default names are "Legend 0", "Legend 1", and so on.
        trace.name = QStringLiteral("Legend %1").arg(i);
        trace.colour = FromColorRef(kDefaultTraceColours[i]);
        trace.pen = QPen(trace.colour, 1, Qt::SolidLine);
    }
}

int COScopeCtrl::FontHeight() const {
    // The height never drops below 10: a font 8 pixels high still spaces labels and legend rows 10
    // pixels apart.
    return std::max(QFontMetrics(font()).height(), 10);
}

// Neither layer is redrawn here; the new colours appear only after the owner calls Rebuild.
void COScopeCtrl::SetColours(const QColor& background, const QColor& grid, const QColor& text) {
    m_backgroundColour = background;
    m_gridColour = grid;
    m_textColour = text;
}

void COScopeCtrl::SetTraceColour(int trace, const QColor& colour) {
    // at() throws std::out_of_range for a bad index. Lines drawn from now on use the new pen at
    // once, but the legend stroke keeps its old colour until a Rebuild.
    ScopeTrace& target = m_traces.at(trace);
    target.colour = colour;
    target.pen = QPen(colour, 1, Qt::SolidLine);
}

// Every trace gets the same range, so label code can read trace 0's; for example, -10 and 10 give
// a span of 20. Relayout computes scale again against the new geometry.
void COScopeCtrl::SetValueRange(double lower, double upper) {
    for (ScopeTrace& trace : m_traces) {
        trace.lower = lower;
        trace.upper = upper;
        trace.span = upper - lower;
        trace.scale = ScopeScale(m_geometry, trace.span);
    }
    Rebuild(true);
}

void COScopeCtrl::SetVerticalTexts(const QString& title, const QString& minimumText,
                                   const QString& maximumText) {
    m_verticalTitle = title;
    m_verticalMinimumText = minimumText;
    m_verticalMaximumText = maximumText;
    Rebuild(true);
}

// Rebuild ignores its argument, so false has the same effect as true.
void COScopeCtrl::SetHorizontalText(const QString& title) {
    m_horizontalTitle = title;
    Rebuild(false);
}

void COScopeCtrl::SetTraceName(int trace, const QString& name) {
    m_traces.at(trace).name = name;
    // A longer or shorter name can change the number of legend rows, and with them the plot
    // height.
    Rebuild(false);
}

// Builds the same label texts as DrawValueLabels and measures each one in the widget's font. The
// converted strings stay in named locals until ScopeValueLabels has run.
int COScopeCtrl::WidestValueLabel() const {
    const QFontMetrics metrics(font());
    ScopeLabelTexts texts;
    texts.gridLines = m_gridLines;
    texts.decimals = m_decimals;
    texts.lower = m_traces[0].lower;
    texts.upper = m_traces[0].upper;
    const std::string minimum = m_verticalMinimumText.toStdString();
    const std::string maximum = m_verticalMaximumText.toStdString();
    texts.minimumText = minimum;
    texts.maximumText = maximum;
    int widest = 0;
    for (const ScopeValueLabel& label : ScopeValueLabels(m_geometry, texts, FontHeight())) {
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(label.text)));
    }
    return widest;
}

QSize COScopeCtrl::LayerPixels() const {
    const qreal ratio = devicePixelRatioF();
    // For example, a 300 by 200 widget at ratio 1.5 gives 450 by 300 pixels; each side is at least
    // 1.
    return QSize(std::max(1, qRound(width() * ratio)), std::max(1, qRound(height() * ratio)));
}

bool COScopeCtrl::LayersMatchSize() const {
    // Layers that were nulled by changeEvent, or that were made for another device pixel ratio,
    // count as mismatched.
    return !m_background.isNull() && !m_plot.isNull() && m_background.size() == LayerPixels() &&
           m_background.devicePixelRatio() == devicePixelRatioF();
}

bool COScopeCtrl::LayoutMatchesSize() const {
    // The geometry holds the logical size that the layout was computed for.
    return m_geometry.clientWidth == width() && m_geometry.clientHeight == height() &&
           LayersMatchSize();
}

void COScopeCtrl::Relayout() {
    // This first pass exists only so that WidestValueLabel can place the labels for the current
    // height.
    m_geometry = ComputeScopeGeometry(width(), height(), FontHeight());
    // The usual 60 pixels hold the labels and the turned title only for short numbers; wider
    // labels push the plot right instead of running into the title.
    const int titleRoom = QFontMetrics(font()).height() + 2 * kTitleGap;
    const int leftMargin =
        std::max(kScopePlotLeftMargin, titleRoom + WidestValueLabel() + kLabelGap);
    m_geometry = ComputeScopeGeometry(width(), height(), FontHeight(), leftMargin);
    // Every trace keeps its name: the legend takes the rows it needs, as long as a plot remains.
    const int mostRows = std::max(kLegendClassicRows,
                                  (height() - kScopeTopMargin - 10 - kLowestPlot) / FontHeight());
    m_legendRows =
        std::min(LegendRowsNeeded(m_geometry, LegendNameWidths(), LegendRight()), mostRows);
    // The geometry is computed a third time only when the legend rows differ from the classic
    // count.
    if (m_legendRows != kLegendClassicRows) {
        m_geometry =
            ComputeScopeGeometry(width(), height(), FontHeight(), leftMargin, m_legendRows);
    }
    // Scale depends on the final plot height, so it is set only after the last geometry pass.
    for (ScopeTrace& trace : m_traces) {
        trace.scale = ScopeScale(m_geometry, trace.span);
    }
    if (!LayersMatchSize()) {
        // The layers are remade only when the size or pixel ratio changed; otherwise they are kept
        // and redrawn in place.
        MakeLayers();
    }
}

void COScopeCtrl::MakeLayers() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = LayerPixels();
    m_background = QImage(pixels, QImage::Format_RGB32);
    m_background.setDevicePixelRatio(ratio);
    // Text on the layer must come out the size the widget's font metrics measured.
    constexpr double kInchesPerMeter = 1.0 / 0.0254;
    // Dots per meter are dots per inch times 39.37; for example, 96 dpi gives 3780.
    m_background.setDotsPerMeterX(qRound(logicalDpiX() * kInchesPerMeter));
    m_background.setDotsPerMeterY(qRound(logicalDpiY() * kInchesPerMeter));
    m_background.fill(m_backgroundColour);
    m_plot = QImage(pixels, QImage::Format_RGB32);
    m_plot.setDevicePixelRatio(ratio);
    m_plot.fill(m_backgroundColour);
}

void COScopeCtrl::Rebuild(bool clearPlot) {
    // The plot is always replayed whole, so the flag changes nothing.
    Q_UNUSED(clearPlot);
    // A change of range or texts can change the labels' width and so the plot area.
    Relayout();
    // The layout comes first because the background is drawn from the new geometry.
    DrawBackground();
    if (m_shift > 0) {
        // Asks the history to hold clientWidth / m_shift + 10 columns, enough to refill the plot;
        // for example, 400 pixels at shift 2 gives 210. A shift of 0 skips this, which avoids
        // dividing by zero.
        m_history.RaiseLimit(static_cast<size_t>(m_geometry.clientWidth / m_shift + 10));
    }
    ReplayHistory();
    update();
}

void COScopeCtrl::DrawBackground() {
    m_background.fill(m_backgroundColour);
    QPainter painter(&m_background);
    const ScopeGeometry& g = m_geometry;
    painter.setPen(QPen(m_gridColour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(g.plotLeft, g.plotTop, g.PlotWidth(), g.PlotHeight());
    for (int i = 1; i <= m_gridLines; ++i) {
        const int y = GridLineY(g, i, m_gridLines);
        // Each grid line is dotted, with one pixel every 4 pixels across the plot.
        for (int x = g.plotLeft; x < g.plotRight; x += 4) {
            painter.drawPoint(x, y);
        }
    }
    painter.setFont(font());
    painter.setPen(m_textColour);
    DrawValueLabels(painter);
    // The horizontal title sits in the bottom-right corner, 2 pixels in from both edges;
    // LegendRight keeps the legend clear of its width.
    painter.drawText(QRect(0, 0, width() - 2, height() - 2), Qt::AlignRight | Qt::AlignBottom,
                     m_horizontalTitle);
    DrawVerticalTitle(painter, WidestValueLabel());
    DrawLegend(painter);
}

void COScopeCtrl::DrawValueLabels(QPainter& painter) {
    ScopeLabelTexts texts;
    texts.gridLines = m_gridLines;
    texts.decimals = m_decimals;
    texts.lower = m_traces[0].lower;
    texts.upper = m_traces[0].upper;
    const std::string minimum = m_verticalMinimumText.toStdString();
    const std::string maximum = m_verticalMaximumText.toStdString();
    texts.minimumText = minimum;
    texts.maximumText = maximum;
    const int height = FontHeight();
    for (const ScopeValueLabel& label : ScopeValueLabels(m_geometry, texts, height)) {
        // The box runs from x 0 to label.x and is centred on label.y, so right-aligned text ends
        // at label.x; for example, height 15 and y 100 put the box top at 93.
        const QRect box(0, label.y - height / 2, label.x, height);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromStdString(label.text));
    }
}

void COScopeCtrl::DrawVerticalTitle(QPainter& painter, int labelsWidth) {
    // Centred in the strip left of the value labels, reading upwards.
    const int strip = std::max(m_geometry.plotLeft - kLabelGap - labelsWidth, 0);
    const int centreY = (m_geometry.plotTop + m_geometry.plotBottom) / 2;
    painter.save();
    painter.translate(strip / 2.0, centreY);
    painter.rotate(-90);
    const int length = m_geometry.PlotHeight();
    const int lineHeight = QFontMetrics(font()).height();
    // After the turn, the box is PlotHeight long and centred on the origin, so the title is
    // centred on the plot's middle.
    painter.drawText(QRect(-length / 2, -lineHeight / 2, length, lineHeight), Qt::AlignCenter,
                     m_verticalTitle);
    painter.restore();
}

std::array<int, kScopeTraceCount> COScopeCtrl::LegendNameWidths() const {
    const QFontMetrics metrics(font());
    std::array<int, kScopeTraceCount> widths{};
    for (int i = 0; i < kScopeTraceCount; ++i) {
        widths[i] = metrics.horizontalAdvance(m_traces[i].name);
    }
    return widths;
}

int COScopeCtrl::LegendRight() const {
    const QFontMetrics metrics(font());
    return width() - 2 - metrics.horizontalAdvance(m_horizontalTitle) - kHorizontalTitleGap;
}

std::vector<LegendEntry> COScopeCtrl::LegendEntries() const {
    return LayoutLegend(m_geometry, LegendNameWidths(), QFontMetrics(font()).height(),
                        LegendRight(), m_legendRows);
}

void COScopeCtrl::DrawLegend(QPainter& painter) {
    const QFontMetrics metrics(font());
    const std::array<int, kScopeTraceCount> widths = LegendNameWidths();
    const int height = metrics.height();
    for (const LegendEntry& entry : LegendEntries()) {
        const ScopeTrace& trace = m_traces[entry.trace];
        const int middle = entry.y + height / 2;
        painter.setPen(QPen(trace.colour, kLegendLineWidth, Qt::SolidLine, Qt::FlatCap));
        // The stroke is 8 pixels long and rises 4 pixels from lower left to upper right across the
        // row's middle.
        painter.drawLine(entry.x, middle + 2, entry.x + 8, middle - 2);
        painter.setPen(m_textColour);
        // Eliding at exactly the measured advance would cut a name that fits.
        const QString shown = entry.nameWidth >= widths[entry.trace]
                                  ? trace.name
                                  : metrics.elidedText(trace.name, Qt::ElideRight, entry.nameWidth);
        // Putting the baseline at entry.y plus the ascent puts the top of the text at entry.y.
        painter.drawText(QPoint(entry.x + kLegendNameOffset, entry.y + metrics.ascent()), shown);
    }
}

void COScopeCtrl::PreparePlotPainter(QPainter& painter) {
    // Only the inside of the frame: a line beyond the range leaves no mark outside the plot area.
    const ScopeGeometry& g = m_geometry;
    painter.setClipRect(QRect(g.plotLeft + 1, g.plotTop + 1, g.PlotWidth(), g.PlotHeight()));
    // Lines stay hard-edged pixels in the trace colour, with no blended edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void COScopeCtrl::ReplayHistory() {
    for (ScopeTrace& trace : m_traces) {
        // Each trace's draw state is emptied so that the first replayed column starts fresh,
        // instead of continuing from the last point drawn before the rebuild.
        trace.draw = TraceDrawState{};
    }
    m_plot.fill(m_backgroundColour);
    const size_t n = m_history.Size();
    const size_t first = m_history.ReplayStart(m_geometry.PlotWidth(), m_shift);
    QPainter painter(&m_plot);
    PreparePlotPainter(painter);
    // Each column goes straight to where scrolling would have moved it.
    for (size_t i = first; i < n; ++i) {
        // The newest column is 0 columns back; for example, with n 10, column 7 is drawn 2 columns
        // back.
        DrawColumn(painter, m_history.Column(i), static_cast<int>(n - 1 - i));
    }
}

void COScopeCtrl::ScrollPlot() {
    // Works on raw device pixels: the logical geometry is scaled by the ratio, each row is moved
    // left by one step, and the strip left uncovered on the right is filled with the background
    // colour. For example, ratio 2 and shift 1 give a step of 2, and plotLeft 67 gives left 136.
    // The RGB32 format stores one QRgb per pixel, so each scan line can be read as a QRgb array.
    const ScopeGeometry& g = m_geometry;
    const qreal ratio = m_plot.devicePixelRatio();
    const int step = qRound(m_shift * ratio);
    const int left = qRound((g.plotLeft + 1) * ratio);
    const int right = std::min(qRound((g.plotRight + 1) * ratio), m_plot.width());
    const int top = std::max(qRound(g.plotTop * ratio), 0);
    const int bottom = std::min(qRound((g.plotBottom + 1) * ratio), m_plot.height());
    const int moved = right - left - step;
    const QRgb fill = m_backgroundColour.rgb();
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(m_plot.scanLine(y));
        if (moved > 0) {
            std::memmove(row + left, row + left + step, static_cast<size_t>(moved) * sizeof(QRgb));
        }
        // When the step reaches the plot's width, moved is not positive and the whole span is
        // filled; the std::max keeps the fill from starting left of the plot.
        std::fill(row + std::max(left, right - step), row + right, fill);
    }
}

void COScopeCtrl::DrawColumn(QPainter& painter, const ScopeColumn& values, int columnsBack) {
    for (int k = 0; k < kScopeTraceCount; ++k) {
        ScopeTrace& trace = m_traces[k];
        // columnsBack 0 places the segment at the plot's right edge.
        const auto segment = NextTraceSegment(trace.draw, values[k], trace.lower, trace.scale,
                                              m_geometry, m_shift, columnsBack);
        if (segment) {
            painter.setPen(trace.pen);
            painter.drawLine(segment->x0, segment->y0, segment->x1, segment->y1);
        }
    }
}

void COScopeCtrl::AddSample(const ScopeColumn& values, bool redraw, bool keep) {
    // A column drawn with keep false is lost at the next Rebuild, since only the history is
    // replayed. Recording happens before the drawing check, so samples are still stored while
    // drawing is off.
    if (keep) {
        m_history.Append(values);
    }
    if (!m_drawingEnabled) {
        return;
    }
    if (!LayoutMatchesSize()) {
        // The first sample after a size change the window has not reported yet.
        Rebuild(true);
        return;
    }
    // A shift of 0 draws each column in place without scrolling.
    if (m_shift > 0) {
        ScrollPlot();
    }
    {
        // The inner block ends the painter before the window is asked to repaint.
        QPainter painter(&m_plot);
        PreparePlotPainter(painter);
        DrawColumn(painter, values, 0);
    }
    if (redraw) {
        update();
    }
}

QImage COScopeCtrl::ComposedImage() const {
    // A null background, which can exist only before the first layout, gives a null picture.
    QImage picture = m_background;
    if (picture.isNull()) {
        return picture;
    }
    QPainter painter(&picture);
    // Bits are ANDed: with the default white background, a plot pixel still at the background
    // colour leaves the background pixel as it was.
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    painter.drawImage(QPoint(0, 0), m_plot);
    return picture;
}

void COScopeCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // An empty size does not trigger a rebuild.
    if (event->size().isEmpty()) {
        return; // minimised: keep the picture
    }
    Rebuild(true);
}

void COScopeCtrl::SetDrawingEnabled(bool enabled) {
    // Only the change from off to on rebuilds, which shows the samples recorded while drawing was
    // off.
    const bool resumed = enabled && !m_drawingEnabled;
    m_drawingEnabled = enabled;
    if (resumed) {
        Rebuild(false);
    }
}

void COScopeCtrl::paintEvent(QPaintEvent* event) {
    // Covers size or pixel ratio changes that have not come through resizeEvent, such as a move to
    // a screen with another ratio.
    if (!LayoutMatchesSize()) {
        Rebuild(true);
    }
    Q_UNUSED(event);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), ComposedImage());
}

void COScopeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void COScopeCtrl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        // Null layers fail LayersMatchSize, so Relayout makes new ones with the new colours and
        // the new font's DPI.
        m_background = QImage();
        m_plot = QImage();
        Rebuild(false);
    }
}

} // namespace kestrova::gui
