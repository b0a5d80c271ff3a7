// Colours as the settings file stores them: 0x00BBGGRR.
#pragma once

#include <QColor>

#include <cstdint>

namespace kestrova::gui {

inline QColor FromColorRef(uint32_t value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

inline int ToColorRef(const QColor& colour) {
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

} // namespace kestrova::gui
