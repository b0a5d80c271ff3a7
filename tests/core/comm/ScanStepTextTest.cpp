/*
 * Checks the one-line progress text that ScanStepText builds for each scan stage. A serial port
 * shows its baud rate, and the rate is left out when it is 0, as for a network name; the adapter
 * and interface stages never show a rate. A device id, 0 included, is appended as ", device ID N",
 * and an empty id adds nothing.
 */
#include "comm/scan/ScanStepText.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(ScanStepTextTest, NamesLinkRateAndId) {
    using Stage = ScanStep::Stage;
    const std::pair<ScanStep, std::string> cases[] = {
        {{Stage::SerialPort, "ttyUSB0", 115200, 1}, "ttyUSB0 at 115200 baud, device ID 1"},
        {{Stage::SerialAdapter, "ttyUSB1", 921600, std::nullopt}, "USB-CAN adapter on ttyUSB1"},
        {{Stage::SerialAdapter, "ttyUSB1", 921600, 0}, "USB-CAN adapter on ttyUSB1, device ID 0"},
        {{Stage::SerialPort, "ttyUSB0", 115200, 0}, "ttyUSB0 at 115200 baud, device ID 0"},
        {{Stage::SerialAdapter, "ttyUSB1", 921600, 3}, "USB-CAN adapter on ttyUSB1, device ID 3"},
        {{Stage::FtdiAdapter, "USB-CAN [A1B2]", 0, 2},
         "USB-CAN adapter on USB-CAN [A1B2], device ID 2"},
        {{Stage::SerialPort, "/tmp/zarvo", 9600, 2147483647},
         "/tmp/zarvo at 9600 baud, device ID 2147483647"},
        {{Stage::SerialPort, "tcp://[::1]:4001", 0, 1}, "tcp://[::1]:4001, device ID 1"},
        {{Stage::SerialPort, "tcp://[::1]:4001", 0, std::nullopt}, "tcp://[::1]:4001"},
        {{Stage::SlcanAdapter, "ttyACM0", 0, std::nullopt}, "serial-line CAN adapter on ttyACM0"},
        {{Stage::SlcanAdapter, "ttyACM0", 0, 4}, "serial-line CAN adapter on ttyACM0, device ID 4"},
        {{Stage::CanInterface, "can0", 0, std::nullopt}, "CAN interface can0"},
        {{Stage::CanInterface, "can0", 0, 7}, "CAN interface can0, device ID 7"},
    };
    // Each case is reported on its own, so one wrong text does not hide the rest.
    for (const auto& [step, expected] : cases) {
        EXPECT_EQ(ScanStepText(step), expected);
    }
}

} // namespace
} // namespace kestrova
