/*
 * Implements FtdiAccess over libftdi1. Each opened device gets its own ftdi_context, kept in a map
 * under an integer handle that the per-handle calls look up while holding one mutex. libftdi has
 * no receive-queue count, so Read and GetQueueStatus pull whatever the chip holds into a
 * per-device byte queue and serve from it. Enumeration uses a fresh context on each call, and
 * CreateDeviceInfoList stores the descriptions as a snapshot that GetDeviceInfoList copies out.
 */
#include "platform/FtdiAccess.h"

#include "platform/Clock.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace kestrova {
namespace {

using ContextPtr = std::unique_ptr<ftdi_context, decltype(&ftdi_free)>;

// Returns a null ContextPtr when ftdi_new fails, and callers check for that before use.
ContextPtr NewContext() {
    ftdi_context* context = ftdi_new();
    if (context != nullptr) {
        // Never pull a device away from the kernel driver: a program may have its tty open.
        context->module_detach_mode = DONT_DETACH_SIO_MODULE;
    }
    return ContextPtr(context, &ftdi_free);
}

struct DeviceList {
    ftdi_device_list* head = nullptr;
    // Frees the list that ftdi_usb_find_all filled, on every return path of the enumerating
    // methods.
    ~DeviceList() { ftdi_list_free2(head); }
};

FtdiDeviceInfo DescribeDevice(ftdi_context* context, libusb_device* device) {
    FtdiDeviceInfo info;
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) == 0) {
        // usbId stays 0 when the descriptor cannot be read.
        info.usbId = (static_cast<uint32_t>(descriptor.idVendor) << 16) | descriptor.idProduct;
    }
    // The bus number is shifted past four bits and then the port is added: bus 1, port 3 gives
    // 0x13.
    info.locationId = (static_cast<uint32_t>(libusb_get_bus_number(device)) << 4) |
                      libusb_get_port_number(device);
    char description[kFtdiDescriptionMax + 1] = {};
    char serial[kFtdiSerialMax + 1] = {};
    // A device we may not open (no udev rule) still appears, with empty strings.
    if (ftdi_usb_get_strings(context, device, nullptr, 0, description, sizeof description, serial,
                             sizeof serial) == 0) {
        info.description = description;
        info.serialNumber = serial;
    }
    return info;
}

class LibFtdiAccess final : public FtdiAccess {
public:
    // Closes every device still open; the contexts themselves are freed by their ContextPtr when
    // the map goes.
    ~LibFtdiAccess() override {
        for (auto& [handle, device] : m_devices) {
            ftdi_usb_close(device.context.get());
        }
    }

    FtdiStatus OpenBySerial(std::string_view serialNumber, int& handle) override {
        ContextPtr context = NewContext();
        if (!context) {
            return kFtdiFailed;
        }
        DeviceList list;
        if (ftdi_usb_find_all(context.get(), &list.head, 0, 0) < 0) {
            return kFtdiFailed;
        }
        for (ftdi_device_list* entry = list.head; entry != nullptr; entry = entry->next) {
            // The first device whose serial number equals the one asked for is opened, and later
            // matches are not looked at.
            if (DescribeDevice(context.get(), entry->dev).serialNumber != serialNumber) {
                continue;
            }
            if (ftdi_usb_open_dev(context.get(), entry->dev) != 0) {
                // On failure the context is freed when the function returns, and no handle is
                // given out.
                return kFtdiFailed;
            }
            std::lock_guard<std::mutex> hold(m_lock);
            // Handles count up from 1 and are never reused, so a closed handle cannot reach a
            // later device.
            handle = m_nextHandle++;
            m_devices.emplace(handle, OpenDevice{std::move(context), {}});
            return kFtdiOk;
        }
        return kFtdiFailed;
    }

