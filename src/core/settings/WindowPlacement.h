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

struct WindowRect {
    int x;
    int y;
    int width;
    int height;
};

// Where a window of this size goes when it has no stored place yet: beside its owner on the
// right, else below it, else on its left, else above it, the first that lies wholly on the
// screen, `gap` pixels from the owner. When none does, the place on the screen that covers least
// of the owner. Always on the screen as far as the window's size allows.
WindowPosition PlaceBesideOwner(const WindowRect& owner, int width, int height,
                                const WindowRect& screen, int gap);

} // namespace kestrova
