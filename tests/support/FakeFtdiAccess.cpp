/*
 * Implements FtdiAccess on in-memory state a test fills in and inspects afterwards. Opening a
 * listed serial number creates a handle mapped to that serial; Read, Write, Purge and
 * GetQueueStatus then work on the per-serial `incoming` queue, which `respond` extends after each
 * write. The counters and the `opened` and `writes` lists record calls, and each fail flag makes
 * its matching call return kFtdiFailed.
 */
#include "FakeFtdiAccess.h"

#include <algorithm>

namespace kestrova::test {

FtdiDeviceInfo FtdiDevice(std::string serialNumber, std::string description) {
    FtdiDeviceInfo info;
    info.serialNumber = std::move(serialNumber);
    info.description = std::move(description);
    info.usbId = 0x04036001;
    return info;
}

FtdiStatus FakeFtdiAccess::OpenBySerial(std::string_view serialNumber, int& handle) {
    // Every attempt is recorded, including those that fail.
    opened.emplace_back(serialNumber);
    if (std::find(openable.begin(), openable.end(), serialNumber) == openable.end()) {
        return kFtdiFailed;
    }
    // Handles start at 10 and only grow, so a closed handle is never handed out again.
    handle = m_nextHandle++;
    m_open[handle] = std::string(serialNumber);
    return kFtdiOk;
}

FtdiStatus FakeFtdiAccess::Reset(int handle) {
    // Counted before the check, so failed resets count too.
    ++resets;
    return m_open.contains(handle) && !failReset ? kFtdiOk : kFtdiFailed;
}

FtdiStatus FakeFtdiAccess::Close(int handle) {
    ++closes;
    // Closing an unknown or already closed handle fails, but still counts in `closes`.
    return m_open.erase(handle) == 1 ? kFtdiOk : kFtdiFailed;
}

FtdiStatus FakeFtdiAccess::Read(int handle, std::span<uint8_t> buffer, int& bytesRead) {
    if (!m_open.contains(handle)) {
        return kFtdiFailed;
    }
    Bytes& waiting = incoming[m_open[handle]];
    // Hands over at most what the buffer holds and leaves the rest queued; an empty queue gives 0
    // bytes with kFtdiOk.
    const size_t count = std::min(buffer.size(), waiting.size());
    std::copy_n(waiting.begin(), count, buffer.begin());
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(count));
    bytesRead = static_cast<int>(count);
    return kFtdiOk;
}

FtdiStatus FakeFtdiAccess::Write(int handle, std::span<const uint8_t> data, int& bytesWritten) {
    if (!m_open.contains(handle)) {
        return kFtdiFailed;
    }
    writes.emplace_back(data.begin(), data.end());
    bytesWritten = static_cast<int>(data.size());
    if (respond) {
        const std::string& serial = m_open[handle];
        // Each returned answer is appended to the device's queue, so the next Read or
        // GetQueueStatus already sees it.
        for (const Bytes& answer : respond(serial, writes.back())) {
            Bytes& waiting = incoming[serial];
            waiting.insert(waiting.end(), answer.begin(), answer.end());
        }
    }
    return kFtdiOk;
}

FtdiStatus FakeFtdiAccess::Purge(int handle) {
    ++purges;
    if (!m_open.contains(handle) || failPurge) {
        return kFtdiFailed;
    }
    const std::string& serial = m_open[handle];
    // Everything queued is dropped and replaced by the after-purge bytes, which are then cleared
    // so they arrive only once.
    incoming[serial] = arrivingAfterPurge[serial];
    arrivingAfterPurge[serial].clear();
    return kFtdiOk;
}

// The time-out values are not kept; only the handle and failTimeouts decide the result.
FtdiStatus FakeFtdiAccess::SetTimeouts(int handle, int, int) {
    return m_open.contains(handle) && !failTimeouts ? kFtdiOk : kFtdiFailed;
}

FtdiStatus FakeFtdiAccess::SetLatencyTimer(int handle, uint8_t milliseconds) {
    if (!m_open.contains(handle) || failLatency) {
        return kFtdiFailed;
    }
    latencyMs = milliseconds;
    return kFtdiOk;
}

FtdiStatus FakeFtdiAccess::GetQueueStatus(int handle, int& receivedBytes) {
    if (!m_open.contains(handle)) {
        return kFtdiFailed;
    }
    receivedBytes = static_cast<int>(incoming[m_open[handle]].size());
    return kFtdiOk;
}

FtdiStatus FakeFtdiAccess::CreateDeviceInfoList(int& deviceCount) {
    if (failList) {
        return kFtdiFailed;
    }
    deviceCount = static_cast<int>(devices.size());
    return kFtdiOk;
}

FtdiStatus FakeFtdiAccess::GetDeviceInfoList(std::span<FtdiDeviceInfo> list, int& count) {
    if (failFetch) {
        return kFtdiFailed;
    }
    // A list shorter than `devices` gets only the first entries, and `count` says how many.
    const size_t filled = std::min(list.size(), devices.size());
    std::copy_n(devices.begin(), filled, list.begin());
    count = static_cast<int>(filled);
    return kFtdiOk;
}

} // namespace kestrova::test
