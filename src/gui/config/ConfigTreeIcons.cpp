/*
 * Draws the configuration tree's icons in code: DrawIcon paints the picture of one position on a
 * 16-unit square, IconPixmap renders it on a transparent pixmap at a given device pixel ratio, and
 * ConfigTreeIconStrip collects kConfigTreeIconCount icons. Each icon holds pixmaps at ratios 1,
 * 1.5, 2 and 3, so Qt can choose the one matching the screen instead of scaling. The vector index
 * is the position DrawIcon switches on, so callers pick an icon by that number; a position without
 * a case comes out blank.
 */
#include "config/ConfigTreeIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QtMath>

namespace kestrova::gui {
namespace {

const QColor kInk(50, 60, 80);

// The body lies up and to the right of tip, with one corner one unit below it, and the ink
// triangle between tip and the body's first and last corners forms the point.
void Pencil(QPainter& p, QPointF tip) {
    // A short pencil pointing down-left, its tip at `tip`.
    QPolygonF body(
        {tip + QPointF(1, -1), tip + QPointF(6, -6), tip + QPointF(8, -4), tip + QPointF(3, 1)});
    p.setPen(QPen(QColor(120, 80, 20), 0.8));
    p.setBrush(QColor(245, 190, 60));
    p.drawPolygon(body);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({tip, tip + QPointF(1, -1), tip + QPointF(3, 1)}));
}

// The head is two 2.5-unit strokes meeting at x1, so the arrow ends exactly at x1; round caps and
// joins keep its corner smooth.
void ArrowRight(QPainter& p, qreal x0, qreal x1, qreal y, const QColor& color) {
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(x0, y), QPointF(x1, y));
    p.drawPolyline(
        QPolygonF({QPointF(x1 - 2.5, y - 2.5), QPointF(x1, y), QPointF(x1 - 2.5, y + 2.5)}));
}

