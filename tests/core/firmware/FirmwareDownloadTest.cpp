/*
 * Runs DownloadFirmware from start to finish against a scripted YMODEM boot loader on a
 * pseudo-terminal. Each test writes a seeded random image to a temporary directory and calls Run.
 * Run makes the receiver send its ready "C" on the first "Wait for controller ACK" status unless
 * the page already has its own handler. Afterwards the tests check the received image and name,
 * the order of header, data, EOT and end-of-batch items, the statuses, progress positions and
 * errors, and that the port was closed. Reply policies drop, replace or delay the receiver's
 * answers to exercise retries, cancellation and timeouts.
 */
#include "firmware/FirmwareDownload.h"

#include "PtyPeer.h"
#include "RecordingDownloadPage.h"
#include "ScriptedBootLoader.h"
#include "TempDir.h"
#include "comm/transport/SerialCOM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace kestrova {
namespace {

using test::Bytes;
using test::PtyPeer;
using test::RecordingDownloadPage;
using test::ScriptedBootLoader;
using test::TempDir;
using test::YmodemItem;
using Kind = YmodemItem::Kind;

// Reply timeout in ms for Run. It is short so tests whose answers are dropped finish quickly.
constexpr uint32_t kFastTimeoutMs = 150;

// A boot loader on a pseudo-terminal that says "C" once the download has opened the line.
struct BootLine {
    // The policy gets each received item and its usual answer and returns the bytes to send. The
    // tests return an empty Bytes to stay silent.
    explicit BootLine(test::YmodemReplyPolicy policy = {}) : receiver(peer, std::move(policy)) {}

    void AnnounceWhenWaited(RecordingDownloadPage& page) {
        page.onStatus = [this](RecordingDownloadPage&, const std::string& status) {
            // rfind(..., 0) == 0 is a prefix test. The flag sends the ready signal only once,
            // although the wait status repeats on every poll.
            if (!announced && status.rfind("Wait for controller ACK", 0) == 0) {
                announced = true;
                receiver.AnnounceReady();
            }
        };
    }

    std::vector<Kind> Kinds() const {
        std::vector<Kind> kinds;
        for (const YmodemItem& item : receiver.Items()) {
            kinds.push_back(item.kind);
        }
        return kinds;
    }

