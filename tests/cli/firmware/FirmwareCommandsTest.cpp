/*
 * Exercises the firmware info and firmware update commands in-process against a pseudo-terminal
 * peer. ServeController makes the peer answer object requests as controller 1. A system-command
 * write attaches the ScriptedBootLoader, which then announces itself and takes the image as
 * YmodemItem blocks; with --boot-port the command line talks to that loader directly. ImageBytes
 * builds an image whose information block carries a product id. The tests compare what the loader
 * received, what the peer was sent and the exact standard error lines. The fixture's peer must be
 * declared before any loader, since each loader is built on it.
 */
#include "CliRun.h"
#include "firmware/FirmwareInfo.h"

#include "PtyPeer.h"
#include "ScriptedBootLoader.h"
#include "SerialResponder.h"
#include "TempDir.h"
#include "objects/ObjectDictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <signal.h>

namespace kestrova::cli {
namespace {

using namespace std::string_literals;
using test::AnswerBytes;
using test::AtOnce;
using test::Bytes;
using test::PtyPeer;
using test::ScriptedBootLoader;
using test::SerialRequests;
using test::TempDir;
using test::ValueAnswer;
using test::YmodemItem;

// An image of `size` bytes whose information block names `productId`.
std::string ImageBytes(size_t size, int productId) {
    // Filler bytes i*31+7 are cut to a char, so the image is not uniform: bytes 0, 1 and 9 are 7,
    // 38 and 30 (286 wrapped).
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 31 + 7);
    }
    // The block goes at size/2, which is offset 2500 for the 5000-byte images, so it must fit in
    // the back half. A productId of 0 gives a block that names no product id, as the refusal test
    // expects.
    const std::string block = FormatFirmwareInfoBlock(productId, "1.25", "2");
    std::copy(block.begin(), block.end(), bytes.begin() + static_cast<long>(size / 2));
    return bytes;
}

Bytes AsBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

class FirmwareCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.IsReady());
        image = (dir / "OB_DCX.bin").string();
        TempDir::WriteFile(image, ImageBytes(5000, 102));
    }

    // A controller of `productId` at device id 1 that hands the line to its boot loader on 9090.
    void ServeController(int32_t productId) {
        // Only id 1 answers; any other id gets an empty Answer, so nothing else is found on the
        // line.
        peer.SetHandler(SerialRequests([this, productId](uint8_t id, const ObjectMessage& request) {
            if (id != 1) {
                return PtyPeer::Answer{};
            }
            // Any system-command write attaches the boot loader and starts its announcements every
            // 50 ms, but only 9090 is counted. The write is echoed back as its own answer.
            const bool isWrite = CommandClassOf(request.command) == kClassWrite;
            if (isWrite && request.index == obj::kSystemCommand) {
                bootRequests += DecodeValue(kProtoInt32, request.value).AsInt32() == 9090;
                receiver.Attach();
                receiver.AnnounceEvery(std::chrono::milliseconds(50));
                return AtOnce(ValueAnswer(1, request, kProtoInt32, request.value));
            }
            // Every other read gets 1, except the product id, which gets the productId that the
            // image's id is checked against.
            const int32_t value = request.index == obj::kProductId ? productId : 1;
            return AtOnce(ValueAnswer(1, request, kProtoInt32, EncodeValue(kProtoInt32, value)));
        }));
    }

    TempDir dir;
    PtyPeer peer;
    // Built on peer, so it must stay declared after it: members are constructed in declaration
    // order.
    ScriptedBootLoader receiver{peer};
    std::string image;
    // Tests expect one counted request for an update through --port and none when the image is
    // refused.
    std::atomic<int> bootRequests{0};
};

