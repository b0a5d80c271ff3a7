/*
 * Adapts an FtdiAccess object to the byte-stream interface. Each call forwards to it with the
 * stored handle and turns any status other than kFtdiOk into a failure value (false or -1). The
 * handle is set only after OpenBySerial succeeds, in Open or in the serial-number constructor.
 * Enumerate stands apart: it fills m_devices with the attached devices whose serial number
 * contains the adapter mark.
 */
#include "comm/transport/UsbFtdi.h"

#include <algorithm>

namespace kestrova {
namespace {

// Serial numbers longer than this are cut before they become the name passed to OpenBySerial.
constexpr size_t kMaxNameLength = 32;

} // namespace

CUsbFtdi::CUsbFtdi(std::shared_ptr<FtdiAccess> access) : m_access(std::move(access)) {}

// Opens as Open does, but the reset result is ignored, so the handle stays set even when the reset
// fails.
CUsbFtdi::CUsbFtdi(std::shared_ptr<FtdiAccess> access, std::string_view serialNumber)
    : CCommInterface(serialNumber.substr(0, kMaxNameLength)), m_access(std::move(access)) {
    int handle = -1;
    if (m_access && m_access->OpenBySerial(m_name, handle) == kFtdiOk) {
        m_handle = handle;
        // A device that does not take the reset may still talk; the adapter start-up decides.
        m_access->Reset(m_handle);
    }
}

CUsbFtdi::~CUsbFtdi() {
    if (IsOpen()) {
        Close();
    }
}

// Calling Open on an open device returns true without touching it. When the reset fails, false is
// returned but the handle is kept.
bool CUsbFtdi::Open() {
    if (IsOpen()) {
        return true;
    }
    int handle = -1;
    if (!m_access || m_access->OpenBySerial(m_name, handle) != kFtdiOk) {
        return false;
    }
    m_handle = handle;
    return m_access->Reset(m_handle) == kFtdiOk;
}

bool CUsbFtdi::Close() {
    if (!IsOpen()) {
        return false;
    }
    // When the driver refuses to close, the handle is kept so a later Close can try again.
    if (m_access->Close(m_handle) != kFtdiOk) {
        return false;
    }
    m_handle = -1;
    return true;
}

int CUsbFtdi::Read(std::span<uint8_t> buffer) {
    int count = 0;
    if (!IsOpen() || m_access->Read(m_handle, buffer, count) != kFtdiOk) {
        return -1;
    }
    return count;
}

int CUsbFtdi::Write(std::span<const uint8_t> data) {
    int count = 0;
    if (!IsOpen() || m_access->Write(m_handle, data, count) != kFtdiOk) {
        return -1;
    }
    return count;
}

void CUsbFtdi::Purge() {
    if (!IsOpen() || m_access->Purge(m_handle) != kFtdiOk) {
        return;
    }
    // Only what is waiting now: a device that keeps sending must not hold the caller here.
    const int waiting = BytesAvailable();
    if (waiting > 0) {
        // Sized to the count taken just before, so bytes that arrive after it stay queued.
        std::vector<uint8_t> discard(static_cast<size_t>(waiting));
        Read(discard);
    }
}

bool CUsbFtdi::SetTimeouts(int readMs, int writeMs, int extra) {
    if (!IsOpen() || m_access->SetTimeouts(m_handle, readMs, writeMs) != kFtdiOk) {
        return false;
    }
    // The third argument becomes the latency timer, clamped into a byte (300 becomes 255, -5
    // becomes 0). Its result does not change the return value.
    m_access->SetLatencyTimer(m_handle, static_cast<uint8_t>(std::clamp(extra, 0, 255)));
    return true;
}

int CUsbFtdi::BytesAvailable() {
    int count = 0;
    if (!IsOpen() || m_access->GetQueueStatus(m_handle, count) != kFtdiOk) {
        return -1;
    }
    return count;
}

int CUsbFtdi::Enumerate() {
    // Cleared first, so the list is empty after any failure.
    m_devices.clear();
    int count = 0;
    if (!m_access || m_access->CreateDeviceInfoList(count) != kFtdiOk) {
        return -1;
    }
    if (count <= 0) {
        return 0;
    }
    // The list is fetched whole so a long list cannot overrun; only its head is examined.
    std::vector<FtdiDeviceInfo> list(static_cast<size_t>(count));
    int filled = 0;
    if (m_access->GetDeviceInfoList(list, filled) != kFtdiOk) {
        return -1;
    }
    // Example: a driver that reports 40 devices and fills 40 gets only the first 32 examined. If
    // it fills fewer than it reports, only the filled entries are read.
    const int examined = std::min({filled, count, kMaxFtdiDevicesExamined});
    for (int i = 0; i < examined; ++i) {
        const FtdiDeviceInfo& info = list[static_cast<size_t>(i)];
        if (info.serialNumber.find(kAdapterSerialMark) == std::string::npos) {
            continue;
        }
        // The index is the position in the driver's list, not in m_devices, so skipped devices
        // leave gaps in the numbering.
        m_devices.push_back({i, info.usbId, info.serialNumber, info.description, info.handle,
                             info.type, info.locationId, info.flags});
    }
    return static_cast<int>(m_devices.size());
}

} // namespace kestrova
