/*
 * Draws the program's icon from one set of constants in two forms. PaintAppIcon paints it with a
 * QPainter at any size, and AppIconSvg writes the same disc and white strokes as SVG text. Both
 * read kDisc, kLetterWidth and kLetter, so a change there shows in both.
 */
#include "app/AppIcon.h"

#include <QPainter>

#include <cstdio>

namespace kestrova::gui {
namespace {

// Drawn on a 32 x 32 canvas.
constexpr double kCanvas = 32;

struct Rgb {
    int r, g, b;
};

struct Disc {
    double x, y, diameter, outlineWidth;
    Rgb fill, outline;
};

struct Stroke {
    double x1, y1, x2, y2;
};

constexpr Disc kDisc{2, 2, 28, 1.5, {60, 110, 190}, {30, 50, 90}};
constexpr double kLetterWidth = 3.0;
// Each stroke is a line from (x1, y1) to (x2, y2) in canvas units, drawn with round caps.
constexpr Stroke kLetter[] = {{11, 8, 11, 24}, {11, 16, 21, 8}, {13, 15, 21, 24}};

QColor ToColor(Rgb rgb) {
    return QColor(rgb.r, rgb.g, rgb.b);
}

std::string Hex(Rgb rgb) {
    char text[8];
    // Two hex digits per channel, so components from 0 to 255 fill the eight bytes together with
    // the terminator; {255, 0, 16} gives "#ff0010".
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.r, rgb.g, rgb.b);
    return text;
}

std::string Number(double value) {
    char text[32];
    // %g drops trailing zeros, so 16 prints as "16" and 1.5 as "1.5".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

void PaintAppIcon(QPainter& painter, double size) {
    // save and restore around the changes leave the caller's pen, brush, hints and transform as
    // they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by size / 32 lets every later coordinate stay in canvas units; a size of 64 doubles
    // them.
    painter.scale(size / kCanvas, size / kCanvas);
    painter.setPen(QPen(ToColor(kDisc.outline), kDisc.outlineWidth));
    painter.setBrush(ToColor(kDisc.fill));
    painter.drawEllipse(QRectF(kDisc.x, kDisc.y, kDisc.diameter, kDisc.diameter));
    painter.setPen(QPen(Qt::white, kLetterWidth, Qt::SolidLine, Qt::RoundCap));
    for (const Stroke& stroke : kLetter) {
        painter.drawLine(QPointF(stroke.x1, stroke.y1), QPointF(stroke.x2, stroke.y2));
    }
    painter.restore();
}

std::string AppIconSvg() {
    const double radius = kDisc.diameter / 2;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      Number(kCanvas) + "\" height=\"" + Number(kCanvas) + "\" viewBox=\"0 0 " +
                      Number(kCanvas) + " " + Number(kCanvas) + "\">\n";
    // SVG circles take a centre and a radius, so the disc's corner (2, 2) and diameter 28 become
    // cx = cy = 16 and r = 14.
    svg += "  <circle cx=\"" + Number(kDisc.x + radius) + "\" cy=\"" + Number(kDisc.y + radius) +
           "\" r=\"" + Number(radius) + "\" fill=\"" + Hex(kDisc.fill) + "\" stroke=\"" +
           Hex(kDisc.outline) + "\" stroke-width=\"" + Number(kDisc.outlineWidth) + "\"/>\n";
    svg += "  <g stroke=\"#ffffff\" stroke-width=\"" + Number(kLetterWidth) +
           "\" stroke-linecap=\"round\" fill=\"none\">\n";
    for (const Stroke& stroke : kLetter) {
        svg += "    <line x1=\"" + Number(stroke.x1) + "\" y1=\"" + Number(stroke.y1) + "\" x2=\"" +
               Number(stroke.x2) + "\" y2=\"" + Number(stroke.y2) + "\"/>\n";
    }
    svg += "  </g>\n</svg>\n";
    return svg;
}

} // namespace kestrova::gui