// A signal above an arrow: into a bar on the right for inputs, out of it for outputs.
void SignalIcon(QPainter& p, const QPolygonF& wave, bool output) {
    const QColor signal(30, 110, 200);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 155, 165));
    // The bar stands at the left edge (x 1) for outputs and at the right edge (x 13) for inputs.
    p.drawRect(QRectF(output ? 1 : 13, 1, 2, 14));
    p.setPen(QPen(signal, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // An output's wave is drawn 4 units further right, clear of its bar, and the shift is undone
    // at once so the arrow below is not moved.
    p.translate(output ? 4 : 0, 0);
    p.drawPolyline(wave);
    p.translate(output ? -4 : 0, 0);
    if (output) {
        // An output's arrow starts at 5, right of its bar which ends at 3; an input's arrow ends
        // at 11, just short of the bar at 13.
        ArrowRight(p, 5, 14, 12.5, QColor(200, 90, 30));
    } else {
        ArrowRight(p, 1, 11, 12.5, QColor(40, 150, 60));
    }
}

void DrawIcon(QPainter& p, int position) {
    // Antialiasing with half-unit coordinates such as 1.5 puts 1-unit lines on pixel centres at
    // ratio 1, so they stay crisp.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1.0));
    switch (position) {
    // The outline runs along the tab and the back; the lighter front rectangle is then drawn over
    // its lower part.
    case 0: { // closed folder
        p.setBrush(QColor(235, 185, 60));
        QPainterPath folder;
        folder.moveTo(1.5, 3.5);
        folder.lineTo(6, 3.5);
        folder.lineTo(7.5, 5);
        folder.lineTo(14.5, 5);
        folder.lineTo(14.5, 13.5);
        folder.lineTo(1.5, 13.5);
        folder.closeSubpath();
        p.setPen(QPen(QColor(150, 105, 20), 1.0));
        p.drawPath(folder);
        p.setBrush(QColor(250, 210, 100));
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
        break;
    }
    case 1: // document with pencil
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 1.5, 9, 13));
        p.setPen(QPen(QColor(140, 150, 170), 1.0));
        for (qreal y : {4.5, 6.5, 8.5}) {
            p.drawLine(QPointF(4, y), QPointF(10, y));
        }
        Pencil(p, QPointF(7, 14));
        break;
    case 2: // ticked box, filled so that it does not pass for a check box of the tree
        p.setPen(QPen(QColor(40, 110, 60), 1.0));
        p.setBrush(QColor(70, 160, 90));
        p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 2, 2);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(5.5, 8), QPointF(7.2, 9.8), QPointF(10.5, 6)}));
        break;
    case 3: // controller board
        p.setBrush(QColor(40, 130, 70));
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.setBrush(QColor(40, 40, 45));
        p.drawRect(QRectF(4, 5.5, 4, 5));
        p.setBrush(QColor(200, 170, 60));
        // The pads are drawn without a pen, so an outline does not thicken such small dots.
        p.setPen(Qt::NoPen);
        for (qreal x : {10.0, 12.0}) {
            p.drawEllipse(QPointF(x, 6.5), 0.9, 0.9);
            p.drawEllipse(QPointF(x, 9.5), 0.9, 0.9);
        }
        p.setPen(QPen(QColor(200, 170, 60), 1.0));
        for (qreal x : {3.5, 6.5, 9.5, 12.5}) {
            p.drawLine(QPointF(x, 12.5), QPointF(x, 14.5));
        }
        break;
    case 4: // motor
        p.setBrush(QColor(170, 175, 185));
        p.drawRoundedRect(QRectF(1.5, 4.5, 10, 8), 2, 2);
        p.setBrush(QColor(120, 125, 135));
        p.drawRect(QRectF(11.5, 7.5, 3, 2));
        p.drawLine(QPointF(4, 6.5), QPointF(4, 10.5));
        p.drawLine(QPointF(7, 6.5), QPointF(7, 10.5));
        p.drawRect(QRectF(3.5, 12.5, 6, 2));
        break;
    case 5: { // product box with an information sign
        p.setBrush(QColor(205, 160, 100));
        p.drawPolygon(QPolygonF({QPointF(1.5, 5.5), QPointF(7, 3), QPointF(12.5, 5.5),
                                 QPointF(12.5, 13.5), QPointF(1.5, 13.5)}));
        p.drawLine(QPointF(1.5, 5.5), QPointF(12.5, 5.5));
        p.setBrush(QColor(40, 100, 200));
        p.setPen(QPen(Qt::white, 1.0));
        p.drawEllipse(QPointF(11, 10.5), 4.2, 4.2);
        p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(11, 8.3));
        p.drawLine(QPointF(11, 10), QPointF(11, 13));
        break;
    }
    case 6: // connector
        p.setBrush(QColor(160, 165, 175));
        p.drawPolygon(QPolygonF(
            {QPointF(1.5, 4.5), QPointF(14.5, 4.5), QPointF(12.5, 11.5), QPointF(3.5, 11.5)}));
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        for (qreal x : {4.5, 6.75, 9.0, 11.25}) {
            p.drawEllipse(QPointF(x, 6.8), 0.8, 0.8);
        }
        for (qreal x : {5.6, 7.9, 10.1}) {
            p.drawEllipse(QPointF(x, 9.2), 0.8, 0.8);
        }
        break;
    case 7: // battery with plug
        p.setBrush(QColor(90, 90, 100));
        p.drawRect(QRectF(1.5, 5.5, 9, 7));
        p.drawRect(QRectF(3.5, 4, 1.5, 1.5));
        p.drawRect(QRectF(7, 4, 1.5, 1.5));
        p.setBrush(QColor(90, 200, 90));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(3, 7, 6, 4));
        p.setPen(QPen(kInk, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(10.5, 9), QPointF(12.5, 9), QPointF(12.5, 5)}));
        p.setBrush(QColor(60, 60, 70));
        p.drawRect(QRectF(11, 2.5, 3, 2.5));
        break;
    case 8: // joystick
        p.setBrush(QColor(80, 85, 95));
        p.drawRoundedRect(QRectF(2.5, 11.5, 11, 3), 1, 1);
        p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 11.5), QPointF(9.5, 5.5));
        p.setPen(QPen(QColor(120, 20, 20), 1.0));
        p.setBrush(QColor(220, 40, 40));
        p.drawEllipse(QPointF(9.8, 4.2), 2.6, 2.6);
        break;
    case 9: { // wheel
        p.setBrush(QColor(60, 60, 65));
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.setBrush(QColor(190, 195, 205));
        p.drawEllipse(QPointF(8, 8), 3.8, 3.8);
        p.setPen(QPen(kInk, 1.0));
        for (int i = 0; i < 5; ++i) {
            // Five spokes 72 degrees apart, the first pointing up: for i 0 the angle is -π/2,
            // giving the end point (8, 4.4), as y grows downward.
            const qreal angle = i * 2 * M_PI / 5 - M_PI / 2;
            p.drawLine(QPointF(8, 8), QPointF(8 + 3.6 * qCos(angle), 8 + 3.6 * qSin(angle)));
        }
        break;
    }
    case 10: // list with pencil
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 110, 200));
        for (qreal y : {3.0, 6.5, 10.0}) {
            p.drawRect(QRectF(1.5, y, 2, 2));
        }
        p.setPen(QPen(kInk, 1.2));
        for (qreal y : {4.0, 7.5, 11.0}) {
            p.drawLine(QPointF(5, y), QPointF(11, y));
        }
        Pencil(p, QPointF(8, 15));
        break;
    case 11: // digital input
        SignalIcon(p, QPolygonF({QPointF(1, 8), QPointF(4, 8), QPointF(4, 3), QPointF(10, 3)}),
                   false);
        break;
    case 12: { // analog input
        QPolygonF sine;
        for (int i = 0; i <= 20; ++i) {
            // Twenty-one points 0.45 apart span x 1 to 10, and i·π/10 covers one full period, e.g.
            // i 5 gives the top at y 2.5 and i 15 the bottom at 8.5.
            const qreal x = 1 + i * 0.45;
            sine << QPointF(x, 5.5 - 3 * qSin(i * M_PI / 10));
        }
        SignalIcon(p, sine, false);
        break;
    }
    case 13: // pulse input
        // Two high pulses 2.5 units wide at y 3, between low stretches at y 8.
        SignalIcon(p,
                   QPolygonF({QPointF(1, 8), QPointF(3, 8), QPointF(3, 3), QPointF(5.5, 3),
                              QPointF(5.5, 8), QPointF(8, 8), QPointF(8, 3), QPointF(10.5, 3)}),
                   false);
        break;
    case 14: // digital output
        // The same step wave as the digital input; only the output flag differs, which moves the
        // bar left, shifts the wave and changes the arrow.
        SignalIcon(p, QPolygonF({QPointF(1, 8), QPointF(4, 8), QPointF(4, 3), QPointF(10, 3)}),
                   true);
        break;
    case 15: // script scroll
        p.setBrush(QColor(245, 230, 190));
        p.drawRect(QRectF(3.5, 2.5, 9, 11));
        // The two ellipses at opposite corners stand for the rolled ends of the scroll.
        p.drawEllipse(QRectF(1.5, 1.5, 4, 3));
        p.drawEllipse(QRectF(10.5, 11.5, 4, 3));
        p.setPen(QPen(QColor(120, 90, 40), 1.0));
        p.drawLine(QPointF(5.5, 6), QPointF(10.5, 6));
        p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
        p.drawLine(QPointF(5.5, 10), QPointF(9, 10));
        break;
    // A negative position or one past 15 leaves the pixmap as IconPixmap filled it, fully
    // transparent.
    default: // blank
        break;
    }
}

QPixmap IconPixmap(int position, qreal ratio) {
    // The pixmap is 16 device-independent units at every ratio, e.g. 24 by 24 pixels at 1.5, while
    // setDevicePixelRatio keeps the drawing coordinates in the 0 to 16 range.
    QPixmap pixmap(qRound(16 * ratio), qRound(16 * ratio));
    pixmap.setDevicePixelRatio(ratio);
    // The transparent fill lets the tree's background show around the drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    DrawIcon(painter, position);
    return pixmap;
}

} // namespace

std::vector<QIcon> ConfigTreeIconStrip() {
    std::vector<QIcon> strip;
    strip.reserve(kConfigTreeIconCount);
    for (int position = 0; position < kConfigTreeIconCount; ++position) {
        QIcon icon;
        // Four sizes per icon let Qt take the pixmap matching the screen's ratio instead of
        // scaling a single one.
        for (qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
            icon.addPixmap(IconPixmap(position, ratio));
        }
        strip.push_back(icon);
    }
    return strip;
}

} // namespace kestrova::gui
