// Firmware downloads into the virtual controller's boot loader, the way the wizard and the
// command line do them: ask for 9090 on the controller's line, close it, send the image.
#include "Cli.h"
#include "LossyRelay.h"
#include "RecordingDownloadPage.h"
#include "TempDir.h"
#include "VirtualDevice.h"
#include "firmware/FirmwareInfo.h"

#include "KOVA/KOVA_Serial.h"
#include "comm/transport/SerialCOM.h"
#include "firmware/FirmwareDownload.h"
#include "firmware/YmodemBlocks.h"
#include "objects/ObjectDictionary.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kestrova {
namespace {

using namespace std::string_literals;
using test::RecordingDownloadPage;
using test::TempDir;

// A repeatable byte pattern with a firmware info block for productId copied in at offset 64, so
// size must leave room for the block past that offset.
std::vector<uint8_t> ImageOf(size_t size, int productId) {
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) {
        image[i] = static_cast<uint8_t>((i * 131) ^ (i >> 8));
    }
    // Versions other than the virtual controller's own, so an update can be seen to take.
    const std::string block = FormatFirmwareInfoBlock(productId, "1.25", "2.50");
    std::copy(block.begin(), block.end(), image.begin() + 64);
    return image;
}

class FirmwareEndToEndTest : public ::testing::Test {
protected:
    // One controller, id 1 of model 102, whose boot loader stores the received image as
    // received.bin in the temporary directory.
    void Start() {
        sim::SimConfig config;
        config.controllers = {{1, 102}};
        config.firmwareOutPath = (dir / "received.bin").string();
        std::string error;
        device = sim::VirtualDevice::Start(config, &error);
        ASSERT_NE(device, nullptr) << error;
    }

    std::string WriteImage(size_t size) {
        const std::vector<uint8_t> image = ImageOf(size, 102);
        // Always the same file name, with product 102 matching the simulated controller.
        const std::string path = (dir / "OB_DCX.bin").string();
        TempDir::WriteFile(path, std::string(image.begin(), image.end()));
        return path;
    }

    // What the wizard does before the download: the request, then every connection closed.
    void RequestBootLoader() {
        // The port and the controller object go out of scope when this method returns, before the
        // download opens the line again.
        CSerialCOM port(device->SlavePath(), 115200);
        ASSERT_TRUE(port.Open());
        port.SetTimeouts(100, 100, 0);
        CKOVA_Serial controller(port, "pts", 1, 30);
        int32_t request = syscmd::kEnterBootLoader;
        // Asks controller 1 for its boot loader through the system command object. The device must
        // be in the boot loader once SetVal succeeds.
        ASSERT_TRUE(controller.SetVal(request, obj::kSystemCommand, 0));
        ASSERT_TRUE(device->InBootLoader());
    }

    std::vector<uint8_t> Received() const {
        const std::string text = TempDir::ReadFile(dir / "received.bin");
        return {text.begin(), text.end()};
    }

    TempDir dir;
    std::unique_ptr<sim::VirtualDevice> device;
    RecordingDownloadPage page;
};

TEST_F(FirmwareEndToEndTest, TheBootLoaderReceivesTheImageByteForByte) {
    Start();
    RequestBootLoader();
    // An image of ymodem::kMaxImageSize bytes must arrive unchanged, and the last status shown
    // must be the success message.
    const std::string file = WriteImage(ymodem::kMaxImageSize);
    ASSERT_TRUE(DownloadFirmware(page, file, device->SlavePath(), 115200, 3000));
    EXPECT_EQ(page.statuses.back(), "File transfer success.");
    EXPECT_EQ(Received(), ImageOf(ymodem::kMaxImageSize, 102));
    EXPECT_EQ(device->ReceivedFirmware(), ImageOf(ymodem::kMaxImageSize, 102));
    EXPECT_FALSE(device->InBootLoader()) << "the controller comes back after the transfer";
}

