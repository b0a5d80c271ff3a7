// A scripted YMODEM-CRC receiver on a PtyPeer: it records every block the sender puts on the line,
// assembles the file and answers as a boot loader would, unless a test tells it otherwise.
//
//   PtyPeer peer;
//   ScriptedBootLoader receiver(peer, [](const YmodemItem& item, size_t index, Bytes usual) {
//       return item.kind == YmodemItem::Kind::Data && item.number == 2 && !seen++ ? Bytes{}
//                                                                                 : usual;
//   });
//   receiver.AnnounceReady();   // "C": the sender may start
//
// It checks CRCs with its own bitwise routine, so a fault in the sender's table is not mirrored.
#pragma once

#include "PtyPeer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::test {

struct YmodemItem {
    enum class Kind { Header, Data, Eot, EndOfBatch };
    Kind kind = Kind::Eot;
    uint8_t start = 0; // SOH, STX or EOT
    uint8_t number = 0;
    uint8_t complement = 0;
    std::vector<uint8_t> field;
    bool intact = false; // CRC and complement right
};

using Bytes = std::vector<uint8_t>;
// The answer to the item that arrived as number `index` (from 0); `usual` is what a well-behaved
// receiver says.
using YmodemReplyPolicy = std::function<Bytes(const YmodemItem& item, size_t index, Bytes usual)>;

class ScriptedBootLoader {
public:
    // Becomes the peer's handler; the peer must outlive the receiver.
    explicit ScriptedBootLoader(PtyPeer& peer, YmodemReplyPolicy policy = {});
    ~ScriptedBootLoader();
    ScriptedBootLoader(const ScriptedBootLoader&) = delete;
    ScriptedBootLoader& operator=(const ScriptedBootLoader&) = delete;

    // Makes the receiver the peer's handler again (after a test lent the line to a controller).
    void Attach();
    // Writes the receiver's "C".
    void AnnounceReady();
    // Says "C" every `interval` until the first block arrives, as a waiting boot loader does.
    void AnnounceEvery(std::chrono::milliseconds interval);
    // Every answer waits this long before it goes out: a slow boot loader.
    void SetReplyDelay(std::chrono::milliseconds delay);

    std::vector<YmodemItem> Items() const;
    // Bytes that started no block and were dropped.
    size_t StrayBytes() const;
    // The data of each new intact block in order, cut to the size the header announced.
    Bytes Image() const;
    // The header's name and size fields as text.
    std::string FileName() const;
    std::string SizeField() const;

    static uint16_t Crc(const Bytes& field);

private:
    PtyPeer::Answer Receive(std::vector<uint8_t>& pending);
    Bytes UsualReply(const YmodemItem& item) const;
    void Record(const YmodemItem& item);

    PtyPeer& m_peer;
    YmodemReplyPolicy m_policy;
    mutable std::mutex m_mutex;
    std::vector<YmodemItem> m_items;
    size_t m_strayBytes = 0;
    Bytes m_data;
    std::string m_fileName;
    std::string m_sizeField;
    int m_lastNumber = 0; // data blocks count from 1
    bool m_batchEnded = false;
    std::chrono::milliseconds m_replyDelay{0};
    bool m_stopAnnouncing = false;
    std::condition_variable m_wake;
    std::thread m_announcer;
};

} // namespace kestrova::test
