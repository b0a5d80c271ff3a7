/*
 * Checks the object dictionary table and its two lookups, FindObjectByName and FindObjectByIndex.
 * The table tests pin its size, order and field ranges. The name tests show that the short and
 * long names of a row both resolve to its index, by exact and case-sensitive match only. The
 * access cases tie representative indexes to their type, read and write rights, sub-index kind and
 * protocol type code.
 */
#include "objects/ObjectDictionary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrova {
namespace {

struct NameCase {
    const char* name;
    bool found;
    int32_t index;
};

class FindObjectByNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FindObjectByNameTest, FindsExactNamesOnly) {
    const NameCase& c = GetParam();
    const ObjectLookup result = FindObjectByName(c.name);
    EXPECT_EQ(result.found, c.found) << c.name;
    EXPECT_EQ(result.index, c.index) << c.name;
}

// A miss reports found as false with index 0. "_ve" is a prefix of "_vendor_id", and "_pi" is a
// prefix of "_pie" and "_pin", yet only exact names match. "_pi" and "_pc_ki" are the short and
// long names of one row, 192.
INSTANTIATE_TEST_SUITE_P(
    Names, FindObjectByNameTest,
    ::testing::Values(NameCase{"_vid", true, 1}, NameCase{"_vendor_id", true, 1},
                      NameCase{"_VID", false, 0}, NameCase{"_Vendor_Id", false, 0},
                      NameCase{"vid", false, 0}, NameCase{"_vid ", false, 0},
                      NameCase{"", false, 0}, NameCase{"_pi", true, 192},
                      NameCase{"_pie", true, 76}, NameCase{"_pin", true, 236},
                      NameCase{"_pc_ki", true, 192}, NameCase{"_s", true, 102},
                      NameCase{"_sv", true, 252}, NameCase{"_script_variable", true, 252},
                      NameCase{"_ve", false, 0}));

// One set holds both names of every row, so no short name may repeat a long name either. previous
// starts at 0, so the first row must be above 0, and the strictly-greater check also rules out
// duplicate indexes.
TEST(ObjectDictionaryTest, HasEveryRowOnceInAscendingOrder) {
    const auto table = ObjectDictionary();
    ASSERT_EQ(table.size(), 113u);
    std::set<std::string> names;
    int32_t previous = 0;
    for (const ObjectEntry& entry : table) {
        EXPECT_GT(entry.index, previous);
        previous = entry.index;
        EXPECT_EQ(entry.shortName[0], '_');
        EXPECT_EQ(entry.longName[0], '_');
        EXPECT_TRUE(names.insert(entry.shortName).second) << entry.shortName;
        EXPECT_TRUE(names.insert(entry.longName).second) << entry.longName;
        EXPECT_GE(entry.Type(), 1);
        EXPECT_LE(entry.Type(), 4);
        EXPECT_GE(entry.Access(), 1);
        EXPECT_LE(entry.Access(), 3);
        EXPECT_EQ(entry.flags >> 16, 0u);
    }
    EXPECT_EQ(table.front().index, 1);
    EXPECT_EQ(table.back().index, 252);
}

TEST(ObjectDictionaryTest, EveryNameOfEveryRowFindsItsIndex) {
    for (const ObjectEntry& entry : ObjectDictionary()) {
        EXPECT_EQ(FindObjectByName(entry.shortName).index, entry.index) << entry.shortName;
        EXPECT_EQ(FindObjectByName(entry.longName).index, entry.index) << entry.longName;
        // Appending an underscore must miss, so a lookup that accepted a longer name beginning
        // with a known one fails here.
        EXPECT_FALSE(FindObjectByName(std::string(entry.longName) + "_").found);
    }
}

struct AccessCase {
    int32_t index;
    uint8_t type;
    bool readable;
    bool writable;
    SubIndexKind kind;
};

TEST(ObjectDictionaryTest, TypeAccessAndSubIndexOfRepresentativeObjects) {
    const AccessCase cases[] = {
        {1, kTypeInt32, true, false, SubIndexKind::Controller},
        {7, kTypeInt16, false, true, SubIndexKind::Controller},
        {12, kTypeInt32, true, true, SubIndexKind::Controller},
        {13, kTypeInt32, true, true, SubIndexKind::SerialPort},
        {16, kTypeInt8, true, true, SubIndexKind::Controller},
        {57, kTypeInt32, true, true, SubIndexKind::Numbered32},
        {63, kTypeInt32, true, false, SubIndexKind::Controller},
        {68, kTypeInt32, true, true, SubIndexKind::Controller},
        {101, kTypeInt16, false, true, SubIndexKind::Motor},
        {111, kTypeInt32, true, true, SubIndexKind::Motor},
        {114, kTypeFloat, true, true, SubIndexKind::Motor},
        {121, kTypeFloat, true, false, SubIndexKind::Motor},
        {124, kTypeFloat, true, false, SubIndexKind::Motor},
        {125, kTypeInt32, true, true, SubIndexKind::Motor},
        {126, kTypeInt32, true, true, SubIndexKind::Motor},
        {201, kTypeInt8, true, false, SubIndexKind::DigitalInput},
        {212, kTypeInt16, true, true, SubIndexKind::DigitalOutput},
        {222, kTypeFloat, true, false, SubIndexKind::AnalogInput},
        {232, kTypeFloat, true, false, SubIndexKind::PulseInput},
        {250, kTypeInt32, false, true, SubIndexKind::Controller},
        {252, kTypeFloat, true, false, SubIndexKind::ScriptVariable},
    };
    for (const AccessCase& c : cases) {
        const ObjectEntry* entry = FindObjectByIndex(c.index);
        ASSERT_NE(entry, nullptr) << c.index;
        EXPECT_EQ(entry->Type(), c.type) << c.index;
        EXPECT_EQ(entry->IsReadable(), c.readable) << c.index;
        EXPECT_EQ(entry->IsWritable(), c.writable) << c.index;
        EXPECT_EQ(entry->subIndexKind, c.kind) << c.index;
        // The protocol code is derived from the type as (type - 1) * 4, so type 1 gives 0 and type
        // 4 gives 12.
        EXPECT_EQ(entry->ProtocolTypeCode(), (c.type - 1) * 4) << c.index;
    }
}

TEST(ObjectDictionaryTest, FlagsPackAccessAboveType) {
    const ObjectEntry* entry = FindObjectByIndex(12);
    ASSERT_NE(entry, nullptr);
    // Index 12 is an Int32 that is both readable and writable, so this exact value fixes how
    // access and type share the one flags word. Both names are pinned as well.
    EXPECT_EQ(entry->flags, 0x303u);
    EXPECT_STREQ(entry->shortName, "_cb");
    EXPECT_STREQ(entry->longName, "_can_br");
}

TEST(ObjectDictionaryTest, UnknownIndexesHaveNoEntry) {
    // 6 and 10 are gaps inside the range, and 0 and 253 lie just outside it. 65537 has the same
    // low 16 bits as index 1, which exists, so a lookup that narrowed the index would wrongly find
    // a row.
    for (int32_t index : {0, 6, 10, 253, -1, 65536 + 1}) {
        EXPECT_EQ(FindObjectByIndex(index), nullptr) << index;
    }
}

} // namespace
} // namespace kestrova
