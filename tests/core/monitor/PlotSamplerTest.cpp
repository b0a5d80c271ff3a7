/*
 * Tests SampleGraphs against a fake controller that answers GetVal calls from a map and logs every
 * read. The log records the object index, the subindex and whether the float overload was used.
 * One test checks which reads each graph selection makes, that the scale row is applied, and that
 * unused or out-of-table selections are left at kNoValue. The other checks that a failing read
 * blanks only its own trace.
 */
#include "monitor/PlotSampler.h"

#include "KOVA/KOVA_Interface.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kestrova {
namespace {

// Answers reads from a map and records which form each read used.
class AnsweringController : public CKOVA_Interface {
public:
    AnsweringController() : CKOVA_Interface("test", 1, 30) {}

    // The read is logged before the failure check, so failed reads appear in reads too.
    bool GetVal(int32_t& value, int index, int subIndex) override {
        reads.push_back({index, subIndex, false});
        if (failing.count({index, subIndex}) != 0) {
            return false;
        }
        // operator[] inserts 0.0 for a key that was never set, so an unset object reads as zero
        // rather than failing.
        value = static_cast<int32_t>(values[{index, subIndex}]);
        return true;
    }
    bool GetVal(float& value, int index, int subIndex) override {
        reads.push_back({index, subIndex, true});
        if (failing.count({index, subIndex}) != 0) {
            return false;
        }
        value = static_cast<float>(values[{index, subIndex}]);
        return true;
    }

    // One logged read; defaulted == lets the whole log be compared with a single EXPECT_EQ.
    struct Read {
        int index;
        int subIndex;
        bool asFloat;
        bool operator==(const Read&) const = default;
    };
    std::map<std::pair<int, int>, double> values;
    std::set<std::pair<int, int>> failing;
    std::vector<Read> reads;

protected:
    // Transact always fails, so values can come only from the two GetVal overrides.
    bool Transact(const ObjectMessage&, bool, WireValue&) override { return false; }
};

TEST(SampleGraphs, ReadsEachGraphInItsFormAndAppliesTheScale) {
    AnsweringController controller;
    controller.values[{124, 2}] = 1500.5; // Velocity 2, float
    controller.values[{125, 1}] = -42;    // Position 1, integer
    controller.values[{8, 0}] = 24.25;    // Battery Voltage
    GraphSelections graphs;
    graphs[0] = {12, 2, 9};
    // Scale row 12 multiplies by ten, so the integer -42 becomes -420.
    graphs[1] = {13, 1, 12}; // x10
    // Scale row 6 divides by ten: 24.25 / 10 = 2.425.
    graphs[2] = {1, 0, 6};   // /10
    graphs[3] = {0, 1, 9};   // "---": not read
    graphs[4] = {99, 1, 9};  // outside the table: not read
    const ScopeColumn column = SampleGraphs(controller, graphs);
    EXPECT_DOUBLE_EQ(column[0], 1500.5);
    EXPECT_DOUBLE_EQ(column[1], -420.0);
    EXPECT_DOUBLE_EQ(column[2], 2.425);
    for (int k = 3; k < kScopeTraceCount; ++k) {
        EXPECT_EQ(column[k], kNoValue) << k;
    }
    // Only three reads happen, in graph order; graphs 3 and 4 are never read.
    const std::vector<AnsweringController::Read> expected = {
        {124, 2, true}, {125, 1, false}, {8, 0, true}};
    EXPECT_EQ(controller.reads, expected);
}

TEST(SampleGraphs, AFailedReadLeavesAGapInItsOwnTraceOnly) {
    AnsweringController controller;
    controller.values[{201, 3}] = 1;
    // Object row 12 with channel 1 reads index 124, subindex 1, which is made to fail here.
    controller.failing.insert({124, 1});
    GraphSelections graphs;
    graphs[0] = {12, 1, 9};
    graphs[1] = {17, 3, 9};
    const ScopeColumn column = SampleGraphs(controller, graphs);
    EXPECT_EQ(column[0], kNoValue);
    EXPECT_EQ(column[1], 1.0);
}

} // namespace
} // namespace kestrova
