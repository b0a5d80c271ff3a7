// The calibration dialog's plot: how the calibration turns the input's range into an output
// between -1 and +1, before and after the linearity shaping. Drawn off-screen on every tick and
// copied on paint.
#pragma once

#include "config/CalibrationMath.h"

#include <QImage>
#include <QWidget>

namespace kestrova::gui {

class CCalibrationPlot : public QWidget {
    Q_OBJECT
public:
    // The drawing area; the plot's scales are fixed, so it does not grow with the dialog.
    static constexpr int kWidth = 370;
    static constexpr int kHeight = 350;

    explicit CCalibrationPlot(QWidget* parent = nullptr);

    // Redraws the off-screen picture. Before the first paint there is none, and nothing is drawn.
    void Draw(const CalibrationValues& values);
    bool HasPicture() const { return !m_picture.isNull(); }
    const QImage& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

} // namespace kestrova::gui
