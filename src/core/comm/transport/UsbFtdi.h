// A byte-stream transport over an FTDI USB device, opened by its serial number.
#pragma once

#include "KOVA/CommInterface.h"
#include "platform/FtdiAccess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

struct FtdiDeviceRecord {
    int32_t index = 0; // position in the device information list
    uint32_t usbId = 0;
    std::string serialNumber;
    std::string description;
    int handle = -1;
    uint32_t type = 0;
    uint32_t locationId = 0;
    uint32_t flags = 0;
};

// Only adapters carry this in their serial number; other FTDI devices are not ours to probe.
constexpr std::string_view kAdapterSerialMark = "QX";
// Devices of the information list that Enumerate examines.
constexpr int kMaxFtdiDevicesExamined = 32;

class CUsbFtdi final : public CCommInterface {
public:
    // Closed and nameless: for Enumerate.
    explicit CUsbFtdi(std::shared_ptr<FtdiAccess> access);
    // Opens the device at once and resets it; stays closed when the open fails.
    CUsbFtdi(std::shared_ptr<FtdiAccess> access, std::string_view serialNumber);
    ~CUsbFtdi() override;

    bool Open() override;
    // False on a closed device.
    bool Close() override;
    int Read(std::span<uint8_t> buffer) override;
    int Write(std::span<const uint8_t> data) override;
    void Purge() override;
    // extra = latency timer in ms.
    bool SetTimeouts(int readMs, int writeMs, int extra) override;
    int BytesAvailable() override;

    // Refills the record list with the attached devices whose serial number marks an adapter.
    // The number of records, or -1 when the device list could not be read.
    int Enumerate();
    const std::vector<FtdiDeviceRecord>& Devices() const { return m_devices; }

private:
    std::shared_ptr<FtdiAccess> m_access;
    std::vector<FtdiDeviceRecord> m_devices;
};

} // namespace kestrova
