/*
 * Chooses where a window opens beside its owner, using only integer rectangles. PlaceBesideOwner
 * tries four candidate places in order of preference and keeps the first that LiesOn the screen.
 * Otherwise it moves each place onto the screen with KeepInside and picks the one whose Overlap
 * with the owner is smallest.
 */
#include "settings/WindowPlacement.h"

#include <algorithm>
#include <array>
#include <limits>

namespace kestrova {
namespace {

// Along one axis: the start that keeps `length` inside [low, low + room), or `low` when it is
// longer than the room.
int KeepInside(int start, int length, int low, int room) {
    // Example: start 900, length 300, low 0, room 1000 gives min(900, 700) = 700; with length 1200
    // it gives min(900, -200), which is raised to low 0.
    return std::max(low, std::min(start, low + room - length));
}

bool LiesOn(const WindowRect& screen, int x, int y, int width, int height) {
    return x >= screen.x && y >= screen.y && x + width <= screen.x + screen.width &&
           y + height <= screen.y + screen.height;
}

// The area the two rectangles share, 0 when they only touch or lie apart; the product is taken in
// long long.
long long Overlap(const WindowRect& owner, int x, int y, int width, int height) {
    const long long across = std::min(owner.x + owner.width, x + width) - std::max(owner.x, x);
    const long long down = std::min(owner.y + owner.height, y + height) - std::max(owner.y, y);
    return across > 0 && down > 0 ? across * down : 0;
}

} // namespace

WindowPosition PlaceBesideOwner(const WindowRect& owner, int width, int height,
                                const WindowRect& screen, int gap) {
    // The side places share this y and the stacked places this x, each already shifted onto the
    // screen.
    const int sideY = KeepInside(owner.y, height, screen.y, screen.height);
    const int stackedX = KeepInside(owner.x, width, screen.x, screen.width);
    // In the order they are preferred.
    const std::array<WindowPosition, 4> beside = {{
        {owner.x + owner.width + gap, sideY},
        {stackedX, owner.y + owner.height + gap},
        {owner.x - gap - width, sideY},
        {stackedX, owner.y - gap - height},
    }};
    for (const WindowPosition& place : beside) {
        if (LiesOn(screen, place.x, place.y, width, height)) {
            return place;
        }
    }
    WindowPosition best{screen.x, screen.y};
    long long leastCovered = std::numeric_limits<long long>::max();
    for (const WindowPosition& place : beside) {
        const WindowPosition onScreen{KeepInside(place.x, width, screen.x, screen.width),
                                      KeepInside(place.y, height, screen.y, screen.height)};
        const long long covered = Overlap(owner, onScreen.x, onScreen.y, width, height);
        // The strict comparison keeps the earlier, more preferred place when two cover the same
        // amount.
        if (covered < leastCovered) {
            leastCovered = covered;
            best = onScreen;
        }
    }
    return best;
}

} // namespace kestrova
