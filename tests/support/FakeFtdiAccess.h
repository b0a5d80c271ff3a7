// A stand-in FTDI layer: a scripted device list and devices that open, fail or stay silent, so
// the FTDI transport and the scan can be tested without hardware.
#pragma once

#include "ScriptedLink.h"
#include "platform/FtdiAccess.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrova::test {

class FakeFtdiAccess final : public FtdiAccess {
public:
    std::vector<FtdiDeviceInfo> devices;
    // Serial numbers that open; each opened device reads what `incoming` holds for it.
    std::vector<std::string> openable;
    std::map<std::string, Bytes> incoming;
    // Bytes that arrive right after a purge of that device.
    std::map<std::string, Bytes> arrivingAfterPurge;
    // The device's answer to what the program writes to it, appended to its incoming bytes.
    std::function<std::vector<Bytes>(const std::string& serialNumber, const Bytes& written)>
        respond;

    bool failList = false;
    bool failFetch = false;
    bool failReset = false;
    bool failPurge = false;
    bool failTimeouts = false;
    bool failLatency = false;

    // What the program did.
    std::vector<std::string> opened;
    int resets = 0;
    int closes = 0;
    int purges = 0;
    int latencyMs = -1;
    std::vector<Bytes> writes;
    int OpenCount() const { return static_cast<int>(m_open.size()); }

    FtdiStatus OpenBySerial(std::string_view serialNumber, int& handle) override;
    FtdiStatus Reset(int handle) override;
    FtdiStatus Close(int handle) override;
    FtdiStatus Read(int handle, std::span<uint8_t> buffer, int& bytesRead) override;
    FtdiStatus Write(int handle, std::span<const uint8_t> data, int& bytesWritten) override;
    FtdiStatus Purge(int handle) override;
    FtdiStatus SetTimeouts(int handle, int readMs, int writeMs) override;
    FtdiStatus SetLatencyTimer(int handle, uint8_t milliseconds) override;
    FtdiStatus GetQueueStatus(int handle, int& receivedBytes) override;
    FtdiStatus CreateDeviceInfoList(int& deviceCount) override;
    FtdiStatus GetDeviceInfoList(std::span<FtdiDeviceInfo> list, int& count) override;

private:
    std::map<int, std::string> m_open;
    int m_nextHandle = 10;
};

// A device list entry with this serial number and description.
FtdiDeviceInfo FtdiDevice(std::string serialNumber, std::string description = "USB-CAN");

} // namespace kestrova::test