TEST_F(FirmwareCliTest, InfoPrintsTheImageInformation) {
    const CliRun run = RunCommandLine({"firmware", "info", image});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    // The hardware version "2" given to the block prints as 2.00, and standard error stays empty.
    EXPECT_EQ(run.out, "file: " + image +
                           "\nsize: 5000 bytes\nproduct id: 102\nsoftware version: 1.25\n"
                           "hardware version: 2.00\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(FirmwareCliTest, InfoFailuresSayWhatIsWrongWithTheFile) {
    const std::string plain = (dir / "plain.bin").string();
    TempDir::WriteFile(plain, "no block here");
    // A missing file, a directory and a file with no information block. Each must fail with one
    // line on standard error, whose only newline is at its end.
    const std::pair<std::string, std::string> cases[] = {
        {(dir / "missing.bin").string(), "cannot read"},
        {dir.Path().string(), "cannot read"},
        {plain, "no firmware information block"},
    };
    for (const auto& [file, message] : cases) {
        const CliRun run = RunCommandLine({"firmware", "info", file});
        EXPECT_EQ(run.status, kExitFailed) << file;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

TEST_F(FirmwareCliTest, UsageErrorsTouchNoLine) {
    // Each case is malformed: an unknown subcommand, missing or extra arguments, a --boot-port
    // without a value, a baud rate or boot timeout that is refused, an option update does not
    // take, or --can with no boot port.
    const std::vector<std::vector<std::string>> cases = {
        {"firmware"},
        {"firmware", "flash", image},
        {"firmware", "info"},
        {"firmware", "info", image, image},
        {"firmware", "update"},
        {"firmware", "update", image},
        {"firmware", "update", image, "--boot-port"},
        {"firmware", "update", image, "--boot-port", peer.SlavePath(), "--boot-baud", "12345"},
        {"firmware", "update", image, "--boot-port", peer.SlavePath(), "--boot-timeout", "0"},
        {"firmware", "update", image, "--boot-port", peer.SlavePath(), "--boot-timeout=x"},
        {"firmware", "update", image, "--boot-port", peer.SlavePath(), "--verify"},
        {"firmware", "update", image, image, "--boot-port", peer.SlavePath()},
        // The adapter's line is no boot port: nothing may ask for the boot loader first.
        {"--port", peer.SlavePath(), "--can", "firmware", "update", image},
    };
    for (const auto& arguments : cases) {
        const CliRun run = RunCommandLine(arguments);
        EXPECT_EQ(run.status, kExitUsage) << arguments.size() << ": " << run.err;
        EXPECT_EQ(run.err.rfind("kestrova-cli: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    // None of these may have sent a byte to the peer.
    EXPECT_TRUE(peer.Received().empty());
}

TEST_F(FirmwareCliTest, UpdateOverABootPortSendsTheImageWithPlainProgressLines) {
    // With --boot-port the command line goes straight to the boot loader, so the loader announces
    // itself without any controller request.
    receiver.AnnounceEvery(std::chrono::milliseconds(50));
    const CliRun run = RunCommandLine(
        {"firmware", "update", image, "--boot-port", peer.SlavePath(), "--boot-timeout", "500"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(receiver.Image(), AsBytes(ImageBytes(5000, 102)));
    EXPECT_EQ(receiver.FileName(), image);
    // Each status once, never repeated while it stays the same.
    EXPECT_NE(run.err.find("Wait for controller ACK: 0/30\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Wait for controller ACK: 0/30\nWait for controller ACK: 0/30"),
              std::string::npos);
    // Progress passes 1024/5000 and ends at 5000/5000 before the success line. No carriage return
    // appears, so each status is a full line.
    EXPECT_NE(run.err.find("Transfer 1024/5000 bytes.\n"), std::string::npos);
    EXPECT_NE(run.err.find("Transfer 5000/5000 bytes.\nFile transfer success.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
}

TEST_F(FirmwareCliTest, UpdateAsksTheControllerForItsBootLoaderFirst) {
    // Without --boot-port the update goes through --port. It reads the controller and sends one
    // boot request, and the loader attached by that request receives the whole image.
    ServeController(102);
    const CliRun run = RunCommandLine({"--port", peer.SlavePath(), "firmware", "update", image});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(bootRequests, 1);
    EXPECT_EQ(receiver.Image(), AsBytes(ImageBytes(5000, 102)));
}

TEST_F(FirmwareCliTest, AnImageForAnotherModelIsRefusedBeforeTheRequest) {
    // An image for product 102 meets controller 103. The mismatch is found before the boot
    // request, so no request is counted and the loader gets no items.
    ServeController(103);
    const CliRun run = RunCommandLine({"--port", peer.SlavePath(), "firmware", "update", image});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find("Product ID of binary file does not match with the current "
                           "controller. (file 102, controller 103)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(bootRequests, 0);
    EXPECT_TRUE(receiver.Items().empty());
}

TEST_F(FirmwareCliTest, ImagesWithoutAProductIdAreRefused) {
    const std::string anonymous = (dir / "anonymous.bin").string();
    // Refused even with --boot-port, before the peer receives a single byte.
    TempDir::WriteFile(anonymous, ImageBytes(3000, 0));
    const CliRun run =
        RunCommandLine({"firmware", "update", anonymous, "--boot-port", peer.SlavePath()});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.err, "kestrova-cli: firmware update: " + anonymous +
                           ": its firmware information block names no product id\n");
    EXPECT_TRUE(peer.Received().empty());
}

TEST_F(FirmwareCliTest, AFailedTransferExitsOneWithTheLastStatus) {
    // This loader answers no data item and every other item as usual. With a boot timeout of 20
    // the transfer gives up, and its last status becomes the error line.
    ScriptedBootLoader deaf(peer, [](const YmodemItem& item, size_t, Bytes usual) {
        return item.kind == YmodemItem::Kind::Data ? Bytes{} : usual;
    });
    deaf.AnnounceEvery(std::chrono::milliseconds(50));
    const CliRun run = RunCommandLine(
        {"firmware", "update", image, "--boot-port", peer.SlavePath(), "--boot-timeout", "20"});
    EXPECT_EQ(run.status, kExitFailed);
    // The error starts after a newline, so it follows the progress lines instead of sharing one.
    EXPECT_NE(run.err.find("\nkestrova-cli: firmware update " + image + " on " + peer.SlavePath() +
                           ": File transfer failed.\n"),
              std::string::npos)
        << run.err;
}

TEST_F(FirmwareCliTest, CtrlCCancelsTheTransferAndReleasesThePort) {
    // The command runs on this thread, so SIGINT is sent here when data item 2 arrives, partway
    // through the 5000-byte image.
    const pthread_t cliThread = pthread_self();
    ScriptedBootLoader interrupted(peer, [cliThread](const YmodemItem& item, size_t, Bytes usual) {
        if (item.kind == YmodemItem::Kind::Data && item.number == 2) {
            ::pthread_kill(cliThread, SIGINT);
        }
        return usual;
    });
    interrupted.AnnounceEvery(std::chrono::milliseconds(50));
    const CliRun run =
        RunCommandLine({"firmware", "update", image, "--boot-port", peer.SlavePath()});
    // Cancelling fails the run with the transfer's failure status and stops before the last block
    // is counted.
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find("File transfer failed.\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Transfer 5000/5000"), std::string::npos) << run.err;

    // The interrupt was taken by the download; the thread's signal mask is as it was.
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGINT));
    // No SIGINT is left pending to arrive after the command has returned.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGINT));
}

} // namespace
} // namespace kestrova::cli
