/*
 * Tests the reader that finds a marker, including its zero byte, in a firmware image and takes
 * product id, software version and hardware version from the zero-terminated "TAG:value" fields
 * that follow it. The table test feeds ParseFirmwareInfo byte strings built with the s suffix, so
 * embedded zero bytes survive. The later tests check that FormatFirmwareInfoBlock output reads
 * back, that a block deep inside a large image is found, and that ReadFirmwareInfo marks every
 * path it cannot read as invalid.
 */
#include "firmware/FirmwareInfo.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

using namespace std::string_literals;

// Copies each char of text into one byte. Only the "s" literals keep their embedded '\0' bytes; a
// plain C string would end at its first zero.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// One table row: an image and the fields the parser should return. Rows with valid false also
// expect all three numbers to be 0.
struct InfoCase {
    const char* what;
    std::string image;
    bool valid;
    int32_t productId;
    double softwareVersion;
    double hardwareVersion;
};

TEST(FirmwareInfo, ParsesTheBlockByItsRules) {
    // The marker ends in a zero byte, which the s suffix keeps. The row without that byte shows
    // that the nine visible characters alone do not count as a marker.
    const std::string marker = "!$MAGIC$!\0"s;
    const InfoCase cases[] = {
        {"usual block", "code" + marker + "PID:102\0SWV:1.10\0HWV:2.00\0"s, true, 102, 1.10, 2.00},
        {"fields in any order", marker + "HWV:3.5\0PID:7\0SWV:0.25\0"s, true, 7, 0.25, 3.5},
        {"no marker", "PID:102\0SWV:1.10\0"s, false, 0, 0, 0},
        {"marker without its zero byte", "!$MAGIC$!PID:102\0"s, false, 0, 0, 0},
        {"marker cut by the end of the file", "xx!$MAGIC$!", false, 0, 0, 0},
        {"marker at the very end", "xx" + marker, true, 0, 0, 0},
        {"missing fields stay 0", marker + "SWV:1.5\0"s, true, 0, 1.5, 0},
        {"unknown fields are skipped", marker + "VND:ZARVO\0PID:12\0"s, true, 12, 0, 0},
        {"the sixth field is not read", marker + "A\0B\0C\0D\0E\0PID:5\0"s, true, 0, 0, 0},
        {"the fifth field is read", marker + "A\0B\0C\0D\0PID:5\0"s, true, 5, 0, 0},
        {"an empty field after the marker is skipped", marker + "\0PID:5\0SWV:1.5\0"s, true, 5, 1.5,
         0},
        {"empty fields between fields are skipped", marker + "PID:5\0\0\0HWV:2\0"s, true, 5, 0, 2},
        {"empty fields count toward the five", marker + "\0\0\0\0\0PID:5\0"s, true, 0, 0, 0},
        {"the fifth field after four empty ones is read", marker + "\0\0\0\0PID:5\0"s, true, 5, 0,
         0},
        {"zero padding after the block reads nothing", marker + "PID:5\0"s + std::string(64, '\0'),
         true, 5, 0, 0},
        {"only the first marker counts", marker + "PID:1\0A\0B\0C\0D\0"s + marker + "PID:2\0"s,
         true, 1, 0, 0},
        // After a number exactly one byte is skipped, whatever it is.
        {"junk after a number", marker + "PID:12xHWV:4\0"s, true, 12, 0, 4},
        {"number without terminator at the end", marker + "PID:42", true, 42, 0, 0},
        {"tag without a number is skipped", marker + "PID:abc\0SWV:2\0"s, true, 0, 2, 0},
        {"negative product id", marker + "PID:-3\0"s, true, -3, 0, 0},
        {"product id too large for 32 bits", marker + "PID:99999999999\0SWV:1\0"s, true, 0, 1, 0},
        {"version without leading digit", marker + "SWV:.5\0HWV:2.\0"s, true, 0, 0.5, 2},
        {"short field", marker + "PI\0PID:9\0"s, true, 9, 0, 0},
        {"field running to the end of the file", marker + "VND:ZAR", true, 0, 0, 0},
    };
    // The what text tags each expectation, so a failure points to its row among the many cases.
    for (const InfoCase& c : cases) {
        const FirmwareInfo info = ParseFirmwareInfo(Bytes(c.image));
        EXPECT_EQ(info.valid, c.valid) << c.what;
        EXPECT_EQ(info.productId, c.productId) << c.what;
        // EXPECT_DOUBLE_EQ allows a few ULPs of difference, so a value parsed from text such as
        // 1.10 matches the literal 1.10.
        EXPECT_DOUBLE_EQ(info.softwareVersion, c.softwareVersion) << c.what;
        EXPECT_DOUBLE_EQ(info.hardwareVersion, c.hardwareVersion) << c.what;
    }
}

TEST(FirmwareInfo, AFormattedBlockReadsBack) {
    // The exact bytes, then what the reader makes of them inside an image.
    EXPECT_EQ(FormatFirmwareInfoBlock(102, "1.12", "1.00"),
              "!$MAGIC$!\0PID:102\0SWV:1.12\0HWV:1.00\0"s);
    // Only the fields that are given get written: with just a product id, no SWV or HWV field
    // follows.
    EXPECT_EQ(FormatFirmwareInfoBlock(1301), "!$MAGIC$!\0PID:1301\0"s);
    // Bytes of 0xFF on both sides show that the reader finds the block inside other data and stops
    // after it.
    const std::string image = "\xff\xff"s + FormatFirmwareInfoBlock(102, "1.12", "1.00") + "\xff"s;
    const FirmwareInfo info = ParseFirmwareInfo(Bytes(image));
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.productId, 102);
    EXPECT_DOUBLE_EQ(info.softwareVersion, 1.12);
    EXPECT_DOUBLE_EQ(info.hardwareVersion, 1.0);
}

TEST(FirmwareInfo, ABlockInsideALargeImageIsFound) {
    // The block starts at offset 100000 of 150000 bytes of 0xFF, so the marker search must reach
    // far past the start of the image. The hardware version is not checked here.
    std::vector<uint8_t> image(150000, 0xFF);
    const std::string block = "!$MAGIC$!\0PID:233\0SWV:1.25\0HWV:1.00\0"s;
    std::copy(block.begin(), block.end(), image.begin() + 100000);
    const FirmwareInfo info = ParseFirmwareInfo(image);
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.productId, 233);
    EXPECT_DOUBLE_EQ(info.softwareVersion, 1.25);
}

TEST(FirmwareInfo, FilesThatCannotBeReadAreInvalid) {
    test::TempDir dir;
    // Two bytes come before the marker in good.bin, so a marker found past the first byte still
    // counts when it is read from disk.
    test::TempDir::WriteFile(dir / "empty.bin", "");
    test::TempDir::WriteFile(dir / "good.bin", "\x7f\x45!$MAGIC$!\0PID:102\0SWV:1.10\0"s);
    // A missing file, an empty file, a directory and an empty path must each give valid false
    // rather than an error.
    EXPECT_FALSE(ReadFirmwareInfo((dir / "missing.bin").string()).valid);
    EXPECT_FALSE(ReadFirmwareInfo((dir / "empty.bin").string()).valid);
    EXPECT_FALSE(ReadFirmwareInfo(dir.Path().string()).valid);
    EXPECT_FALSE(ReadFirmwareInfo("").valid);

    const FirmwareInfo good = ReadFirmwareInfo((dir / "good.bin").string());
    EXPECT_TRUE(good.valid);
    EXPECT_EQ(good.productId, 102);
    EXPECT_DOUBLE_EQ(good.softwareVersion, 1.10);
}

} // namespace
} // namespace kestrova