    // The sender's last EOT follows the end of the batch without an answer, so it may still be on
    // its way when the download returns.
    bool WaitForItems(size_t count) const {
        // Polls for about one second in 1 ms steps.
        for (int waited = 0; waited < 1000; ++waited) {
            if (receiver.Items().size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // A number below 0 counts every item of that kind.
    size_t CountOf(Kind kind, int number = -1) const {
        const auto items = receiver.Items();
        return static_cast<size_t>(std::count_if(items.begin(), items.end(), [&](auto& item) {
            return item.kind == kind && (number < 0 || item.number == number);
        }));
    }

    PtyPeer peer;
    ScriptedBootLoader receiver;
    bool announced = false;
};

class FirmwareDownloadTest : public ::testing::Test {
protected:
    std::string WriteImage(const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        // Seeding with the size makes each image reproducible and different for each size.
        std::mt19937 random(static_cast<unsigned>(size));
        std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });
        const std::string path = (dir / name).string();
        TempDir::WriteFile(path, bytes);
        return path;
    }

    static Bytes FileBytes(const std::string& path) {
        const std::string text = TempDir::ReadFile(path);
        return {text.begin(), text.end()};
    }

    // The download must have closed the line, whatever happened.
    static void ExpectPortReleased(const BootLine& line) {
        // A second open of the slave fails while another holder has it open, as the test with a
        // held port shows.
        CSerialCOM port(line.peer.SlavePath(), 115200);
        EXPECT_TRUE(port.Open()) << "the download left the port open";
    }

    // Announces the receiver on the first status line unless the page already acts on them.
    bool Run(BootLine& line, RecordingDownloadPage& page, const std::string& file,
             uint32_t timeoutMs = kFastTimeoutMs) {
        // A test that installs its own onStatus must send the ready signal itself, or leaves the
        // line silent on purpose.
        if (!page.onStatus) {
            line.AnnounceWhenWaited(page);
        }
        return DownloadFirmware(page, file, line.peer.SlavePath(), 115200, timeoutMs, timing);
    }
    bool Run(BootLine& line, const std::string& file, uint32_t timeoutMs = kFastTimeoutMs) {
        return Run(line, page, file, timeoutMs);
    }

    TempDir dir;
    RecordingDownloadPage page;
    DownloadTiming timing;
};

TEST_F(FirmwareDownloadTest, TheReceivedImageEqualsTheFileByteForByte) {
    // The sizes cover one byte, a short block, exactly one long block, one byte over, several
    // blocks, and 180224, the largest size accepted (180225 is refused below).
    for (const size_t size : {1u, 100u, 1024u, 1025u, 5000u, 180224u}) {
        SCOPED_TRACE(size);
        RecordingDownloadPage casePage;
        BootLine line;
        const std::string file = WriteImage("image" + std::to_string(size) + ".bin", size);
        ASSERT_TRUE(Run(line, casePage, file));

        EXPECT_EQ(line.receiver.Image(), FileBytes(file));
        EXPECT_EQ(line.receiver.FileName(), file);
        // The header's size field is the decimal size followed by one space.
        EXPECT_EQ(line.receiver.SizeField(), std::to_string(size) + " ");
        // Full 1024-byte blocks come first, then 128-byte blocks for the rest. For 5000 bytes that
        // is 4 long blocks plus (904 + 127) / 128 = 8 short ones, 12 in all.
        const size_t dataBlocks = size / 1024 + (size % 1024 + 127) / 128;
        // The extra three are the EOT, the end of the batch, and the final EOT.
        ASSERT_TRUE(line.WaitForItems(1 + dataBlocks + 3));
        std::vector<Kind> expected{Kind::Header};
        expected.insert(expected.end(), dataBlocks, Kind::Data);
        expected.insert(expected.end(), {Kind::Eot, Kind::EndOfBatch, Kind::Eot});
        EXPECT_EQ(line.Kinds(), expected);

        EXPECT_EQ(casePage.statuses.front(), "Wait for controller ACK: 0/30");
        EXPECT_EQ(casePage.statuses[casePage.statuses.size() - 2],
                  "Transfer " + std::to_string(size) + "/" + std::to_string(size) + " bytes.");
        EXPECT_EQ(casePage.statuses.back(), "File transfer success.");
        EXPECT_EQ(casePage.positions.back(), 100);
        EXPECT_EQ(casePage.rangeLow, 0);
        EXPECT_EQ(casePage.rangeHigh, 100);
        EXPECT_TRUE(casePage.errors.empty());
        ExpectPortReleased(line);
    }
}

TEST_F(FirmwareDownloadTest, ProgressFollowsTheBytesSent) {
    BootLine line;
    ASSERT_TRUE(Run(line, WriteImage("fw.bin", 3000)));
    // 1024, 2048, then 128-byte blocks up to 3000.
    EXPECT_EQ(page.Count("Transfer 1024/3000 bytes."), 1u);
    EXPECT_EQ(page.Count("Transfer 2048/3000 bytes."), 1u);
    EXPECT_EQ(page.Count("Transfer 2944/3000 bytes."), 1u);
    EXPECT_EQ(page.Count("Transfer 3000/3000 bytes."), 1u);
    // After the starting 0, each block's position is the truncated percentage of bytes sent: 1024
    // of 3000 gives 34, 2176 gives 72 and 2944 gives 98.
    EXPECT_EQ(page.positions, (std::vector<int>{0, 34, 68, 72, 76, 81, 85, 89, 93, 98, 100}));
}

struct RefusalCase {
    std::string file; // in the test's directory
    size_t size;      // written when the name does not start with "missing"
    std::string error;
};

TEST_F(FirmwareDownloadTest, BadFilesAreRefusedBeforeThePortIsOpened) {
    const RefusalCase cases[] = {
        {"missing.bin", 0, "Binary file does not exist or empty"},
        {"empty.bin", 0, "Binary file does not exist or empty"},
        {"huge.bin", 180225, "File size exceed the Flash memory size"},
        {std::string(124, 'n') + ".bin", 10,
         "Binary file name is too long to send to the controller."},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.error);
        RecordingDownloadPage casePage;
        BootLine line;
        std::string path = (dir / c.file).string();
        // Names starting with "missing" are left unwritten so the file does not exist.
        if (c.file.rfind("missing", 0) != 0) {
            path = WriteImage(c.file, c.size);
        }
        EXPECT_FALSE(Run(line, casePage, path));
        EXPECT_EQ(casePage.errors, std::vector<std::string>{c.error});
        // No status and no byte on the line, because each refusal comes before the port is opened.
        EXPECT_TRUE(casePage.statuses.empty());
        EXPECT_TRUE(line.peer.Received().empty());
        ExpectPortReleased(line);
    }
    BootLine line;
    // A directory is refused like a missing file.
    EXPECT_FALSE(Run(line, dir.Path().string()));
    EXPECT_EQ(page.errors, std::vector<std::string>{"Binary file does not exist or empty"});
}

TEST_F(FirmwareDownloadTest, APortThatCannotBeOpenedIsReported) {
    const std::string file = WriteImage("fw.bin", 100);
    EXPECT_FALSE(DownloadFirmware(page, file, "/dev/kestrova-no-such-port", 115200, 100));
    EXPECT_EQ(page.errors, std::vector<std::string>{"Cannot open serial port."});

    BootLine line;
    // This holder keeps the line open, so the download's own open must fail and nothing is sent.
    CSerialCOM holder(line.peer.SlavePath(), 115200);
    ASSERT_TRUE(holder.Open());
    RecordingDownloadPage heldPage;
    EXPECT_FALSE(Run(line, heldPage, file));
    EXPECT_EQ(heldPage.errors, std::vector<std::string>{"Cannot open serial port."});
    EXPECT_TRUE(line.peer.Received().empty());
}

TEST_F(FirmwareDownloadTest, AReceiverThatNeverSaysCIsGivenUpWithItsCountShown) {
    timing.receiverPolls = 300; // 3 s instead of 30 s; the full wait has its own test below
    BootLine line;
    // This empty handler stops Run from sending the ready signal, so the receiver never says "C".
    page.onStatus = [](RecordingDownloadPage&, const std::string&) {};
    EXPECT_FALSE(Run(line, WriteImage("fw.bin", 100)));
    // Each count is shown on 100 polls, so the 300 polls give 0/3, 1/3 and 2/3 a hundred times
    // each.
    EXPECT_EQ(page.Count("Wait for controller ACK: 0/3"), 100u);
    EXPECT_EQ(page.Count("Wait for controller ACK: 2/3"), 100u);
    EXPECT_EQ(page.statuses[page.statuses.size() - 2], "Wait for controller ACK: 2/3");
    EXPECT_EQ(page.statuses.back(), "No ACK from controller. Cancel file transfer.");
    EXPECT_TRUE(line.peer.Received().empty());
    EXPECT_TRUE(page.errors.empty());
    ExpectPortReleased(line);
}

TEST_F(FirmwareDownloadTest, ASilentLineIsGivenUpAfterThirtySecondsAt29Of30) {
    BootLine line;
    page.onStatus = [](RecordingDownloadPage&, const std::string&) {};
    EXPECT_FALSE(Run(line, WriteImage("fw.bin", 100), 3000));
    // The default wait gives 3000 poll statuses, 100 for each count from 0/30 to 29/30, plus the
    // give-up line.
    EXPECT_EQ(page.statuses.size(), 3001u);
    EXPECT_EQ(page.statuses[2999], "Wait for controller ACK: 29/30");
    EXPECT_EQ(page.statuses.back(), "No ACK from controller. Cancel file transfer.");
    ExpectPortReleased(line);
}

TEST_F(FirmwareDownloadTest, CancelWhileWaitingForTheReceiverStopsAtOnce) {
    BootLine line;
    page.onStatus = [](RecordingDownloadPage& p, const std::string& status) {
        if (status == "Wait for controller ACK: 0/30") {
            p.cancelled = true;
        }
    };
    page.cancelled = true; // left over from an earlier run: cleared when the download starts
    EXPECT_FALSE(Run(line, WriteImage("fw.bin", 100)));
    // Only one wait status appears: the cancel set during it is seen before the next poll.
    EXPECT_EQ(page.statuses,
              (std::vector<std::string>{"Wait for controller ACK: 0/30",
                                        "No ACK from controller. Cancel file transfer."}));
}

TEST_F(FirmwareDownloadTest, StaleBytesBeforeTheReceiverIsReadyAreSkipped) {
    BootLine line;
    page.onStatus = [&line](RecordingDownloadPage&, const std::string& status) {
        if (status == "Wait for controller ACK: 0/30") {
            // This handler replaces the announcing one, so the trailing 'C' is the receiver's only
            // ready signal. The download must skip the NAK, NUL, 'x' and ACK before it.
            const uint8_t noise[] = {0x15, 0x00, 'x', 0x06, 'C'};
            line.peer.Send(noise);
        }
    };
    const std::string file = WriteImage("fw.bin", 2000);
    ASSERT_TRUE(Run(line, file));
    EXPECT_EQ(line.receiver.Image(), FileBytes(file));
}

TEST_F(FirmwareDownloadTest, ALostAcknowledgementIsRetried) {
    bool lost = false;
    // Only the first answer to data block 2 is dropped. The 4096 bytes make 4 long blocks, and
    // with the resend 5 data items arrive.
    BootLine line([&lost](const YmodemItem& item, size_t, Bytes usual) {
        if (item.kind == Kind::Data && item.number == 2 && !lost) {
            lost = true;
            return Bytes{};
        }
        return usual;
    });
    const std::string file = WriteImage("fw.bin", 4096);
    ASSERT_TRUE(Run(line, file));
    EXPECT_EQ(line.CountOf(Kind::Data, 2), 2u);
    EXPECT_EQ(line.CountOf(Kind::Data), 5u);
    EXPECT_EQ(line.receiver.Image(), FileBytes(file));
    EXPECT_EQ(page.statuses.back(), "File transfer success.");
}

// A standard receiver asks for the next header with "C" after the EOT's ACK; the end of the batch
// goes out once, after that request, instead of being taken for unanswered.
TEST_F(FirmwareDownloadTest, TheEndOfTheBatchWaitsForTheReceiversRequest) {
    BootLine line([](const YmodemItem& item, size_t, Bytes usual) {
        // A ready "C" is added to the ACK of the EOT, as a standard receiver sends it.
        if (item.kind == Kind::Eot && usual == Bytes{0x06}) {
            return Bytes{0x06, 'C'};
        }
        return usual;
    });
    // 1124 is 1024 plus 100, and the 100 bytes go out in one 128-byte block.
    const std::string file = WriteImage("fw.bin", 1124); // one long block, one short
    ASSERT_TRUE(Run(line, file));
    ASSERT_TRUE(line.WaitForItems(1 + 2 + 3));
    EXPECT_EQ(line.Kinds(), (std::vector<Kind>{Kind::Header, Kind::Data, Kind::Data, Kind::Eot,
                                               Kind::EndOfBatch, Kind::Eot}));
    EXPECT_EQ(line.receiver.Image(), FileBytes(file));
    EXPECT_EQ(page.statuses.back(), "File transfer success.");
}

TEST_F(FirmwareDownloadTest, AnyAnswerOtherThanAckCountsAsMissing) {
    int refusals = 0;
    BootLine line([&refusals](const YmodemItem& item, size_t, Bytes usual) {
        // A NAK, a cancel request and a stray "C" for block 1, then a proper ACK.
        static const Bytes wrong[] = {{0x15}, {0x18}, {'C'}};
        if (item.kind == Kind::Data && item.number == 1 && refusals < 3) {
            return wrong[refusals++];
        }
        return usual;
    });
    const std::string file = WriteImage("fw.bin", 1500);
    ASSERT_TRUE(Run(line, file));
    // The three wrong answers and the ACK after them make four sends of block 1.
    EXPECT_EQ(line.CountOf(Kind::Data, 1), 4u);
    EXPECT_EQ(line.receiver.Image(), FileBytes(file));
}

TEST_F(FirmwareDownloadTest, AHeaderWithoutAckIsRepeatedAHundredTimes) {
    BootLine line([](const YmodemItem& item, size_t, Bytes usual) {
        // Every header goes unanswered. The 20 ms timeout keeps the 100 tries short.
        return item.kind == Kind::Header ? Bytes{} : usual;
    });
    EXPECT_FALSE(Run(line, WriteImage("fw.bin", 100), 20));
    EXPECT_EQ(line.CountOf(Kind::Header), 100u);
    // Each header try shows one "Prepare file transfer." status.
    EXPECT_EQ(page.Count("Prepare file transfer."), 100u);
    EXPECT_EQ(line.CountOf(Kind::Data), 0u);
    EXPECT_EQ(page.statuses.back(), "File transfer failed.");
    ExpectPortReleased(line);
}

struct SilentStageCase {
    const char* what;
    Kind kind;
    int number; // -1: any
    size_t dataBlocksSent;
};

// Success is reported only when every block, the EOT and the end of the batch were acknowledged.
TEST_F(FirmwareDownloadTest, AStageThatIsNeverAcknowledgedFailsAfterTenTries) {
    // The 2100 bytes make 2 long blocks and one short block. When block 2 is silenced, block 1
    // goes out once and block 2 ten times, 11 in all. The other cases send all 3 blocks once.
    const SilentStageCase cases[] = {
        {"second data block", Kind::Data, 2, 1 + 10},
        {"EOT", Kind::Eot, -1, 3},
        {"end of batch", Kind::EndOfBatch, -1, 3},
    };
    for (const SilentStageCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDownloadPage casePage;
        BootLine line([&c](const YmodemItem& item, size_t, Bytes usual) {
            const bool silenced = item.kind == c.kind && (c.number < 0 || item.number == c.number);
            return silenced ? Bytes{} : usual;
        });
        EXPECT_FALSE(Run(line, casePage, WriteImage("fw.bin", 2100), 30));
        EXPECT_EQ(line.CountOf(c.kind, c.number), 10u);
        EXPECT_EQ(line.CountOf(Kind::Data), c.dataBlocksSent);
        EXPECT_EQ(casePage.statuses.back(), "File transfer failed.");
        // A later stage never starts once an earlier one has failed.
        if (c.kind == Kind::Data) {
            EXPECT_EQ(line.CountOf(Kind::Eot), 0u);
        }
        if (c.kind == Kind::Eot) {
            EXPECT_EQ(line.CountOf(Kind::EndOfBatch), 0u);
        }
        ExpectPortReleased(line);
    }
}

TEST_F(FirmwareDownloadTest, CancelDuringTheDataPhaseEndsAfterTheCurrentBlock) {
    BootLine line;
    line.AnnounceWhenWaited(page);
    auto announce = page.onStatus;
    page.onStatus = [announce](RecordingDownloadPage& p, const std::string& status) {
        announce(p, status);
        // The cancel set on the 2048 status takes effect before the third block: no third block
        // and no EOT follow.
        if (status == "Transfer 2048/10000 bytes.") {
            p.cancelled = true;
        }
    };
    EXPECT_FALSE(Run(line, WriteImage("fw.bin", 10000)));
    EXPECT_EQ(page.statuses.back(), "File transfer failed.");
    EXPECT_EQ(page.statuses[page.statuses.size() - 2], "Transfer 2048/10000 bytes.");
    EXPECT_EQ(line.CountOf(Kind::Data), 2u);
    EXPECT_EQ(line.CountOf(Kind::Eot), 0u);
    ExpectPortReleased(line);
}

// A page whose user clicks "Cancel" at some moment of the receiver's choosing; the click is seen
// the next time the download lets events in.
class CancellingPage : public RecordingDownloadPage {
public:
    // The click is set on the receiver's thread, so the flag is atomic. It becomes a cancel only
    // when the download processes events.
    void ProcessPendingEvents() override {
        RecordingDownloadPage::ProcessPendingEvents();
        if (clicked) {
            cancelled = true;
        }
    }
    std::atomic<bool> clicked{false};
};

TEST_F(FirmwareDownloadTest, CancelReachesADeadLineBetweenTries) {
    CancellingPage cancelling;
    int arrivals = 0;
    BootLine line([&](const YmodemItem& item, size_t, Bytes usual) {
        if (item.kind != Kind::Data) {
            return usual;
        }
        // Never answered; the user gives up while the second try waits.
        if (++arrivals == 2) {
            cancelling.clicked = true;
        }
        return Bytes{};
    });
    EXPECT_FALSE(Run(line, cancelling, WriteImage("fw.bin", 3000), 100));
    // Block 1 goes out twice. The click during the second wait ends the download before a third
    // try.
    EXPECT_EQ(line.CountOf(Kind::Data, 1), 2u);
    EXPECT_EQ(cancelling.statuses.back(), "File transfer failed.");
    ExpectPortReleased(line);
}

TEST_F(FirmwareDownloadTest, ATimeOutOfZeroWaitsTheDefaultInsteadOfNotAtAll) {
    BootLine line;
    // Every reply comes 80 ms late, so a timeout of 0 taken as no wait at all would fail the
    // download.
    line.receiver.SetReplyDelay(std::chrono::milliseconds(80));
    const std::string file = WriteImage("fw.bin", 1500);
    ASSERT_TRUE(Run(line, file, 0));
    EXPECT_EQ(line.receiver.Image(), FileBytes(file));
}

TEST_F(FirmwareDownloadTest, ANameTooLongForTheHeaderIsSentAsItsBaseName) {
    // The 120-character directory makes the full path long, yet the header must carry only the
    // base name and the size field "700 ".
    const std::filesystem::path deep = dir / std::string(120, 'd');
    std::filesystem::create_directory(deep);
    const std::string file = (deep / "OB_DCX.bin").string();
    TempDir::WriteFile(file, std::string(700, 'x'));
    BootLine line;
    ASSERT_TRUE(Run(line, file));
    EXPECT_EQ(line.receiver.FileName(), "OB_DCX.bin");
    EXPECT_EQ(line.receiver.SizeField(), "700 ");
}

} // namespace
} // namespace kestrova
