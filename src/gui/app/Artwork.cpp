/*
 * Draws every small picture of the program with QPainter at run time: indicator lamps, list state
 * icons, tab icons, the emergency stop sign and the window icon. Each picture is painted in
 * logical pixels onto a transparent pixmap made by Canvas, whose device pixel ratio scales only
 * the backing store, so one drawing routine serves every screen. Each Artwork function that
 * returns a QIcon hands a per-ratio painting lambda to IconAtScales, which adds one pixmap for
 * each of the ratios 1, 1.5, 2 and 3. Lamps and state icons share DrawDisc for their shaded
 * circle.
 */
#include "app/Artwork.h"

#include "app/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <functional>

namespace kestrova::gui {
namespace {

// The backing size is rounded, so 13 logical pixels at ratio 1.5 become 19.5 and then 20 device
// pixels. The ratio lets painters keep using logical coordinates, and the transparent fill is
// needed because a new QPixmap's contents are undefined.
QPixmap Canvas(int size, qreal ratio) {
    QPixmap pixmap(qRound(size * ratio), qRound(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Grey, and any value outside the listed ones, leaves the switch and gets the neutral grey.
QColor LampColor(Lamp lamp) {
    switch (lamp) {
    case Lamp::DarkRed:
        return QColor(110, 20, 20);
    case Lamp::BrightRed:
        return QColor(240, 40, 30);
    case Lamp::DarkGreen:
        return QColor(20, 90, 30);
    case Lamp::BrightGreen:
        return QColor(40, 220, 60);
    case Lamp::Grey:
        break;
    }
    return QColor(160, 160, 160);
}

void DrawDisc(QPainter& painter, const QRectF& box, const QColor& color) {
    // The gradient's focus sits a fifth of the box up and left of the centre and reaches 0.75 of
    // the width, so the disc is lightest at its upper left. For a 13-wide box the light spot is
    // 2.6 pixels off centre on each axis and the gradient spans 9.75 pixels.
    QRadialGradient shade(box.center() - QPointF(box.width() / 5, box.height() / 5),
                          box.width() * 0.75);
    shade.setColorAt(0.0, color.lighter(150));
    shade.setColorAt(1.0, color);
    // The outline is a darker shade of the fill. Pen and brush stay set on the painter, and later
    // drawing in the same case relies on replacing them.
    painter.setPen(QPen(color.darker(170), 1.0));
    painter.setBrush(shade);
    painter.drawEllipse(box);
}

QPolygonF Octagon(const QRectF& box) {
    QPolygonF shape;
    const QPointF centre = box.center();
    // Dividing by cos(pi/8) puts the vertices far enough out that the flat sides, not the corners,
    // touch the box. For a 62-wide box the radius is 31 / 0.924, about 33.6. Only the width is
    // used, so the box is taken as square.
    const qreal radius = box.width() / 2 / qCos(M_PI / 8);
    for (int i = 0; i < 8; ++i) {
        // Vertices at odd multiples of pi/8 give flat edges on the top, bottom and both sides.
        const qreal angle = M_PI / 8 + i * M_PI / 4;
        shape << centre + QPointF(radius * qCos(angle), radius * qSin(angle));
    }
    return shape;
}

QPixmap StatePixmap(StateIcon icon, qreal ratio) {
    QPixmap pixmap = Canvas(16, ratio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Starting at 1.5 centres the 1-pixel outline on a row of whole pixels, and the 13-pixel disc
    // leaves a margin inside the 16-pixel square.
    const QRectF box(1.5, 1.5, 13, 13);
    switch (icon) {
    case StateIcon::NoAnswer:
        DrawDisc(painter, box, QColor(150, 150, 150));
        break;
    case StateIcon::Idle: {
        DrawDisc(painter, box, QColor(150, 150, 150));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 190, 60));
        // Qt angles are in sixteenths of a degree, counted counter-clockwise from three o'clock.
        // Starting at 90 and spanning 180 fills the left half. The half-pixel inset keeps the
        // green inside the grey outline.
        painter.drawPie(box.adjusted(0.5, 0.5, -0.5, -0.5), 90 * 16, 180 * 16);
        break;
    }
    case StateIcon::PowerOn:
        DrawDisc(painter, box, QColor(40, 190, 60));
        break;
    case StateIcon::Moving: {
        DrawDisc(painter, box, QColor(40, 190, 60));
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // The arcs run from 30 to 150 and from 210 to 330 degrees, so they cover the top and
        // bottom and leave 60-degree gaps at the left and right.
        painter.drawArc(box.adjusted(3, 3, -3, -3), 30 * 16, 120 * 16);
        painter.drawArc(box.adjusted(3, 3, -3, -3), 210 * 16, 120 * 16);
        break;
    }
    case StateIcon::Warning: {
        DrawDisc(painter, box, QColor(235, 190, 20));
        painter.setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(8, 4.5), QPointF(8, 9.5));
        painter.drawPoint(QPointF(8, 12));
        break;
    }
    case StateIcon::Fault: {
        DrawDisc(painter, box, QColor(215, 30, 30));
        painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    }
    }
    return pixmap;
}

// Draws in a 16 x 16 logical square. Coordinates ending in .5 put 1-pixel strokes on whole pixels.
// The ink pen is set once here, and a case that changes the pen sets it back before drawing more
// outlines.
void DrawTabIcon(QPainter& painter, TabIcon icon) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(50, 70, 110);
    painter.setPen(QPen(ink, 1.0));
    switch (icon) {
    case TabIcon::Controller: {
        // A controller box: terminal block on top, two status LEDs on its front.
        painter.setBrush(QColor(200, 200, 205));
        painter.drawRect(QRectF(3.5, 1.5, 9, 3));
        painter.setBrush(QColor(90, 95, 105));
        for (qreal x : {5.5, 8.0, 10.5}) {
            painter.drawEllipse(QPointF(x, 3.0), 0.8, 0.8);
        }
        QLinearGradient body(0, 4.5, 0, 14.5);
        body.setColorAt(0.0, QColor(110, 150, 215));
        body.setColorAt(1.0, QColor(50, 85, 150));
        painter.setBrush(body);
        painter.drawRoundedRect(QRectF(1.5, 4.5, 13, 10), 1.5, 1.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(90, 235, 100));
        painter.drawEllipse(QRectF(3.5, 10, 2.5, 2.5));
        painter.setBrush(QColor(250, 190, 50));
        painter.drawEllipse(QRectF(7, 10, 2.5, 2.5));
        break;
    }
    case TabIcon::Motor: {
        // A motor from the side: finned body, darker end bell, shaft and feet.
        painter.setBrush(QColor(120, 125, 135));
        painter.drawRect(QRectF(3.5, 12.5, 7, 2));
        QLinearGradient body(0, 3.5, 0, 12.5);
        body.setColorAt(0.0, QColor(215, 220, 228));
        body.setColorAt(0.5, QColor(160, 168, 180));
        body.setColorAt(1.0, QColor(105, 112, 125));
        painter.setBrush(body);
        painter.drawRoundedRect(QRectF(2.5, 3.5, 9, 9), 1.5, 1.5);
        painter.setBrush(QColor(80, 90, 110));
        painter.drawRoundedRect(QRectF(0.5, 4.5, 2.5, 7), 1, 1);
        painter.drawRect(QRectF(11.5, 7, 4, 2));
        painter.setPen(QPen(QColor(95, 102, 115), 0.8));
        for (qreal x : {5.0, 7.0, 9.0}) {
            painter.drawLine(QPointF(x, 4.5), QPointF(x, 11.5));
        }
        break;
    }
    case TabIcon::Monitor:
        painter.setBrush(QColor(30, 40, 50));
        painter.drawRect(QRectF(1.5, 2.5, 13, 9));
        painter.setPen(QPen(QColor(80, 230, 90), 1.2));
        painter.drawPolyline(
            QPolygonF({QPointF(3, 9), QPointF(6, 5), QPointF(9, 8), QPointF(13, 4)}));
        painter.setPen(QPen(ink, 1.0));
        painter.drawLine(QPointF(8, 11.5), QPointF(8, 14.5));
        painter.drawLine(QPointF(5, 14.5), QPointF(11, 14.5));
        break;
    case TabIcon::Settings: {
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(2.5, 1.5, 9, 12));
        painter.drawLine(QPointF(4, 4.5), QPointF(10, 4.5));
        painter.drawLine(QPointF(4, 6.5), QPointF(8, 6.5));
        painter.setBrush(QColor(150, 155, 165));
        const QPointF centre(11, 11);
        QPolygonF gear;
        // Sixteen points every pi/8 alternate between radius 4.2 and 3.0, giving eight teeth. The
        // outer radius around centre (11, 11) reaches 15.2, still inside the 16-pixel square.
        for (int i = 0; i < 16; ++i) {
            const qreal radius = (i % 2 == 0) ? 4.2 : 3.0;
            const qreal angle = i * M_PI / 8;
            gear << centre + QPointF(radius * qCos(angle), radius * qSin(angle));
        }
        painter.drawPolygon(gear);
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, 1.2, 1.2);
        break;
    }
    case TabIcon::Script:
        painter.setBrush(QColor(245, 230, 190));
        painter.drawRect(QRectF(3.5, 2.5, 9, 11));
        painter.drawEllipse(QRectF(1.5, 1.5, 4, 3));
        painter.drawEllipse(QRectF(10.5, 11.5, 4, 3));
        painter.setPen(QPen(QColor(120, 90, 40), 1.0));
        painter.drawLine(QPointF(5.5, 6), QPointF(10.5, 6));
        painter.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
        painter.drawLine(QPointF(5.5, 10), QPointF(9, 10));
        break;
    }
}