    FtdiStatus Reset(int handle) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenDevice* device = Find(handle);
        return device != nullptr && ftdi_usb_reset(device->context.get()) == 0 ? kFtdiOk
                                                                               : kFtdiFailed;
    }

    FtdiStatus Close(int handle) override {
        std::lock_guard<std::mutex> hold(m_lock);
        auto found = m_devices.find(handle);
        if (found == m_devices.end()) {
            return kFtdiFailed;
        }
        // The entry is erased even when ftdi_usb_close fails, so the handle is gone either way.
        const int result = ftdi_usb_close(found->second.context.get());
        m_devices.erase(found);
        return result == 0 ? kFtdiOk : kFtdiFailed;
    }

    FtdiStatus Read(int handle, std::span<uint8_t> buffer, int& bytesRead) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenDevice* device = Find(handle);
        if (device == nullptr) {
            return kFtdiFailed;
        }
        // The deadline uses the read timeout that SetTimeouts stores in the context, and a timeout
        // of 0 still allows one pull.
        const uint64_t deadline = TickCountMs() + device->context->usb_read_timeout;
        // Keeps pulling until the buffer can be filled or the deadline passes. Bytes already
        // queued count, so a buffer of 8 with 3 queued needs 5 more.
        while (device->received.size() < buffer.size()) {
            if (!Pull(*device)) {
                return kFtdiFailed;
            }
            if (TickCountMs() >= deadline) {
                break;
            }
        }
        // A short read still returns kFtdiOk with its count, and bytes beyond the buffer stay
        // queued for the next Read.
        const size_t count = std::min(buffer.size(), device->received.size());
        std::copy_n(device->received.begin(), count, buffer.begin());
        device->received.erase(device->received.begin(),
                               device->received.begin() + static_cast<std::ptrdiff_t>(count));
        bytesRead = static_cast<int>(count);
        return kFtdiOk;
    }

    FtdiStatus Write(int handle, std::span<const uint8_t> data, int& bytesWritten) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenDevice* device = Find(handle);
        if (device == nullptr) {
            return kFtdiFailed;
        }
        const int written =
            ftdi_write_data(device->context.get(), data.data(), static_cast<int>(data.size()));
        if (written < 0) {
            return kFtdiFailed;
        }
        bytesWritten = written;
        return kFtdiOk;
    }

    FtdiStatus Purge(int handle) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenDevice* device = Find(handle);
        if (device == nullptr) {
            return kFtdiFailed;
        }
        // Bytes already pulled into the queue are dropped as well, or a purge would leave old data
        // for Read.
        device->received.clear();
        return ftdi_tcioflush(device->context.get()) == 0 ? kFtdiOk : kFtdiFailed;
    }

    FtdiStatus SetTimeouts(int handle, int readMs, int writeMs) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenDevice* device = Find(handle);
        if (device == nullptr) {
            return kFtdiFailed;
        }
        // These are libftdi's USB transfer timeouts, and Read also takes its deadline from
        // usb_read_timeout.
        device->context->usb_read_timeout = readMs;
        device->context->usb_write_timeout = writeMs;
        return kFtdiOk;
    }

    FtdiStatus SetLatencyTimer(int handle, uint8_t milliseconds) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenDevice* device = Find(handle);
        return device != nullptr && ftdi_set_latency_timer(device->context.get(), milliseconds) == 0
                   ? kFtdiOk
                   : kFtdiFailed;
    }

    FtdiStatus GetQueueStatus(int handle, int& receivedBytes) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenDevice* device = Find(handle);
        if (device == nullptr || !Pull(*device)) {
            return kFtdiFailed;
        }
        // One pull, then the queued count: bytes move from the chip into the queue and are not
        // read away.
        receivedBytes = static_cast<int>(device->received.size());
        return kFtdiOk;
    }

    FtdiStatus CreateDeviceInfoList(int& deviceCount) override {
        ContextPtr context = NewContext();
        if (!context) {
            return kFtdiFailed;
        }
        DeviceList list;
        if (ftdi_usb_find_all(context.get(), &list.head, 0, 0) < 0) {
            return kFtdiFailed;
        }
        std::vector<FtdiDeviceInfo> snapshot;
        for (ftdi_device_list* entry = list.head; entry != nullptr; entry = entry->next) {
            snapshot.push_back(DescribeDevice(context.get(), entry->dev));
        }
        // The list is built without the lock, and only the replacement of the earlier snapshot
        // holds it.
        std::lock_guard<std::mutex> hold(m_lock);
        m_snapshot = std::move(snapshot);
        deviceCount = static_cast<int>(m_snapshot.size());
        return kFtdiOk;
    }

    FtdiStatus GetDeviceInfoList(std::span<FtdiDeviceInfo> list, int& count) override {
        std::lock_guard<std::mutex> hold(m_lock);
        // Before any CreateDeviceInfoList the snapshot is empty, so count is 0 and the result is
        // still kFtdiOk.
        const size_t filled = std::min(list.size(), m_snapshot.size());
        std::copy_n(m_snapshot.begin(), filled, list.begin());
        count = static_cast<int>(filled);
        return kFtdiOk;
    }

private:
    struct OpenDevice {
        ContextPtr context;
        // libftdi has no receive-queue count: what a poll brought in waits here for Read.
        std::vector<uint8_t> received;
    };

    OpenDevice* Find(int handle) {
        auto found = m_devices.find(handle);
        return found == m_devices.end() ? nullptr : &found->second;
    }

    // Takes whatever the chip has buffered; returns within one latency period when it is empty.
    static bool Pull(OpenDevice& device) {
        // At most 4096 bytes per pull; anything more stays on the chip for the next pull.
        uint8_t chunk[4096];
        const int count = ftdi_read_data(device.context.get(), chunk, sizeof chunk);
        if (count < 0) {
            return false;
        }
        // A count of 0 appends nothing and still succeeds.
        device.received.insert(device.received.end(), chunk, chunk + count);
        return true;
    }

    // Guards the device map, the handle counter and the snapshot. Per-handle calls hold it for
    // their whole run, including Read's polling, so calls on other handles wait meanwhile.
    std::mutex m_lock;
    std::map<int, OpenDevice> m_devices;
    int m_nextHandle = 1;
    std::vector<FtdiDeviceInfo> m_snapshot;
};

} // namespace

// Each call makes a separate instance with its own handles and snapshot.
std::shared_ptr<FtdiAccess> MakeSystemFtdiAccess() {
    return std::make_shared<LibFtdiAccess>();
}

} // namespace kestrova
