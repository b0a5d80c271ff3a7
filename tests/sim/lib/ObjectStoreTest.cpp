/*
 * Checks the object store built for model 102: whether each index and sub-index can be read or
 * written, how sub-index ranges follow the dictionary and the model's channel counts, and how
 * stored values are converted into each object's own type.
 */
#include "ObjectStore.h"

#include <gtest/gtest.h>

namespace kestrova::sim {
namespace {

// One row: an index and sub-index with the results expected from CheckRead and from CheckWrite.
struct AccessCase {
    const char* what;
    int index;
    int subIndex;
    AccessCheck read;
    AccessCheck write;
};

class ObjectStoreTest : public ::testing::Test {
protected:
    ObjectStore m_store{*FindModel(102)}; // 2 motors, 4 DI, 2 DO, 2 AI, 2 PI
};

TEST_F(ObjectStoreTest, AccessAndSubIndexRangesFollowDictionaryAndModel) {
    using enum AccessCheck;
    const AccessCase cases[] = {
        {"unknown index", 6, 0, UnknownObject, UnknownObject},
        {"read-only identity", 1, 0, Allowed, NotWritable},
        {"write-only system command", 7, 0, NotReadable, Allowed},
        {"write-only motor command", 101, 1, NotReadable, Allowed},
        {"controller object on sub 1", 11, 1, SubIndexOutOfRange, SubIndexOutOfRange},
        {"motor object on sub 0", 112, 0, SubIndexOutOfRange, SubIndexOutOfRange},
        {"second motor", 112, 2, Allowed, Allowed},
        {"third motor of a 2-motor model", 112, 3, SubIndexOutOfRange, SubIndexOutOfRange},
        {"last digital input", 201, 4, Allowed, NotWritable},
        {"digital input beyond the count", 201, 5, SubIndexOutOfRange, NotWritable},
        {"pulse input 2", 236, 2, Allowed, Allowed},
        {"pulse input 3", 236, 3, SubIndexOutOfRange, SubIndexOutOfRange},
        {"user value 32", 56, 32, Allowed, Allowed},
        {"user value 33", 56, 33, SubIndexOutOfRange, SubIndexOutOfRange},
        {"serial port 2", 13, 2, Allowed, Allowed},
        {"serial port 3", 13, 3, SubIndexOutOfRange, SubIndexOutOfRange},
        {"script variable without a script", 252, 1, SubIndexOutOfRange, NotWritable},
    };
    // Read and write are checked apart. The rows show that a read-only object reports NotWritable
    // even at a sub-index that is out of range, as for digital input 5 and for script variable 1.
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_store.CheckRead(c.index, c.subIndex), c.read);
        EXPECT_EQ(m_store.CheckWrite(c.index, c.subIndex), c.write);
    }
}

TEST_F(ObjectStoreTest, ScriptVariablesAnswerOnTheirNumbers) {
    // Script variables are numbered from 1 up to the count set here: with a count of 3, sub-index
    // 3 is allowed while 4 and 0 are out of range.
    m_store.SetScriptVariableCount(3);
    EXPECT_EQ(m_store.CheckRead(252, 3), AccessCheck::Allowed);
    EXPECT_EQ(m_store.CheckRead(252, 4), AccessCheck::SubIndexOutOfRange);
    EXPECT_EQ(m_store.CheckRead(252, 0), AccessCheck::SubIndexOutOfRange);
}

TEST_F(ObjectStoreTest, ValuesAreKeptInTheObjectsOwnType) {
    m_store.SetInt(16, 0, 300);     // 8-bit: saturates
    m_store.SetInt(163, 1, -40000); // 16-bit: saturates
    m_store.SetFloat(11, 0, -2.7f); // 32-bit integer from a float: truncates
    m_store.SetInt(112, 1, 7);      // float object from an integer
    EXPECT_EQ(m_store.GetInt(16, 0), 127);
    EXPECT_EQ(m_store.GetInt(163, 1), -32768);
    EXPECT_EQ(m_store.GetInt(11, 0), -2);
    // The integer 7 written to object 112 is kept as the float 7.0.
    EXPECT_TRUE(m_store.Get(112, 1).isFloat);
    EXPECT_FLOAT_EQ(m_store.GetFloat(112, 1), 7.0f);
    EXPECT_TRUE(m_store.Get(113, 2).isFloat) << "an unset float object still reads as a float";
}

} // namespace
} // namespace kestrova::sim
