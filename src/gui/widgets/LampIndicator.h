// One 13 x 13 indicator lamp, drawn at the screen's own resolution.
#pragma once

#include "app/Artwork.h"

#include "monitor/LampRule.h"

#include <QPixmap>
#include <QWidget>

namespace kestrova::gui {

// The red lamps of status and fault words, the green ones of I/O channels.
Lamp RedLamp(LampShade shade);
Lamp GreenLamp(LampShade shade);

class CLampIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CLampIndicator(QWidget* parent = nullptr);

    // Draws the lamp again, even when it already shows this picture: callers decide when a
    // redraw is due.
    void SetLamp(Lamp lamp);
    Lamp Current() const { return m_lamp; }

    QSize sizeHint() const override;

signals:
    void redrawn();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Lamp m_lamp = Lamp::Grey;
    QPixmap m_picture;
};

} // namespace kestrova::gui
