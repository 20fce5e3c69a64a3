// The FTDI lookup over a sysfs tree built from the input: any tree is walked without harm, every listed
// text is NUL-terminated, and no walk leaves a device open behind it.
//
// Input: one device per line, "tty|idVendor|idProduct|product|serial|shape". The shape's first letter lays
// the entry out: "l" (or nothing) a link into a USB device folder as the kernel makes it, "d" a plain
// folder, "x" a dangling link, "o" a link to itself, "a" attributes that are folders.
#include "FuzzSupport.h"

#include "measure/ftdi/FtdiDriver.h"
#include "measure/ftdi/Uftdi.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace varnis;
namespace fs = std::filesystem;

namespace
{

const fs::path &sysRoot()
{
    static QTemporaryDir dir(QDir("/dev/shm").exists()
                                 ? QStringLiteral("/dev/shm/varnis-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/varnis-fuzz-XXXXXX"));
    static const fs::path root = [] {
        const fs::path path = fs::path(dir.path().toStdString()) / "sys";
        setenv("VARNIS_SYS_DIR", path.c_str(), 1);
        return path;
    }();
    return root;
}

// A single path component: no separator, not "." or "..", not empty.
bool usableName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.size() < 200;
}

void writeAttribute(const fs::path &file, const std::string &value, bool asFolder)
{
    std::error_code ec;
    if (asFolder) {
        fs::create_directories(file, ec);
        return;
    }
    std::ofstream(file, std::ios::binary) << value;
}

void addDevice(const fs::path &sys, int n, const QList<QByteArray> &f)
{
    const std::string tty = f[0].toStdString();
    if (!usableName(tty))
        return;
    const char shape = f[5].isEmpty() ? 'l' : f[5].front();
    const fs::path links = sys / "bus" / "usb-serial" / "devices";
    const fs::path usbDevice = sys / "devices" / "usb1" / ("1-" + std::to_string(n));
    const fs::path ttyDir = usbDevice / ("1-" + std::to_string(n) + ":1.0") / tty;
    std::error_code ec;
    fs::create_directories(links, ec);
    fs::create_directories(ttyDir, ec);
    const bool folders = shape == 'a';
    writeAttribute(usbDevice / "idVendor", f[1].toStdString(), folders);
    writeAttribute(usbDevice / "idProduct", f[2].toStdString(), folders);
    writeAttribute(usbDevice / "product", f[3].toStdString(), folders);
    writeAttribute(usbDevice / "serial", f[4].toStdString(), folders);
    const fs::path entry = links / tty;
    switch (shape) {
    case 'd':
        fs::create_directories(entry, ec);
        writeAttribute(entry / "idVendor", f[1].toStdString(), false);
        break;
    case 'x':
        fs::create_symlink(links / "nowhere" / tty, entry, ec);
        break;
    case 'o':
        fs::create_symlink(entry, entry, ec);
        break;
    default:
        fs::create_symlink(fs::relative(ttyDir, links, ec), entry, ec);
        break;
    }
}

template <std::size_t N> bool terminated(const char (&field)[N])
{
    return std::memchr(field, 0, N) != nullptr;
}

// Every listed entry is whole, and none is open: the walks close what they opened.
void checkList()
{
    std::uint32_t count = 0;
    VARNIS_FUZZ_CHECK(ftdi::ListDevices(&count) == ftdi::FtOk, QStringLiteral("list"));
    std::vector<ftdi::DeviceListNode> list(count + 1);
    std::uint32_t room = count;
    VARNIS_FUZZ_CHECK(ftdi::ReadDeviceList(list.data(), &room) == ftdi::FtOk && room == count,
                      QStringLiteral("read list"));
    for (std::uint32_t i = 0; i < count; ++i) {
        VARNIS_FUZZ_CHECK(terminated(list[i].SerialNumber) && terminated(list[i].Description),
                          QStringLiteral("entry %1 not terminated").arg(i));
        VARNIS_FUZZ_CHECK(list[i].ftHandle == 0 && list[i].Flags == 0,
                          QStringLiteral("entry %1 left open").arg(i));
        std::uint32_t handle = 0;
        std::int32_t port = -1;
        if (ftdi::OpenDevice(i, &handle) == ftdi::FtOk) {
            VARNIS_FUZZ_CHECK(ftdi::GetDeviceComPort(handle, &port) == ftdi::FtOk && port >= 1,
                              QStringLiteral("entry %1 has no port").arg(i));
            VARNIS_FUZZ_CHECK(ftdi::CloseDevice(handle) == ftdi::FtOk, QStringLiteral("close"));
            VARNIS_FUZZ_CHECK(ftdi::CloseDevice(handle) == ftdi::FtInvalidHandle,
                              QStringLiteral("closed twice"));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fs::path &sys = sysRoot();
    std::error_code ec;
    fs::remove_all(sys, ec);
    fs::create_directories(sys, ec);

    const QList<QByteArray> lines = fuzz::inputBytes(data, size).split('\n');
    for (int n = 0; n < lines.size() && n < 8; ++n) {
        QList<QByteArray> fields = lines[n].split('|');
        while (fields.size() < 6)
            fields.append(QByteArray());
        addDevice(sys, n + 1, fields);
    }

    FindDeviceComPort();
    FindDeviceComPort(ReadoutModelCodes);
    checkList();
    for (int port = 0; port <= 10; ++port)
        FindSerialByComPort(port);
    checkList();
    return 0;
}
