// The program's own icon (a white "K" on a blue disc), drawn from one description so the window
// icon, the installed PNG icons and the scalable SVG icon are the same picture.
#pragma once

#include <string>

class QPainter;

namespace kestrova::gui {

// Paints the icon into the square (0, 0, size, size) of the painter.
void PaintAppIcon(QPainter& painter, double size);

// The same icon as an SVG document.
std::string AppIconSvg();

} // namespace kestrova::gui
