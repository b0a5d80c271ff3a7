// Small helpers for the value boxes of the monitoring pages.
#pragma once

#include <QLineEdit>
#include <QString>

#include <string_view>

namespace kestrova::gui {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Rewriting an unchanged text would drop the user's selection in a read-only box every tick.
inline void ShowText(QLineEdit& box, const QString& text) {
    if (box.text() != text) {
        box.setText(text);
    }
}

} // namespace kestrova::gui
