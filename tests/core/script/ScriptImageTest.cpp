/*
 * Writes compiled images to disk, reads them back and feeds raw bytes to ParseImageFile, fixing
 * the file layout. A file is the compiled image, a ten-byte header and code ending in HALT,
 * followed by each variable name and its NUL. Reading returns the code length, the header's
 * variable count, at most 256 names and the whole file's bytes. Files that are missing, too short
 * for their header or code, or begin with the wrong byte are refused.
 */
#include "script/ScriptImage.h"

#include "ScriptTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova {
namespace {

class ImageFileTest : public ::testing::Test {
protected:
    // Each test gets its own temporary directory, so the file names used here cannot collide
    // between tests.
    test::TempDir dir;
};

TEST_F(ImageFileTest, WritesTheImageThenTheNamesAndReadsThemBack) {
    const test::CompileResult compiled = test::Compile("x = 1; yy = 2;");
    ASSERT_EQ(compiled.errorCount, 0);
    const std::string path = (dir / "t.bin").string();
    ASSERT_TRUE(WriteImageFile(path, compiled.compiled.image, compiled.compiled.variableNames));

    std::vector<uint8_t> expected = compiled.compiled.image;
    // Names follow the image in declaration order, each ending in a NUL.
    expected.insert(expected.end(), {'x', 0, 'y', 'y', 0});
    EXPECT_EQ(test::Hex(test::ReadFileBytes(path)), test::Hex(expected));

    const std::optional<ScriptImage> image = ReadImageFile(path);
    ASSERT_TRUE(image.has_value());
    // The ten header bytes are not part of the code length.
    EXPECT_EQ(image->codeLength, compiled.compiled.image.size() - 10);
    EXPECT_EQ(image->variableCount, 2);
    EXPECT_EQ(image->variableNames, (std::vector<std::string>{"x", "yy"}));
    EXPECT_EQ(image->bytes, expected);
}

TEST_F(ImageFileTest, EmptyScriptFileHoldsElevenBytes) {
    const test::CompileResult compiled = test::Compile("");
    const std::string path = (dir / "empty.bin").string();
    ASSERT_TRUE(WriteImageFile(path, compiled.compiled.image, compiled.compiled.variableNames));
    // An empty script still yields a header and the HALT byte, and no names.
    EXPECT_EQ(test::Hex(test::ReadFileBytes(path)), "21 53 43 52 00 01 00 00 00 00 ff");
}

TEST_F(ImageFileTest, UnwritablePathFailsAndLeavesNothing) {
    // The parent directory does not exist, so the write fails and no file may be created.
    const std::string path = (dir / "missing/t.bin").string();
    const std::vector<uint8_t> image = test::FromHex("21 53 43 52 00 01 00 00 00 00 ff");
    EXPECT_FALSE(WriteImageFile(path, image, {}));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ImageFileTest, MissingFileIsRefused) {
    EXPECT_FALSE(ReadImageFile((dir / "none.bin").string()).has_value());
    // A directory path is refused like a missing file.
    EXPECT_FALSE(ReadImageFile(dir.Path().string()).has_value());
}

TEST_F(ImageFileTest, KeepsAtMost256Names) {
    // The count sits in bytes 8 and 9, low byte first: 0x2c + 0x01 × 256 = 300. The code is the
    // single HALT byte.
    std::vector<uint8_t> bytes = test::FromHex("21 53 43 52 00 01 00 00 2c 01 ff"); // N = 300
    for (int i = 0; i < 300; ++i) {
        const std::string name = "v" + std::to_string(i);
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
    }
    const std::string path = (dir / "many.bin").string();
    test::WriteFileBytes(path, bytes);
    const std::optional<ScriptImage> image = ReadImageFile(path);
    ASSERT_TRUE(image.has_value());
    // The count keeps the header's 300, but only the first 256 names are kept, in file order.
    EXPECT_EQ(image->variableCount, 300);
    ASSERT_EQ(image->variableNames.size(), 256u);
    EXPECT_EQ(image->variableNames.front(), "v0");
    EXPECT_EQ(image->variableNames.back(), "v255");
}

struct ParseCase {
    const char* name;
    std::string hex;
    bool accepted;
    std::vector<std::string> names;
};

class ParseImageFileTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseImageFileTest, AcceptsWholeImagesOnly) {
    const ParseCase& c = GetParam();
    const std::optional<ScriptImage> image = ParseImageFile(test::FromHex(c.hex));
    ASSERT_EQ(image.has_value(), c.accepted);
    if (image) {
        EXPECT_EQ(image->variableNames, c.names);
        // bytes is the input unchanged, even when names were padded.
        EXPECT_EQ(test::Hex(image->bytes), test::Hex(test::FromHex(c.hex)));
    }
}

// shorterThanItsCode promises 8 code bytes but holds 5, so it is refused. A name area shorter than
// the count is padded with empty names. An unterminated last name runs to the end of the file.
// Names beyond the count are ignored.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseImageFileTest,
    ::testing::Values(
        ParseCase{"empty", "", false, {}},
        ParseCase{"firstByteNotMagic", "22 53 43 52 00 01 00 00 00 00 ff", false, {}},
        ParseCase{"shorterThanHeader", "21 53 43 52 00 01 00", false, {}},
        ParseCase{"shorterThanItsCode", "21 53 43 52 00 08 00 00 00 00 11 00 00 0d 01", false, {}},
        ParseCase{"codeWithoutNames", "21 53 43 52 00 01 00 00 00 00 ff", true, {}},
        ParseCase{
            "shortNameAreaIsPadded", "21 53 43 52 00 01 00 00 03 00 ff 61 00", true, {"a", "", ""}},
        ParseCase{"unterminatedLastName",
                  "21 53 43 52 00 01 00 00 02 00 ff 61 00 62 63",
                  true,
                  {"a", "bc"}},
        ParseCase{"namesBeyondTheCountAreIgnored",
                  "21 53 43 52 00 01 00 00 01 00 ff 61 00 62 00",
                  true,
                  {"a"}},
        ParseCase{"emptyNames", "21 53 43 52 00 01 00 00 02 00 ff 00 00", true, {"", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrova
