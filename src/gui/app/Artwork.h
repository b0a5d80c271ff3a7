// The program's pictures, drawn by our own code so they stay crisp at any scale.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace kestrova::gui {

// The five indicator lamps, 13 x 13 logical pixels.
enum class Lamp { Grey, DarkRed, BrightRed, DarkGreen, BrightGreen };

// The Controller List page's state icons, 16 x 16.
enum class StateIcon { NoAnswer, Idle, PowerOn, Moving, Warning, Fault };

// Tab icons, in tab order.
enum class TabIcon { Controller, Motor, Monitor, Settings, Script };

class Artwork {
public:
    static QPixmap LampPixmap(Lamp lamp, qreal devicePixelRatio = 1.0);
    static QIcon LampIcon(Lamp lamp);
    static QIcon StateIconImage(StateIcon icon);
    static QIcon TabIconImage(TabIcon icon);
    // The red octagon lettered "Emergency STOP", at the given logical size.
    static QPixmap StopSign(int size, qreal devicePixelRatio = 1.0);
    // The stop sign drawn for every common scale, so it stays sharp on any screen.
    static QIcon StopSignIcon(int size);
    static QIcon WindowIcon();
};

} // namespace kestrova::gui
