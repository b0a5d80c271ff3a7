// The command line at its edges: odd file names and bad images for the script tools, the faults of
// a CAN line named in words, the help on time-outs, a scan range that starts at device id 0, and
// the pause after a script download.
#include "CliRun.h"

#include "AdapterPeer.h"
#include "KOVA/ProtocolFrame.h"
#include "PtyPeer.h"
#include "TempDir.h"
#include "VirtualDevice.h"
#include "objects/ObjectDictionary.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::cli {
namespace {

using test::AdapterPeer;
using test::Bytes;
using test::PtyPeer;
using test::TempDir;

// How the scripted adapter spoils the CAN messages it hands back.
enum class Spoil { None, Checksum, CutShort, EndByte, Silence };

// Each spoil leads the CLI into one fault. Checksum flips bits of byte 16, which is reported as a
// checksum fault. CutShort keeps 9 bytes, an incomplete answer. EndByte overwrites byte 17, a bad
// frame. Silence sends nothing at all. Writing bytes 16 and 17 needs a frame of at least 18 bytes.
Bytes Spoiled(Bytes frame, Spoil spoil) {
    switch (spoil) {
    case Spoil::Checksum:
        frame[16] ^= 0x21;
        break;
    case Spoil::CutShort:
        frame.resize(9);
        break;
    case Spoil::EndByte:
        frame[17] = 0x7E;
        break;
    case Spoil::Silence:
        frame.clear();
        break;
    case Spoil::None:
        break;
    }
    return frame;
}

// A USB-CAN adapter on a pseudo-terminal that takes every command and whose one controller (id 1)
// answers every read with 5, spoiled as the test asks.
class SpoilingAdapter {
public:
    // m_peer is declared after m_adapter and m_spoil, so it is built after the members its
    // callback uses and destroyed before them. The bus answer starts as a copy of the request, so
    // every byte it does not set is the request's own. The first byte marks an int32 read answer,
    // and byte 4 carries the 5 that the "in order" case expects.
    SpoilingAdapter() : m_peer([this](std::vector<uint8_t>& pending) { return Serve(pending); }) {
        m_adapter.bus = [](const CanMessage& request) {
            CanMessage answer = request;
            answer.length = 8;
            answer.data[0] = static_cast<uint8_t>(kClassReadAnswer | kProtoInt32);
            answer.data[4] = 5;
            return std::vector<CanMessage>{answer};
        };
    }
    const std::string& Path() const { return m_peer.SlavePath(); }
    void SetSpoil(Spoil spoil) { m_spoil = spoil; }

private:
    // Loops until less than a full frame is left; that tail stays in pending for the next call.
    // With no start byte present, find yields end and the whole buffer is dropped. Only replies
    // whose second byte marks a CAN message are spoiled, so the answers to the adapter's own
    // commands pass unchanged.
    PtyPeer::Answer Serve(std::vector<uint8_t>& pending) {
        PtyPeer::Answer answer;
        for (;;) {
            // The serial wake-up line comes before the first frame.
            const auto start = std::find(pending.begin(), pending.end(), kAdapterStart);
            pending.erase(pending.begin(), start);
            if (pending.size() < kAdapterFrameSize) {
                return answer;
            }
            const Bytes frame(pending.begin(), pending.begin() + kAdapterFrameSize);
            pending.erase(pending.begin(), pending.begin() + kAdapterFrameSize);
            for (Bytes& reply : m_adapter.Respond(frame)) {
                const bool isMessage = reply[1] == kAdapterCanMessage;
                answer.push_back({isMessage ? Spoiled(std::move(reply), m_spoil) : reply, {}});
            }
        }
    }

    AdapterPeer m_adapter;
    // Atomic, so a SetSpoil from the test and the read in Serve never form a data race, whichever
    // thread the peer serves on.
    std::atomic<Spoil> m_spoil{Spoil::None};
    PtyPeer m_peer;
};

// Drops the first five characters, whatever they are: "/dev/pts/3" gives "pts/3", the form the
// scan message prints. A path shorter than five characters makes substr throw.
std::string LinkOf(const std::string& path) {
    return path.substr(std::string("/dev/").size());
}

// Restarts one past each hit, so overlapping hits count: "aa" occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Public, since the table's cases reach it as callers from outside.
class CliEdgesTest : public ::testing::Test {
public:
    // KESTROVA_HOME is pointed at the fixture's own temporary folder, so the file WriteSettings
    // writes is the one found there; the earlier value is kept for TearDown. The adapter simulator
    // carries controllers with ids 0 and 1, the two the scan case expects. A failed ASSERT ends
    // SetUp, and the test body is then skipped.
    void SetUp() override {
        if (const char* home = std::getenv("KESTROVA_HOME")) {
            m_savedHome = home;
        }
        ::setenv("KESTROVA_HOME", m_home.Path().c_str(), 1);
        std::string error;
        device = sim::VirtualDevice::Start(sim::SimConfig{}, &error);
        ASSERT_NE(device, nullptr) << error;
        sim::SimConfig adapterConfig;
        adapterConfig.adapter = true;
        adapterConfig.controllers = {{0, 102}, {1, 102}};
        adapterDevice = sim::VirtualDevice::Start(adapterConfig, &error);
        ASSERT_NE(adapterDevice, nullptr) << error;
    }
    // Restores or removes the variable, so later tests in the process see the environment as it
    // was.
    void TearDown() override {
        if (m_savedHome) {
            ::setenv("KESTROVA_HOME", m_savedHome->c_str(), 1);
        } else {
            ::unsetenv("KESTROVA_HOME");
        }
    }

