/*
 * Checks the model table against the listed product ids: no id is missing or extra, and an unknown
 * id gives null. For each id, the last digit must give the motor count and a tens digit of 1 must
 * mean brushless. For example, 211 has one brushless motor and 1202 has two motors that are not
 * brushless. Every channel count must lie from 1 to 8, the rated current must be positive and the
 * supply voltage must stay below the rated voltage.
 */
#include "ModelTable.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrova::sim {
namespace {

// The product ids of the model-name table: each must be a controller the simulator can be.
constexpr int32_t kModelNameIds[] = {101, 102, 111, 112, 201,  202,  211, 212,
                                     301, 302, 311, 312, 1102, 1202, 1301};

TEST(ModelTableTest, CoversExactlyTheModelNameTable) {
    std::set<int32_t> ids;
    for (const ModelSpec& model : ModelTable()) {
        ids.insert(model.productId);
    }
    EXPECT_EQ(ids, std::set<int32_t>(std::begin(kModelNameIds), std::end(kModelNameIds)));
    EXPECT_EQ(FindModel(999), nullptr);
}

TEST(ModelTableTest, MotorsAndMotorTypeFollowTheProductId) {
    for (int32_t id : kModelNameIds) {
        SCOPED_TRACE(id);
        const ModelSpec* model = FindModel(id);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->motors, id % 10);
        EXPECT_EQ(model->brushless, (id / 10) % 10 == 1);
    }
}

TEST(ModelTableTest, ChannelCountsFitTheMaskObjectsAndRatingsAreSane) {
    for (const ModelSpec& model : ModelTable()) {
        SCOPED_TRACE(model.productId);
        for (int count :
             {model.digitalInputs, model.digitalOutputs, model.analogInputs, model.pulseInputs}) {
            EXPECT_GE(count, 1);
            EXPECT_LE(count, 8);
        }
        EXPECT_GT(model.ratedCurrent, 0.0f);
        EXPECT_LT(model.supplyVoltage, model.ratedVoltage);
    }
}

} // namespace
} // namespace kestrova::sim