// Each call to draw returns a pixmap at that ratio. The QIcon keeps all four and chooses by the
// pixel size it is asked for.
QIcon IconAtScales(const std::function<QPixmap(qreal)>& draw) {
    QIcon icon;
    for (qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        icon.addPixmap(draw(ratio));
    }
    return icon;
}

} // namespace

QPixmap Artwork::LampPixmap(Lamp lamp, qreal devicePixelRatio) {
    QPixmap pixmap = Canvas(13, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 12-pixel disc inset by half a pixel keeps the 1-pixel outline inside the 13-pixel canvas.
    DrawDisc(painter, QRectF(0.5, 0.5, 12, 12), LampColor(lamp));
    return pixmap;
}

QIcon Artwork::LampIcon(Lamp lamp) {
    return IconAtScales([lamp](qreal ratio) { return LampPixmap(lamp, ratio); });
}

QIcon Artwork::StateIconImage(StateIcon icon) {
    return IconAtScales([icon](qreal ratio) { return StatePixmap(icon, ratio); });
}

QIcon Artwork::TabIconImage(TabIcon icon) {
    return IconAtScales([icon](qreal ratio) {
        // DrawTabIcon sets antialiasing itself, so this lambda does not.
        QPixmap pixmap = Canvas(16, ratio);
        QPainter painter(&pixmap);
        DrawTabIcon(painter, icon);
        return pixmap;
    });
}

QPixmap Artwork::StopSign(int size, qreal devicePixelRatio) {
    QPixmap pixmap = Canvas(size, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel inset on each side keeps the wide white rim inside the canvas.
    const QRectF box(1, 1, size - 2, size - 2);
    // The rim scales with the sign: at size 64 it is 64 / 24, about 2.7 pixels. The division is in
    // floating point.
    painter.setPen(QPen(Qt::white, size / 24.0));
    painter.setBrush(QColor(200, 20, 20));
    painter.drawPolygon(Octagon(box));
    // Text is drawn with the pen's colour, so the pen becomes plain white for the lettering.
    painter.setPen(Qt::white);
    QFont font;
    font.setBold(true);
    // Integer division with a floor: size 64 gives 9-pixel "Emergency" type and 16-pixel "STOP"
    // type, and small signs never go below 6 and 8 pixels.
    font.setPixelSize(qMax(6, size / 7));
    painter.setFont(font);
    // "Emergency" sits at the bottom of the band from 0.18 to 0.5 of the size below the box top,
    // and "STOP" hangs from 0.48 of the size. At size 64 the bands are y 12.5 to 31 and 31.7 to
    // 63, so the two words nearly meet at the middle.
    painter.drawText(box.adjusted(0, size * 0.18, 0, -size * 0.5),
                     Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Emergency"));
    font.setPixelSize(qMax(8, size / 4));
    painter.setFont(font);
    painter.drawText(box.adjusted(0, size * 0.48, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("STOP"));
    return pixmap;
}

QIcon Artwork::StopSignIcon(int size) {
    return IconAtScales([size](qreal ratio) { return StopSign(size, ratio); });
}

QIcon Artwork::WindowIcon() {
    return IconAtScales([](qreal ratio) {
        QPixmap pixmap = Canvas(32, ratio);
        QPainter painter(&pixmap);
        // The window icon is 32 logical pixels at every ratio, filled by the shared app icon
        // painter.
        PaintAppIcon(painter, 32);
        return pixmap;
    });
}

} // namespace kestrova::gui