TEST_F(FirmwareEndToEndTest, ALostAcknowledgementIsRetriedAndTheBlockKeptOnce) {
    Start();
    RequestBootLoader();
    // Answers in order: header ACK, "C", ACK of block 1, ACK of block 2 (lost), ...
    int acks = 0;
    int lost = 0;
    // The relay sits between the sender and the device, and its callback drops a byte by returning
    // false. Counting ACK bytes only, the third is the one for block 2, so that one is lost.
    test::LossyRelay relay(device->SlavePath(), [&](uint8_t byte) {
        if (byte == ymodem::kAck && ++acks == 3) {
            ++lost;
            return false;
        }
        return true;
    });
    ASSERT_TRUE(relay.IsReady());
    const std::string file = WriteImage(5000);
    // The download goes through the relay's sender path. The image must still arrive exactly as
    // written, with block 2 stored once.
    ASSERT_TRUE(DownloadFirmware(page, file, relay.SenderPath(), 115200, 300));
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(Received(), ImageOf(5000, 102));
}

TEST_F(FirmwareEndToEndTest, TheCommandLineUpdatesTheControllerOnItsLine) {
    Start();
    const std::string file = WriteImage(20000);
    std::ostringstream out;
    std::ostringstream err;
    // The command line asks for the boot loader and sends the image on its own, so
    // RequestBootLoader is not called in this test.
    const int status =
        cli::RunCli({"--port", device->SlavePath(), "firmware", "update", file}, out, err);
    ASSERT_EQ(status, cli::kExitOk) << err.str();
    EXPECT_NE(err.str().find("File transfer success.\n"), std::string::npos);
    EXPECT_EQ(Received(), ImageOf(20000, 102));
    // The controller answers again afterwards, running the new image, also after a reset.
    for (const char* step : {"after the update", "after a reset"}) {
        std::ostringstream after;
        EXPECT_EQ(cli::RunCli({"--port", device->SlavePath(), "info"}, after, err), cli::kExitOk)
            << err.str();
        EXPECT_NE(after.str().find("product id: 102\n"), std::string::npos) << step;
        EXPECT_NE(after.str().find("software version: 1.25\nhardware version: 2.5\n"),
                  std::string::npos)
            << step << ": " << after.str();
        ASSERT_EQ(cli::RunCli({"--port", device->SlavePath(), "reset"}, after, err), cli::kExitOk);
    }
}

TEST_F(FirmwareEndToEndTest, ACancelledTransferLeavesTheOldVersion) {
    Start();
    RequestBootLoader();
    {
        CSerialCOM port(device->SlavePath(), 115200);
        ASSERT_TRUE(port.Open());
        // Two 0x18 bytes cancel the transfer. The loop then waits up to 100 × 20 ms = 2 s for the
        // device to leave its boot loader.
        const uint8_t cancel[] = {0x18, 0x18};
        ASSERT_EQ(port.Write(cancel), 2);
        for (int attempt = 0; attempt < 100 && device->InBootLoader(); ++attempt) {
            SleepMs(20);
        }
    }
    ASSERT_FALSE(device->InBootLoader());
    std::ostringstream out;
    std::ostringstream err;
    // _swv still reads 1.1, the controller's version before any update, not the 1.25 of the test
    // images.
    ASSERT_EQ(cli::RunCli({"--port", device->SlavePath(), "get", "_swv"}, out, err), cli::kExitOk)
        << err.str();
    EXPECT_EQ(out.str(), "1.1\n");
}

TEST_F(FirmwareEndToEndTest, AnImageForAnotherModelLeavesTheControllerAlone) {
    Start();
    // Product 233 does not match the model-102 controller. The update must fail without entering
    // the boot loader, and nothing may be received.
    const std::vector<uint8_t> other = ImageOf(3000, 233);
    const std::string file = (dir / "other.bin").string();
    TempDir::WriteFile(file, std::string(other.begin(), other.end()));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::RunCli({"--port", device->SlavePath(), "firmware", "update", file}, out, err),
              cli::kExitFailed);
    EXPECT_FALSE(device->InBootLoader());
    EXPECT_TRUE(device->ReceivedFirmware().empty());
}

} // namespace
} // namespace kestrova
