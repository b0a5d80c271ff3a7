/*
 * Checks that CConnectionRegistry tears down what it holds in dependency order and forgets its
 * current controller. LoggingLink and LoggingConnection append "close NAME" and "delete NAME" to
 * one shared Log, so a test can compare the exact teardown order with an expected list.
 * CloseAllConnections is checked on a filled registry and again on the emptied one, and the
 * destructor is checked on its own.
 */
#include "comm/scan/ConnectionRegistry.h"

#include "comm/can_adapter/Can2Usb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using Log = std::vector<std::string>;

// A link that notes when it is closed and when it is deleted.
class LoggingLink final : public CCommInterface {
public:
    LoggingLink(std::string name, Log& log) : CCommInterface(name), m_log(log) { m_handle = 3; }
    ~LoggingLink() override { m_log.push_back("delete " + m_name); }
    bool Open() override { return true; }
    bool Close() override {
        m_log.push_back("close " + m_name);
        m_handle = -1;
        return true;
    }
    int Read(std::span<uint8_t>) override { return 0; }
    int Write(std::span<const uint8_t> data) override { return static_cast<int>(data.size()); }
    void Purge() override {}
    bool SetTimeouts(int, int, int) override { return true; }
    int BytesAvailable() override { return 0; }
    // The adapter's start-up would wait for answers that never come.
    void WaitForInput(int) override {}

private:
    Log& m_log;
};

class LoggingConnection final : public CKOVA_Interface {
public:
    LoggingConnection(std::string name, Log& log) : CKOVA_Interface(name, 1, 30), m_log(log) {}
    ~LoggingConnection() override { m_log.push_back("delete " + PortName()); }

protected:
    // Every exchange fails, so nothing the registry does can depend on a reply; only the deletion
    // is logged.
    bool Transact(const ObjectMessage&, bool, WireValue&) override { return false; }

private:
    Log& m_log;
};

TEST(ConnectionRegistryTest, ClosingDeletesConnectionsBeforeTheLinksTheyUse) {
    Log log;
    CConnectionRegistry registry;
    registry.AddSerialTransport(std::make_unique<LoggingLink>("serial", log));
    auto closedLink = std::make_unique<LoggingLink>("adapter-link", log);
    // The link is closed and the log cleared before the adapter takes the link, so the log holds
    // only teardown entries; the expected list still shows a close for this link during teardown.
    closedLink->Close();
    log.clear();
    registry.AddAdapter(std::make_unique<CCan2Usb>(std::move(closedLink), AdapterLinkKind::Ftdi));
    registry.AddController("one", std::make_unique<LoggingConnection>("connection1", log));
    registry.AddController("two", std::make_unique<LoggingConnection>("connection2", log));
    // Making the second controller current lets the test see that teardown clears the pointer
    // rather than leaving it aimed at a deleted connection.
    registry.SetCurrentController(registry.Controllers()[1].connection.get());

    registry.CloseAllConnections();
    // Connections go first, in the order they were added, then the adapter's link, then the serial
    // transport, and each link is closed before it is deleted.
    const Log expected = {"delete connection1",  "delete connection2", "close adapter-link",
                          "delete adapter-link", "close serial",       "delete serial"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(registry.CurrentController(), nullptr);
    EXPECT_TRUE(registry.IsEmpty());

    log.clear();
    // A second call on the emptied registry must log nothing, so no entry is closed or deleted
    // twice.
    registry.CloseAllConnections();
    EXPECT_TRUE(log.empty());
}

TEST(ConnectionRegistryTest, EntriesKeepTheirOrderAndTheRegistryEmptiesOnDestruction) {
    Log log;
    {
        CConnectionRegistry registry;
        registry.AddController("b", std::make_unique<LoggingConnection>("b", log));
        registry.AddController("a", std::make_unique<LoggingConnection>("a", log));
        ASSERT_EQ(registry.Controllers().size(), 2u);
        // Entries keep insertion order, not name order: "b" was added before "a".
        EXPECT_EQ(registry.Controllers()[0].displayName, "b");
        EXPECT_EQ(registry.Controllers()[1].displayName, "a");
        EXPECT_EQ(registry.CurrentController(), nullptr);
    }
    // The destructor deletes controllers in the order they were added.
    EXPECT_EQ(log, (Log{"delete b", "delete a"}));
}

} // namespace
} // namespace kestrova
