/*
 * Maps a lamp shade to a red or green lamp and draws a fixed 13-pixel lamp from a cached pixmap.
 * SetLamp drops the cache only when the lamp changes, but it always schedules a repaint and emits
 * redrawn. paintEvent rebuilds the picture when it is missing or was made for another device pixel
 * ratio. The accessible description follows the state as "no data", "off" or "on".
 */
#include "widgets/LampIndicator.h"

#include <QPainter>

namespace kestrova::gui {
namespace {

constexpr int kLampSize = 13;

QString StateName(Lamp lamp) {
    switch (lamp) {
    case Lamp::Grey:
        return QStringLiteral("no data");
    case Lamp::DarkRed:
    case Lamp::DarkGreen:
        return QStringLiteral("off");
    case Lamp::BrightRed:
    case Lamp::BrightGreen:
        return QStringLiteral("on");
    }
    // Reached only by a value outside the listed cases, which gets an empty description.
    return {};
}

} // namespace

Lamp RedLamp(LampShade shade) {
    switch (shade) {
    case LampShade::Off:
        return Lamp::DarkRed;
    case LampShade::On:
        return Lamp::BrightRed;
    case LampShade::NoData:
        // NoData, and any value outside the enum, both end up as the grey lamp.
        break;
    }
    return Lamp::Grey;
}

Lamp GreenLamp(LampShade shade) {
    switch (shade) {
    case LampShade::Off:
        return Lamp::DarkGreen;
    case LampShade::On:
        return Lamp::BrightGreen;
    case LampShade::NoData:
        break;
    }
    return Lamp::Grey;
}

CLampIndicator::CLampIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(kLampSize, kLampSize);
    setAccessibleDescription(StateName(m_lamp));
}

void CLampIndicator::SetLamp(Lamp lamp) {
    if (lamp != m_lamp) {
        // Clearing the pixmap makes the next paintEvent draw the new lamp's picture.
        m_picture = QPixmap();
        setAccessibleDescription(StateName(lamp));
    }
    m_lamp = lamp;
    update();
    emit redrawn();
}

QSize CLampIndicator::sizeHint() const {
    return {kLampSize, kLampSize};
}

void CLampIndicator::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // Drawn once per picture and scale, so a 200 % screen gets a lamp of its own resolution.
    if (m_picture.isNull() || m_picture.devicePixelRatio() != ratio) {
        m_picture = Artwork::LampPixmap(m_lamp, ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace kestrova::gui
