/*
 * Checks the objects command, which lists the object dictionary without a controller: one
 * tab-separated line per entry, in ObjectDictionary() order, holding index, long name, short name,
 * type word and access letters. Fields splits a line on tabs, and each test compares the columns
 * with the dictionary entries themselves.
 */
#include "CliRun.h"

#include "objects/ObjectDictionary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kestrova::cli {
namespace {

// getline gives no field for an empty line or after a trailing tab: "a\tb" and "a\tb\t" both give
// two fields.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) {
        fields.push_back(cell);
    }
    return fields;
}

// Completion and scripts cut these columns, so each line keeps exactly five.
TEST(DictionaryCommand, OneLinePerObjectWithFiveColumns) {
    const CliRun run = RunCommandLine({"objects"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    std::istringstream lines(run.out);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // Checked before indexing, so an extra line fails instead of reading past the dictionary.
        ASSERT_LT(count, ObjectDictionary().size());
        const ObjectEntry& entry = ObjectDictionary()[count];
        const std::vector<std::string> fields = Fields(line);
        ASSERT_EQ(fields.size(), 5u) << line;
        EXPECT_EQ(fields[0], std::to_string(entry.index)) << line;
        EXPECT_EQ(fields[1], entry.longName) << line;
        EXPECT_EQ(fields[2], entry.shortName) << line;
    }
    EXPECT_EQ(count, ObjectDictionary().size());
}

TEST(DictionaryCommand, TypeAndAccessAsWords) {
    const CliRun run = RunCommandLine({"objects"});
    const std::string expected[] = {
        "1\t_vendor_id\t_vid\tint32\tR\n",
        "112\t_velocity_command\t_vc\tfloat\tRW\n",
    };
    for (const std::string& line : expected) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    }
    for (const ObjectEntry& entry : ObjectDictionary()) {
        const std::string prefix = std::to_string(entry.index) + "\t" + entry.longName + "\t";
        const size_t at = run.out.find(prefix);
        ASSERT_NE(at, std::string::npos) << prefix;
        const std::vector<std::string> fields =
            Fields(run.out.substr(at, run.out.find('\n', at) - at));
        // Indexed by Type(), so 1 to 4 map to int8, int16, int32 and float. Access is RW when
        // readable and writable, W when only writable, and R otherwise.
        const char* types[] = {"", "int8", "int16", "int32", "float"};
        EXPECT_EQ(fields[3], types[entry.Type()]) << entry.longName;
        EXPECT_EQ(fields[4], entry.IsWritable() ? (entry.IsReadable() ? "RW" : "W") : "R")
            << entry.longName;
    }
}

// No controller is needed, and the link options do not get in the way.
TEST(DictionaryCommand, NeedsNoPortAndTakesNoArguments) {
    // The port named does not exist, so success shows the command never opens it.
    EXPECT_EQ(RunCommandLine({"--port", "/dev/kestrova-missing", "objects"}).status, kExitOk);
    const CliRun extra = RunCommandLine({"objects", "_vc"});
    EXPECT_EQ(extra.status, kExitUsage);
    EXPECT_EQ(extra.out, "");
    EXPECT_EQ(extra.err, "kestrova-cli: usage: objects\n");
}

} // namespace
} // namespace kestrova::cli
