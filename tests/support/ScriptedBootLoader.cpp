/*
 * Plays a YMODEM-CRC receiver as the PtyPeer's handler. Receive runs on the peer thread and splits
 * the pending bytes into items: single EOT bytes, SOH or STX blocks, and stray bytes that are
 * counted and dropped. Each item is answered with UsualReply, optionally replaced by the policy,
 * and recorded with Record, which builds the file name, size text and data. All this state sits
 * under m_mutex so the accessors can read it from the test's thread; the announcer thread sends
 * 'C' until the first item arrives or the object is destroyed.
 */
#include "ScriptedBootLoader.h"

#include <algorithm>
#include <cstdlib>

namespace kestrova::test {
namespace {

constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;

size_t BlockSize(uint8_t start) {
    // Start byte, block number, complement and two CRC bytes add 5: SOH gives 133 bytes, STX 1029.
    return start == kStx ? 1024 + 5 : 128 + 5;
}

} // namespace

ScriptedBootLoader::ScriptedBootLoader(PtyPeer& peer, YmodemReplyPolicy policy)
    : m_peer(peer), m_policy(std::move(policy)) {
    Attach();
}

ScriptedBootLoader::~ScriptedBootLoader() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Set under the lock so the announcer sees it when it rechecks its loop condition after
        // waking.
        m_stopAnnouncing = true;
    }
    m_wake.notify_all();
    if (m_announcer.joinable()) {
        m_announcer.join();
    }
    // Detached last; SetHandler waits for a running Receive, so no call reaches the object after
    // this.
    m_peer.SetHandler({});
}

void ScriptedBootLoader::Attach() {
    m_peer.SetHandler([this](std::vector<uint8_t>& pending) { return Receive(pending); });
}

void ScriptedBootLoader::AnnounceEvery(std::chrono::milliseconds interval) {
    // Only one announcer per object: the thread stays joinable until the destructor joins it, even
    // once it has ended.
    if (m_announcer.joinable()) {
        return;
    }
    m_announcer = std::thread([this, interval] {
        std::unique_lock<std::mutex> hold(m_mutex);
        while (!m_stopAnnouncing && m_items.empty()) {
            const uint8_t ready[] = {'C'};
            m_peer.Send(ready);
            // wait_for releases the lock while waiting; Record's notify_all ends the wait early
            // once an item is recorded.
            m_wake.wait_for(hold, interval);
        }
    });
}

void ScriptedBootLoader::AnnounceReady() {
    const uint8_t ready[] = {'C'};
    m_peer.Send(ready);
}

void ScriptedBootLoader::SetReplyDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_replyDelay = delay;
}

