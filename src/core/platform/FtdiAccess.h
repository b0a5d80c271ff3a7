// The FTDI USB calls the transports make, as one small interface, so the transports and the scan
// can be driven by a stand-in where no FTDI hardware is attached.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

// 0 on success, anything else is a failure; the value is not interpreted further.
using FtdiStatus = int;
constexpr FtdiStatus kFtdiOk = 0;
constexpr FtdiStatus kFtdiFailed = 1;

// Serial numbers and descriptions are cut to what the device list's fixed fields hold.
constexpr size_t kFtdiSerialMax = 15;
constexpr size_t kFtdiDescriptionMax = 63;

// One entry of the device information list.
struct FtdiDeviceInfo {
    uint32_t flags = 0;
    uint32_t type = 0;
    uint32_t usbId = 0; // vendor id << 16 | product id
    uint32_t locationId = 0;
    std::string serialNumber;
    std::string description;
    int handle = -1;
};

class FtdiAccess {
public:
    virtual ~FtdiAccess() = default;

    virtual FtdiStatus OpenBySerial(std::string_view serialNumber, int& handle) = 0;
    virtual FtdiStatus Reset(int handle) = 0;
    virtual FtdiStatus Close(int handle) = 0;
    virtual FtdiStatus Read(int handle, std::span<uint8_t> buffer, int& bytesRead) = 0;
    virtual FtdiStatus Write(int handle, std::span<const uint8_t> data, int& bytesWritten) = 0;
    // Drops the receive and transmit buffers.
    virtual FtdiStatus Purge(int handle) = 0;
    virtual FtdiStatus SetTimeouts(int handle, int readMs, int writeMs) = 0;
    virtual FtdiStatus SetLatencyTimer(int handle, uint8_t milliseconds) = 0;
    virtual FtdiStatus GetQueueStatus(int handle, int& receivedBytes) = 0;
    // Takes a snapshot of the attached devices; GetDeviceInfoList reads that snapshot.
    virtual FtdiStatus CreateDeviceInfoList(int& deviceCount) = 0;
    // Fills up to list.size() entries in snapshot order; count = entries filled.
    virtual FtdiStatus GetDeviceInfoList(std::span<FtdiDeviceInfo> list, int& count) = 0;
};

// The machine's FTDI devices through libftdi1. Devices that the kernel's serial driver has bound
// are left to it: they stay reachable as their ttyUSB port.
std::shared_ptr<FtdiAccess> MakeSystemFtdiAccess();

} // namespace kestrova
