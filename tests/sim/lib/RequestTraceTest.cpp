/*
 * Checks how one traced request and its answer are written as text. FormatTraceLines writes a
 * "req" line and, when the record holds an answer, an "ans" line. Each line is tab separated: the
 * number passed in, the direction, the record's number, read or write, the type code, the index,
 * the object name, the sub-index and the value, then "limited" or "error" where they apply.
 * Further tests check the decimal point under a comma locale and that a file that cannot be
 * created is reported with its path.
 */
#include "RequestTrace.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

namespace kestrova::sim {
namespace {

// Builds a message from its command byte (a class or-ed with a type code), an index, a sub-index
// and value bytes, which are empty unless given.
ObjectMessage Message(uint8_t command, uint16_t index, uint8_t subIndex, ValueBytes value = {}) {
    return {command, index, subIndex, value};
}

TEST(RequestTraceTest, EachExchangeReadsAsTabSeparatedLines) {
    struct Case {
        const char* what;
        RequestRecord record;
        const char* lines;
    };
    // A read request shows "-" as its value. An unknown index is named "?", an unknown type code
    // prints "?", and a record without an answer writes no "ans" line. An answer that differs from
    // the written value is marked "limited" (99999 answered as 3000), but 1.0 written as a float
    // and answered as the integer 1 is not. A refused write keeps the offered -5 on its request
    // line, while the error answer shows "-".
    const Case cases[] = {
        {"a read and its value",
         {1, Message(kClassRead | kProtoFloat, 124, 1),
          Message(kClassReadAnswer | kProtoFloat, 124, 1, EncodeValue(kProtoFloat, 1480.5f))},
         "250\treq\t1\tread\tf32\t124\t_velocity\t1\t-\n"
         "250\tans\t1\tread\tf32\t124\t_velocity\t1\t1480.5\n"},
        {"a write acknowledged as written, the answer in the object's own type",
         {2, Message(kClassWrite | kProtoInt32, 101, 2, EncodeValue(kProtoInt32, 7)),
          Message(kClassAck | kProtoInt16, 101, 2, EncodeValue(kProtoInt16, 7))},
         "250\treq\t2\twrite\ti32\t101\t_command\t2\t7\n"
         "250\tans\t2\twrite\ti16\t101\t_command\t2\t7\n"},
        {"a write the controller limited",
         {1, Message(kClassWrite | kProtoFloat, 112, 1, EncodeValue(kProtoFloat, 99999.0f)),
          Message(kClassAck | kProtoFloat, 112, 1, EncodeValue(kProtoFloat, 3000.0f))},
         "250\treq\t1\twrite\tf32\t112\t_velocity_command\t1\t99999\n"
         "250\tans\t1\twrite\tf32\t112\t_velocity_command\t1\t3000\tlimited\n"},
        {"an integer written as a float is the same value, not limited",
         {1, Message(kClassWrite | kProtoFloat, 101, 1, EncodeValue(kProtoFloat, 1.0f)),
          Message(kClassAck | kProtoInt16, 101, 1, EncodeValue(kProtoInt16, 1))},
         "250\treq\t1\twrite\tf32\t101\t_command\t1\t1\n"
         "250\tans\t1\twrite\ti16\t101\t_command\t1\t1\n"},
        {"a refused read of an unknown object",
         {1, Message(kClassRead | kProtoInt32, 999, 0), Message(kClassError | kProtoInt32, 999, 0)},
         "250\treq\t1\tread\ti32\t999\t?\t0\t-\n"
         "250\tans\t1\tread\ti32\t999\t?\t0\t-\terror\n"},
        {"a refused write keeps the value that was offered",
         {1, Message(kClassWrite | kProtoInt32, 124, 1, EncodeValue(kProtoInt32, -5)),
          Message(kClassError | kProtoInt32, 124, 1)},
         "250\treq\t1\twrite\ti32\t124\t_velocity\t1\t-5\n"
         "250\tans\t1\twrite\ti32\t124\t_velocity\t1\t-\terror\n"},
        {"a frame with an unknown type code and no answer",
         {3, Message(kClassWrite | 0x3, 101, 1), std::nullopt},
         "250\treq\t3\twrite\t?\t101\t_command\t1\t0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FormatTraceLines(c.record, 250), c.lines);
    }
}

TEST(RequestTraceTest, RealsAreWrittenWithAPointWhateverTheLocale) {
    const test::ScopedCommaLocale comma;
    // The test is skipped where no decimal-comma locale can be set; otherwise -0.1 must still come
    // out with a point.
    if (!comma.Active()) {
        GTEST_SKIP() << "no locale with a decimal comma";
    }
    const RequestRecord record{
        1, Message(kClassRead | kProtoFloat, 124, 1),
        Message(kClassReadAnswer | kProtoFloat, 124, 1, EncodeValue(kProtoFloat, -0.1f))};
    const std::string lines = FormatTraceLines(record, 0);
    EXPECT_NE(lines.find("\t-0.1\n"), std::string::npos) << lines;
}

TEST(RequestTraceTest, AFileThatCannotBeCreatedSaysWhy) {
    std::string error;
    // Open returns null for a path it cannot create, and the message it writes into error includes
    // that path.
    EXPECT_EQ(RequestTrace::Open("/nonexistent-directory/trace.txt", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent-directory/trace.txt"), std::string::npos) << error;
}

} // namespace
} // namespace kestrova::sim