// CRC-16 with polynomial 0x1021, start value 0, most significant bit first; an empty field gives
// 0.
uint16_t ScriptedBootLoader::Crc(const Bytes& field) {
    uint16_t crc = 0;
    for (const uint8_t byte : field) {
        crc ^= static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

PtyPeer::Answer ScriptedBootLoader::Receive(std::vector<uint8_t>& pending) {
    PtyPeer::Answer answer;
    while (!pending.empty()) {
        const uint8_t start = pending[0];
        YmodemItem item;
        item.start = start;
        if (start == kEot) {
            pending.erase(pending.begin());
            item.kind = YmodemItem::Kind::Eot;
            item.intact = true;
        } else if (start == kSoh || start == kStx) {
            const size_t size = BlockSize(start);
            // An incomplete block stays in `pending` for the next call, together with anything
            // after it.
            if (pending.size() < size) {
                break;
            }
            item.number = pending[1];
            item.complement = pending[2];
            item.field.assign(pending.begin() + 3, pending.begin() + static_cast<long>(size) - 2);
            // The CRC travels high byte first after the field.
            const uint16_t crc = static_cast<uint16_t>(pending[size - 2] << 8 | pending[size - 1]);
            // The complement check asks for number plus complement to be 255, e.g. block 1 with
            // 0xFE.
            item.intact = crc == Crc(item.field) && item.number + item.complement == 0xFF;
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(size));
            bool wrapped = false;
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                wrapped = m_lastNumber == 0xFF;
            }
            // A block numbered 0 is data when it is an STX block or when the last accepted block
            // was 255, so block 256 wrapping to 0 is taken as data.
            if (item.number != 0 || start == kStx || wrapped) {
                item.kind = YmodemItem::Kind::Data;
            } else {
                item.kind =
                    item.field[0] == 0 ? YmodemItem::Kind::EndOfBatch : YmodemItem::Kind::Header;
            }
        } else {
            pending.erase(pending.begin());
            std::lock_guard<std::mutex> hold(m_mutex);
            ++m_strayBytes;
            // Stray bytes are answered with nothing.
            continue;
        }
        Bytes reply;
        size_t index = 0;
        std::chrono::milliseconds delay{0};
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            // Computed before Record, so m_batchEnded reflects only earlier items; `index` is the
            // count before this one, starting at 0.
            reply = UsualReply(item);
            index = m_items.size();
            delay = m_replyDelay;
            Record(item);
        }
        if (m_policy) {
            // Called without the lock, so the policy may use Items() and the other accessors.
            reply = m_policy(item, index, std::move(reply));
        }
        if (!reply.empty()) {
            // An empty reply adds no piece, so the sender hears nothing for that item.
            answer.push_back({std::move(reply), delay});
        }
    }
    return answer;
}

Bytes ScriptedBootLoader::UsualReply(const YmodemItem& item) const {
    if (!item.intact) {
        // Any damaged item is refused, whatever its kind.
        return {kNak};
    }
    switch (item.kind) {
    case YmodemItem::Kind::Header:
        // After the header the 'C' asks the sender to start the data blocks.
        return {kAck, 'C'};
    case YmodemItem::Kind::Eot:
        // The sender's last EOT after the batch needs no answer.
        return m_batchEnded ? Bytes{} : Bytes{kAck};
    case YmodemItem::Kind::Data:
    case YmodemItem::Kind::EndOfBatch:
        return {kAck};
    }
    return {};
}

void ScriptedBootLoader::Record(const YmodemItem& item) {
    m_items.push_back(item);
    // Wakes the announcer so it stops saying 'C'.
    m_wake.notify_all();
    if (!item.intact) {
        return;
    }
    if (item.kind == YmodemItem::Kind::Header) {
        const auto nameEnd = std::find(item.field.begin(), item.field.end(), 0);
        m_fileName.assign(item.field.begin(), nameEnd);
        const auto sizeStart = nameEnd == item.field.end() ? nameEnd : nameEnd + 1;
        // The size field runs from after the name's terminating zero to the next zero; with no
        // zero at all both fields are the whole field and empty.
        m_sizeField.assign(sizeStart, std::find(sizeStart, item.field.end(), 0));
    } else if (item.kind == YmodemItem::Kind::Data && item.number == ((m_lastNumber + 1) & 0xFF)) {
        m_data.insert(m_data.end(), item.field.begin(), item.field.end());
        m_lastNumber = item.number;
    } else if (item.kind == YmodemItem::Kind::EndOfBatch) {
        m_batchEnded = true;
    }
}

std::vector<YmodemItem> ScriptedBootLoader::Items() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_items;
}

size_t ScriptedBootLoader::StrayBytes() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_strayBytes;
}

Bytes ScriptedBootLoader::Image() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    // strtoul stops at the first non-digit, so "1234 5670" gives 1234; an empty or non-numeric
    // field gives 0 and an empty image.
    const size_t size = std::strtoul(m_sizeField.c_str(), nullptr, 10);
    Bytes image = m_data;
    // Drops the padding of the last block, but never lengthens the data.
    image.resize(std::min(size, image.size()));
    return image;
}

std::string ScriptedBootLoader::FileName() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_fileName;
}

std::string ScriptedBootLoader::SizeField() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_sizeField;
}

} // namespace kestrova::test
