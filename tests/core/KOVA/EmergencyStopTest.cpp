/*
 * Checks that EmergencyStop writes a fixed sequence of five integer objects to a controller, in
 * order, and returns how many writes the controller accepted. Instead of a connection, it is given
 * a controller that records every SetVal and refuses the pairs it is told to refuse.
 */
#include "KOVA/EmergencyStop.h"

#include "KOVA/KOVA_Interface.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace kestrova {
namespace {

using Write = std::tuple<int, int, int32_t>; // index, sub-index, value

// Records integer writes; refuses the (index, sub-index) pairs it is told to.
class RecordingController final : public CKOVA_Interface {
public:
    RecordingController() : CKOVA_Interface("test", 1, 30) {}
    bool SetVal(int32_t& value, int index, int subIndex) override {
        writes.emplace_back(index, subIndex, value);
        // The write is recorded before the refusal is decided, so refused writes still appear in
        // writes.
        return !refused.contains({index, subIndex});
    }
    std::vector<Write> writes;
    std::set<std::pair<int, int>> refused;

protected:
    bool Transact(const ObjectMessage&, bool, WireValue&) override { return false; }
};

TEST(EmergencyStopTest, SendsTheWholeSequenceInOrder) {
    RecordingController controller;
    EXPECT_EQ(EmergencyStop(controller), 5);
    const std::vector<Write> expected = {
        {7, 0, 9}, {101, 1, 7}, {101, 2, 7}, {101, 1, 0}, {101, 2, 0}};
    // The sequence writes 9 to 7/0, then 7 to sub-indices 1 and 2 of 101, then 0 to both.
    EXPECT_EQ(controller.writes, expected);
}

TEST(EmergencyStopTest, KeepsGoingPastRefusedWrites) {
    RecordingController controller;
    controller.refused = {{7, 0}, {101, 2}};
    // Refusing 7/0 and 101/2 refuses three of the five writes, because 101/2 is written twice,
    // which leaves 2 accepted; all five are still attempted.
    EXPECT_EQ(EmergencyStop(controller), 2);
    EXPECT_EQ(controller.writes.size(), 5u);
}

} // namespace
} // namespace kestrova
