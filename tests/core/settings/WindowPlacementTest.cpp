/*
 * Runs worked cases through two placement helpers: ClampWindowPosition pulls a saved corner back
 * so a window stays on the screen, and PlaceBesideOwner puts a window next to its owner,
 * preferring right, then below, left and above, as the expected corners show. Each row's label is
 * streamed into its failed expectations.
 */
#include "settings/WindowPlacement.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct PlacementCase {
    const char* what;
    WindowPosition saved;
    WindowPosition placed;
};

class WindowPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// A 300 x 200 window on a 1024 x 768 screen.
TEST_P(WindowPlacementTest, KeepsTheWindowOnTheScreen) {
    const PlacementCase& c = GetParam();
    // With these sizes the rows expect corners from 0 up to 1024 - 300 - 1 = 723 across and 768 -
    // 200 - 1 = 567 down.
    const WindowPosition placed = ClampWindowPosition(c.saved, 300, 200, 1024, 768);
    EXPECT_EQ(placed.x, c.placed.x) << c.what;
    EXPECT_EQ(placed.y, c.placed.y) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, WindowPlacementTest,
    ::testing::Values(PlacementCase{"inside", {100, 50}, {100, 50}},
                      PlacementCase{"negative", {-20, -1}, {0, 0}},
                      PlacementCase{"beyond right and bottom", {5000, 3000}, {723, 567}},
                      PlacementCase{"right edge one pixel inside", {723, 567}, {723, 567}},
                      PlacementCase{"one pixel further", {724, 568}, {723, 567}}));

struct BesideCase {
    const char* what;
    WindowRect owner;
    WindowPosition placed;
};

class PlaceBesideOwnerTest : public ::testing::TestWithParam<BesideCase> {};

// An 800 x 400 plot window beside its owner on a 1920 x 1080 screen, 8 pixels apart.
TEST_P(PlaceBesideOwnerTest, GoesBesideTheOwnerAndStaysOnTheScreen) {
    const BesideCase& c = GetParam();
    const WindowRect screen{0, 0, 1920, 1080};
    const WindowPosition placed = PlaceBesideOwner(c.owner, 800, 400, screen, 8);
    EXPECT_EQ(placed.x, c.placed.x) << c.what;
    EXPECT_EQ(placed.y, c.placed.y) << c.what;
    EXPECT_GE(placed.x, 0) << c.what;
    EXPECT_GE(placed.y, 0) << c.what;
    EXPECT_LE(placed.x + 800, 1920) << c.what;
    EXPECT_LE(placed.y + 400, 1080) << c.what;
}

// Traces: right of the owner is 1000 + 8 = 1008; at y 800 the bottom would reach 1200, so y
// becomes 1080 - 400 = 680; left of x 1000 is 1000 - 8 - 800 = 192; above y 600 is 600 - 8 - 400 =
// 192.
INSTANTIATE_TEST_SUITE_P(
    Owners, PlaceBesideOwnerTest,
    ::testing::Values(
        BesideCase{"room on the right", {0, 0, 1000, 700}, {1008, 0}},
        BesideCase{"right, lifted onto the screen", {0, 800, 1000, 270}, {1008, 680}},
        BesideCase{"no room right: below", {1000, 0, 900, 600}, {1000, 608}},
        BesideCase{"no room right or below: left", {1000, 500, 900, 580}, {192, 500}},
        BesideCase{"only above", {500, 600, 1000, 480}, {500, 192}},
        // The owner fills the screen: the plot covers as little of it as it can (above: 800 x 300).
        BesideCase{"no room anywhere", {100, 100, 1700, 900}, {100, 0}}));

// A window larger than the screen starts at the screen's corner, 10, 20, not at 0, 0.
TEST(PlaceBesideOwner, AWindowLargerThanTheScreenStartsAtItsCorner) {
    const WindowPosition placed =
        PlaceBesideOwner({0, 0, 300, 200}, 2000, 1200, {10, 20, 1024, 768}, 8);
    EXPECT_EQ(placed.x, 10);
    EXPECT_EQ(placed.y, 20);
}

TEST(PlaceBesideOwner, ASecondScreenToTheRightIsItsOwnCoordinates) {
    // The owner on a screen that starts at x 1920.
    const WindowPosition placed =
        PlaceBesideOwner({1920, 0, 1000, 700}, 800, 400, {1920, 0, 1920, 1080}, 8);
    // Coordinates are desktop-wide: 1920 + 1000 plus the 8-pixel gap.
    EXPECT_EQ(placed.x, 1920 + 1008);
    EXPECT_EQ(placed.y, 0);
}

} // namespace
} // namespace kestrova