    // Static, so the captureless lambdas of the case table can call it by name.
    static CliRun Run(const std::vector<std::string>& arguments) {
        return RunCommandLine(arguments);
    }
    // Puts --port and the plain serial simulator in front of the arguments it was given by value.
    std::vector<std::string> OnDevice(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--port", device->SlavePath()});
        return arguments;
    }
    std::string File(const std::string& name) const { return (dir / name).string(); }
    // Builds a script whose image is then renamed as given.
    void MakeImage(const std::string& source, const std::string& imageName) {
        // The build is expected to leave made.bin beside made.scr. A failed build throws so the
        // case fails, and a missing made.bin makes rename throw.
        TempDir::WriteFile(dir / "made.scr", source);
        if (Run({"script", "build", File("made.scr")}).status != kExitOk) {
            throw std::runtime_error("the test script did not build");
        }
        std::filesystem::rename(dir / "made.bin", dir / imageName);
    }
    // Keys must be whole lines ending in a newline, since they follow the [Property] heading
    // directly.
    void WriteSettings(const std::string& keys) {
        TempDir::WriteFile(m_home / "Kestrova.ini", "[Property]\n" + keys);
    }

    TempDir dir;
    std::unique_ptr<sim::VirtualDevice> device;
    std::unique_ptr<sim::VirtualDevice> adapterDevice;
    // Shared by all cases of one test, so each CAN case sets its spoil itself.
    SpoilingAdapter canLine;

private:
    TempDir m_home;
    std::optional<std::string> m_savedHome;
};

// Counts must be exactly one, so a message printed twice fails as surely as one not printed at
// all.
struct EdgeCase {
    const char* name;
    // Prepares what the case needs and gives the command line.
    std::function<std::vector<std::string>(CliEdgesTest&)> prepare;
    int status;
    std::vector<std::string> outOnce; // each appears exactly once on stdout
    std::vector<std::string> errOnce; // each appears exactly once on stderr
};

TEST_F(CliEdgesTest, EdgeCases) {
    using T = CliEdgesTest;
    // The expected paths are built with File before any prepare runs. Cases run in order on one
    // fixture, so files and downloads of earlier cases stay for later ones.
    const EdgeCase cases[] = {
        {"variable names from an image named in capitals",
         [](T& t) {
             // The upper-case suffix must still pass as an image for download and for vars, which
             // lists the two variables in source order.
             t.MakeImage("alpha = 1; beta = 2;", "UP.BIN");
             if (Run(t.OnDevice({"script", "download", t.File("UP.BIN")})).status != kExitOk) {
                 throw std::runtime_error("download failed");
             }
             return t.OnDevice({"script", "vars", t.File("UP.BIN")});
         },
         kExitOk,
         {"1\talpha\t0\n", "2\tbeta\t0\n"},
         {}},
        {"missing image",
         [](T& t) {
             return t.OnDevice({"script", "download", t.File("missing.bin")});
         },
         kExitFailed,
         {">>> " + File("missing.bin") + " - download failed\n"},
         {"cannot read " + File("missing.bin") + ": No such file or directory"}},
        {"unreadable image",
         [](T& t) {
             // A folder named like an image opens as a path but cannot be read as a file, so only
             // the start of the message is checked.
             std::filesystem::create_directory(t.dir / "folder.bin");
             return t.OnDevice({"script", "download", t.File("folder.bin")});
         },
         kExitFailed,
         {">>> " + File("folder.bin") + " - download failed\n"},
         {"cannot read " + File("folder.bin")}},
        {"malformed image",
         [](T& t) {
             // It carries the image suffix but holds text, so the failure must come from the
             // content check, not the name.
             TempDir::WriteFile(t.dir / "text.BIN", "!SC not an image");
             return t.OnDevice({"script", "download", t.File("text.BIN")});
         },
         kExitFailed,
         {">>> " + File("text.BIN") + " - download failed\n"},
         {File("text.BIN") + " is not a script image"}},
        {"CAN answer with a wrong checksum",
         [](T& t) {
             // Each CAN case runs "get _bv" through the spoiling adapter, and stderr must hold its
             // fault exactly once.
             t.canLine.SetSpoil(Spoil::Checksum);
             return std::vector<std::string>{"--port", t.canLine.Path(), "--can", "get", "_bv"};
         },
         kExitFailed,
         {},
         {": bad frame (checksum)\n"}},
        {"CAN answer cut short",
         [](T& t) {
             t.canLine.SetSpoil(Spoil::CutShort);
             return std::vector<std::string>{"--port", t.canLine.Path(), "--can", "get", "_bv"};
         },
         kExitFailed,
         {},
         {": incomplete answer\n"}},
        {"CAN answer with a wrong end byte",
         [](T& t) {
             t.canLine.SetSpoil(Spoil::EndByte);
             return std::vector<std::string>{"--port", t.canLine.Path(), "--can", "get", "_bv"};
         },
         kExitFailed,
         {},
         {": bad frame\n"}},
        {"CAN without an answer",
         [](T& t) {
             t.canLine.SetSpoil(Spoil::Silence);
             return std::vector<std::string>{"--port", t.canLine.Path(), "--can", "get", "_bv"};
         },
         kExitFailed,
         {},
         {": no answer; check the CAN bit rate"}},
        {"CAN answer in order",
         [](T& t) {
             // Set back to None because the Silence case before left the shared adapter silent.
             t.canLine.SetSpoil(Spoil::None);
             return std::vector<std::string>{"--port", t.canLine.Path(), "--can", "get", "_bv"};
         },
         kExitOk,
         {"5\n"},
         {}},
        {"help on the time-outs",
         [](T&) { return std::vector<std::string>{"--help"}; },
         kExitOk,
         {"--timeout MS        response time-out of serial links (default 30; a scan's\n"
          "                      default is the settings' trTimeout); CAN exchanges wait\n"
          "                      the adapter's own 33 ms\n"},
         {}},
        {"scan range from device id 0 behind an adapter",
         [](T& t) {
             // The range starts at 0, so id 0 must be scanned like any other. Both ids appear
             // once, and stderr names the link without "/dev/".
             t.WriteSettings("scanBegin=0\nscanEnd=1\ncomBaudrate=4\n");
             return std::vector<std::string>{"scan", "--port", t.adapterDevice->SlavePath()};
         },
         kExitOk,
         {"\tcan\t0\t", "\tcan\t1\t"},
         {"scanning " + LinkOf(adapterDevice->SlavePath()) + " as a USB-CAN adapter\n"}},
    };
    for (const EdgeCase& c : cases) {
        // SCOPED_TRACE labels each failure with the case name, and a status mismatch also prints
        // stderr.
        SCOPED_TRACE(c.name);
        const CliRun run = Run(c.prepare(*this));
        EXPECT_EQ(run.status, c.status) << run.err;
        for (const std::string& part : c.outOnce) {
            EXPECT_EQ(Occurrences(run.out, part), 1u) << part << " in:\n" << run.out;
        }
        for (const std::string& part : c.errOnce) {
            EXPECT_EQ(Occurrences(run.err, part), 1u) << part << " in:\n" << run.err;
        }
    }
}

// "script download x.scr && script run" must never start before the controller has taken the
// image: the command waits as long as the script page after the confirming write.
TEST_F(CliEdgesTest, DownloadReportsSuccessOnlyAfterTheImageHadTimeToSettle) {
    TempDir::WriteFile(dir / "wait.scr", "x = 1;");
    std::atomic<bool> running{true};
    std::atomic<uint64_t> confirmedMs{0};
    // Polls the simulator's request log about once a millisecond. It stamps the first write of
    // kAcceptScript to the system command object, and stops once stamped or once the download has
    // returned.
    std::thread watcher([&] {
        while (running && confirmedMs == 0) {
            for (const sim::RequestRecord& record : device->Requests()) {
                if (record.IsWrite() && record.request.index == obj::kSystemCommand &&
                    DecodeValue(TypeCodeOf(record.request.command), record.request.value)
                            .AsInt32() == syscmd::kAcceptScript) {
                    confirmedMs = TickCountMs();
                }
            }
            SleepMs(1);
        }
    });
    const CliRun run = Run(OnDevice({"script", "download", File("wait.scr")}));
    // Taken as soon as the command returns, so the gap to confirmedMs is how long it waited after
    // the confirming write.
    const uint64_t reportedMs = TickCountMs();
    running = false;
    watcher.join();
    ASSERT_EQ(run.status, kExitOk) << run.err;
    // If the write is seen at tick 1000 and the command returns at 1100, the gap is 100 and
    // passes. A late sighting only shrinks the gap, so slow polling cannot make the check pass.
    ASSERT_NE(confirmedMs.load(), 0u) << "the image was confirmed";
    // The watcher looks every millisecond or so, so it may see the write a little late.
    EXPECT_GE(reportedMs - confirmedMs, 95u);
}

} // namespace
} // namespace kestrova::cli
