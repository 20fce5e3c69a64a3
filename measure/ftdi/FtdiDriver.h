// FTDI device layer: the five driver operations over sysfs, and the device list record they fill.
//
// A device is a ttyUSB<k> under <sys>/bus/usb-serial/devices whose USB device has idVendor 0403;
// <sys> is $VARNIS_SYS_DIR or /sys. Its COM port number is k + 1. Handles are small non-zero integers
// of this layer; a device counts as open until its handle is closed. All operations are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnis::ftdi
{

using FtStatus = std::uint32_t;

enum : FtStatus {
    FtOk = 0,
    FtInvalidHandle = 1,
    FtDeviceNotFound = 2,
    FtDeviceNotOpened = 3,
    FtInvalidParameter = 6,
};

// Bit of DeviceListNode::Flags: the device is open in this process.
inline constexpr std::uint32_t FtFlagOpened = 1;

// One entry of the device list; entries lie back to back, 100 bytes each.
struct DeviceListNode {
    std::uint32_t Flags;
    std::uint32_t Type;
    std::uint32_t ID; // vendor id << 16 | product id
    std::uint32_t LocId;
    char SerialNumber[16];  // 8-bit in the ANSI code page, NUL-terminated
    char Description[64];   // 8-bit in the ANSI code page, NUL-terminated
    std::uint32_t ftHandle; // handle when open in this process, else 0
};
static_assert(sizeof(DeviceListNode) == 100);
static_assert(offsetof(DeviceListNode, Flags) == 0);
static_assert(offsetof(DeviceListNode, Type) == 4);
static_assert(offsetof(DeviceListNode, ID) == 8);
static_assert(offsetof(DeviceListNode, LocId) == 12);
static_assert(offsetof(DeviceListNode, SerialNumber) == 16);
static_assert(offsetof(DeviceListNode, Description) == 32);
static_assert(offsetof(DeviceListNode, ftHandle) == 96);

// Builds the layer's list of attached FTDI devices (ordered by k) and writes its length.
FtStatus ListDevices(std::uint32_t *count);
// Fills entries of the list built by the last ListDevices. *count is the room in `list` on entry
// (so a list that grew since cannot overrun the caller's buffer) and the number of entries written on return.
FtStatus ReadDeviceList(DeviceListNode *list, std::uint32_t *count);
// Opens the device at `index` of the last built list and writes its new handle.
FtStatus OpenDevice(std::uint32_t index, std::uint32_t *handle);
// Writes the COM port number of an open device; an unknown handle leaves *comPort as it was.
FtStatus GetDeviceComPort(std::uint32_t handle, std::int32_t *comPort);
FtStatus CloseDevice(std::uint32_t handle);

} // namespace varnis::ftdi
