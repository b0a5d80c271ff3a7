// Keeps a saved window position on the screen. Pure, so it is tested without a display.
#pragma once

namespace kestrova {

struct WindowPosition {
    int x;
    int y;
};

// A negative coordinate becomes 0; one beyond the far edge puts the window's right or lower edge
// one pixel inside the screen.
inline WindowPosition ClampWindowPosition(WindowPosition saved, int width, int height,
                                          int screenWidth, int screenHeight) {
    auto clamp = [](int value, int highest) {
        if (value < 0) {
            return 0;
        }
        return value > highest ? highest : value;
    };
    return {clamp(saved.x, screenWidth - width - 1), clamp(saved.y, screenHeight - height - 1)};
}

} // namespace kestrova
