// FTDI device layer over sysfs: builds the device list, hands out handles and reports COM port numbers.
#include "measure/ftdi/FtdiDriver.h"

#include "core/AnsiText.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace varnis::ftdi
{

namespace
{

namespace fs = std::filesystem;

struct DeviceInfo {
    int index = 0; // k of ttyUSB<k>
    std::string product;
    std::string serial;
    std::uint32_t id = 0;
};

struct Layer {
    std::mutex mutex;
    std::vector<DeviceInfo> list;              // built by the last ListDevices
    std::map<std::uint32_t, int> openByHandle; // handle -> k
    std::uint32_t nextHandle = 1;
};

Layer &layer()
{
    static Layer instance;
    return instance;
}

fs::path sysRoot()
{
    const char *dir = std::getenv("VARNIS_SYS_DIR");
    return fs::path(dir && *dir ? dir : "/sys");
}

fs::path serialDevicesDir()
{
    return sysRoot() / "bus" / "usb-serial" / "devices";
}

std::string ttyName(int index)
{
    return "ttyUSB" + std::to_string(index);
}

// k of a name "ttyUSB<k>"; other names are not serial converters of ours.
std::optional<int> ttyIndex(const std::string &name)
{
    static const std::string prefix = "ttyUSB";
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 6 ||
        name.compare(0, prefix.size(), prefix))
        return std::nullopt;
    int k = 0;
    const char *first = name.data() + prefix.size();
    const char *last = name.data() + name.size();
    auto [end, ec] = std::from_chars(first, last, k);
    if (ec != std::errc() || end != last || *first == '+' || *first == '-')
        return std::nullopt;
    return k;
}

// A sysfs attribute without its line end; empty when missing or unreadable. A read error (an attribute of
// a device going away, a folder in its place) must not escape: the stream's read turns it into a state.
std::string readAttribute(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::string text;
    char buffer[512];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        text.append(buffer, std::size_t(in.gcount()));
    if (in.bad())
        return std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::uint32_t hexValue(const std::string &text)
{
    std::uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value & 0xffff;
}

std::string lowerCase(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The USB device of a tty: the first ancestor of its resolved directory that holds idVendor.
std::optional<fs::path> usbDeviceOf(const fs::path &ttyDir)
{
    std::error_code ec;
    fs::path dir = fs::canonical(ttyDir, ec);
    if (ec)
        return std::nullopt;
    while (dir.has_parent_path() && dir != dir.parent_path()) {
        dir = dir.parent_path();
        if (fs::exists(dir / "idVendor", ec))
            return dir;
    }
    return std::nullopt;
}

std::vector<DeviceInfo> scanDevices()
{
    std::vector<DeviceInfo> devices;
    std::error_code ec;
    fs::directory_iterator it(serialDevicesDir(), ec);
    if (ec)
        return devices;
    for (const fs::directory_entry &entry : it) {
        std::optional<int> k = ttyIndex(entry.path().filename().string());
        if (!k)
            continue;
        std::optional<fs::path> usb = usbDeviceOf(entry.path());
        if (!usb)
            continue;
        const std::string vendor = lowerCase(readAttribute(*usb / "idVendor"));
        if (vendor != "0403")
            continue;
        DeviceInfo info;
        info.index = *k;
        info.product = readAttribute(*usb / "product");
        info.serial = readAttribute(*usb / "serial");
        info.id = hexValue(vendor) << 16 | hexValue(readAttribute(*usb / "idProduct"));
        devices.push_back(std::move(info));
    }
    std::sort(devices.begin(), devices.end(),
              [](const DeviceInfo &a, const DeviceInfo &b) { return a.index < b.index; });
    return devices;
}

// Copies a sysfs text (UTF-8) into a fixed 8-bit field in the ANSI code page, as the driver hands its
// strings out; cut to leave room for the terminating NUL.
template <std::size_t N> void copyField(char (&field)[N], const std::string &text)
{
    const QByteArray ansi =
        ToAnsi(QString::fromUtf8(text.data(), qsizetype(text.size())), SystemAnsiCodePage());
    std::memset(field, 0, N);
    std::memcpy(field, ansi.constData(), std::min(std::size_t(ansi.size()), N - 1));
}

std::uint32_t handleOf(const Layer &l, int index)
{
    for (const auto &[handle, k] : l.openByHandle)
        if (k == index)
            return handle;
    return 0;
}

} // namespace

FtStatus ListDevices(std::uint32_t *count)
{
    std::vector<DeviceInfo> devices = scanDevices();
    Layer &l = layer();
    std::lock_guard lock(l.mutex);
    l.list = std::move(devices);
    if (!count)
        return FtInvalidParameter;
    *count = std::uint32_t(l.list.size());
    return FtOk;
}

FtStatus ReadDeviceList(DeviceListNode *list, std::uint32_t *count)
{
    if (!list || !count)
        return FtInvalidParameter;
    Layer &l = layer();
    std::lock_guard lock(l.mutex);
    const std::uint32_t n = std::min<std::uint32_t>(*count, std::uint32_t(l.list.size()));
    for (std::uint32_t i = 0; i < n; ++i) {
        const DeviceInfo &info = l.list[i];
        DeviceListNode &node = list[i];
        node.ftHandle = handleOf(l, info.index);
        node.Flags = node.ftHandle ? FtFlagOpened : 0;
        node.Type = 0;
        node.ID = info.id;
        node.LocId = 0;
        copyField(node.SerialNumber, info.serial);
        copyField(node.Description, info.product);
    }
    *count = n;
    return FtOk;
}

FtStatus OpenDevice(std::uint32_t index, std::uint32_t *handle)
{
    if (!handle)
        return FtInvalidParameter;
    Layer &l = layer();
    std::lock_guard lock(l.mutex);
    if (index >= l.list.size())
        return FtDeviceNotFound;
    const int k = l.list[index].index;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(serialDevicesDir() / ttyName(k), ec)))
        return FtDeviceNotFound; // unplugged since the list was built
    if (handleOf(l, k))
        return FtDeviceNotOpened; // one open handle per device, as the driver allows
    while (l.nextHandle == 0 || l.openByHandle.count(l.nextHandle))
        ++l.nextHandle;
    const std::uint32_t h = l.nextHandle++;
    l.openByHandle[h] = k;
    *handle = h;
    return FtOk;
}

FtStatus GetDeviceComPort(std::uint32_t handle, std::int32_t *comPort)
{
    if (!comPort)
        return FtInvalidParameter;
    Layer &l = layer();
    std::lock_guard lock(l.mutex);
    auto it = l.openByHandle.find(handle);
    if (it == l.openByHandle.end())
        return FtInvalidHandle;
    *comPort = it->second + 1;
    return FtOk;
}

FtStatus CloseDevice(std::uint32_t handle)
{
    Layer &l = layer();
    std::lock_guard lock(l.mutex);
    return l.openByHandle.erase(handle) ? FtOk : FtInvalidHandle;
}

} // namespace varnis::ftdi
