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

} // namespace
} // namespace kestrova
