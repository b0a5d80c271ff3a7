// The configuration trees' 16 x 16 icons, drawn by code so they stay crisp at any scale. Positions
// follow the trees' icon strip: 0 closed folder, 1 document with pencil, 2 ticked box,
// 3 controller board, 4 motor, 5 product box, 6 connector, 7 battery, 8 joystick, 9 wheel,
// 10 list with pencil, 11 digital input, 12 analog input, 13 pulse input, 14 digital output,
// 15 script scroll; 16 to 24 are blank.
#pragma once

#include <QIcon>

#include <vector>

namespace kestrova::gui {

inline constexpr int kConfigTreeIconCount = 25;

// The whole strip, by position.
std::vector<QIcon> ConfigTreeIconStrip();

} // namespace kestrova::gui
