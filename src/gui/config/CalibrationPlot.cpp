/*
 * Paints the calibration plot into an off-screen QImage: Draw rebuilds the whole picture from the
 * values, layer by layer, and asks for a repaint, while paintEvent only copies the picture onto
 * the widget. The picture is made on the first paint at the screen's pixel ratio, so Draw does
 * nothing until the widget has been painted once. CalibrationPlotScale's Px and Py turn plot
 * coordinates into pixels; the working area spans 0 to 1 across and -1 to +1 up.
 */
#include "config/CalibrationPlot.h"

#include <QPainter>

namespace kestrova::gui {
namespace {

const QColor kWorkingArea(230, 250, 230);
const QColor kDeadband(190, 220, 190);
const QColor kGrid(196, 196, 196);
const QColor kNormalizedCurve(0, 0, 255);
const QColor kShapedCurve(255, 0, 0);

void FillRect(QPainter& painter, QPoint from, QPoint to, const QColor& color) {
    painter.setPen(color);
    painter.setBrush(color);
    // normalized() accepts the two corners in any order, so callers may pass either diagonal.
    painter.drawRect(QRect(from, to).normalized());
}

// Centred on x, its baseline at y.
void Label(QPainter& painter, int x, int y, const QString& text) {
    const int width = painter.fontMetrics().horizontalAdvance(text);
    // The baseline stays at y; only x moves by half the text width, e.g. 20 pixels of text centred
    // on x 100 starts at 90.
    painter.drawText(x - width / 2, y, text);
}

void DrawDeadband(QPainter& painter, const CalibrationPlotScale& s, const CalibrationValues& v) {
    const std::optional<DeadbandMarker> band = DeadbandOnPlot(v);
    if (!band) {
        return;
    }
    // A marker with isLine set is drawn as a single vertical line at from; otherwise a strip is
    // filled from from to to.
    if (band->isLine) {
        painter.setPen(kDeadband);
        painter.drawLine(s.Px(band->from), s.Py(-1), s.Px(band->from), s.Py(1));
    } else {
        FillRect(painter, {s.Px(band->from), s.Py(-1)}, {s.Px(band->to), s.Py(1)}, kDeadband);
    }
}

void DrawGrid(QPainter& painter, const CalibrationPlotScale& s) {
    painter.setPen(QPen(kGrid, 1));
    // Six vertical lines at 0, 0.2 … 1 and eleven horizontal ones at -1, -0.8 … +1 split the
    // working area into squares of 0.2.
    for (int i = 0; i <= 5; ++i) {
        const double x = i * 0.2;
        painter.drawLine(s.Px(x), s.Py(-1), s.Px(x), s.Py(1));
    }
    for (int i = 0; i <= 10; ++i) {
        const double y = -1.0 + i * 0.2;
        painter.drawLine(s.Px(0), s.Py(y), s.Px(1), s.Py(y));
    }
}

void DrawLabels(QPainter& painter, const CalibrationPlotScale& s, const CalibrationValues& v) {
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    Label(painter, s.Px(1) + 15, s.Py(0) - 2, QStringLiteral("In"));
    Label(painter, s.Px(0) - 15, s.Py(1) - 5, QStringLiteral("Out"));
    Label(painter, s.Px(0) - 10, s.Py(1) + 10, QStringLiteral("+1"));
    Label(painter, s.Px(0) - 10, s.Py(0) - 2, QStringLiteral("0"));
    Label(painter, s.Px(0) - 10, s.Py(-1) - 2, QStringLiteral("-1"));
    Label(painter, s.Px(0), s.Py(0) + 15, QString::number(v.inputMin));
    Label(painter, s.Px(1), s.Py(0) + 15, QString::number(v.inputMax));
}

void DrawAxes(QPainter& painter, const CalibrationPlotScale& s) {
    painter.setPen(Qt::black);
    // The axes reach past the working area, -2 to 2 across and -1.5 to 1.5 up, and come after the
    // grid so they lie on top of it.
    painter.drawLine(s.Px(-2), s.Py(0), s.Px(2), s.Py(0));
    painter.drawLine(s.Px(0), s.Py(-1.5), s.Px(0), s.Py(1.5));
}

void DrawCurves(QPainter& painter, const CalibrationPlotScale& s, const CalibrationValues& v) {
    const std::vector<CalibrationCurvePoint> points = CalibrationCurve(v);
    QPolygon normalized;
    QPolygon shaped;
    for (const CalibrationCurvePoint& point : points) {
        normalized << QPoint(s.Px(point.t), s.Py(point.normalized));
        shaped << QPoint(s.Px(point.t), s.Py(point.shaped));
    }
    // The curves come last, so they lie above the grid, labels and axes.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kNormalizedCurve, 1));
    painter.drawPolyline(normalized);
    painter.setPen(QPen(kShapedCurve, 1));
    painter.drawPolyline(shaped);
}

} // namespace

CCalibrationPlot::CCalibrationPlot(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    // paintEvent covers every pixel with the picture, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CCalibrationPlot::Draw(const CalibrationValues& values) {
    if (m_picture.isNull()) {
        return;
    }
    const CalibrationPlotScale scale{height()};
    QPainter painter(&m_picture);
    painter.setFont(font());
    // The whole picture is cleared before every redraw, so nothing from an earlier tick remains.
    FillRect(painter, {0, 0}, {width() - 1, height() - 1}, Qt::white);
    FillRect(painter, {scale.Px(0), scale.Py(-1)}, {scale.Px(1), scale.Py(1)}, kWorkingArea);
    DrawDeadband(painter, scale, values);
    DrawGrid(painter, scale);
    DrawLabels(painter, scale, values);
    DrawAxes(painter, scale);
    DrawCurves(painter, scale, values);
    // update() only schedules paintEvent, which copies the new picture.
    update();
}

void CCalibrationPlot::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) {
        // Made at the device pixel ratio, e.g. 740 by 700 pixels for the 370 by 350 widget at
        // ratio 2, so the plot stays sharp on dense screens.
        const qreal ratio = devicePixelRatioF();
        m_picture = QImage(size() * ratio, QImage::Format_RGB32);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::white);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
}

} // namespace kestrova::gui
