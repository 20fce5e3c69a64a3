// Device and sysfs fixture trees that name a pseudo-terminal as a USB serial converter.
#include "sim/Simulator.h"

#include <filesystem>
#include <fstream>

namespace varnis::sim
{

namespace
{

namespace fs = std::filesystem;

void writeAttribute(const fs::path &file, const std::string &value)
{
    std::ofstream outFile(file, std::ios::binary | std::ios::trunc);
    outFile << value << '\n';
    if (!outFile)
        throw fs::filesystem_error("cannot write", file, std::make_error_code(std::errc::io_error));
}

void replaceSymlink(const fs::path &target, const fs::path &link)
{
    std::error_code ec;
    fs::remove(link, ec);
    fs::create_symlink(target, link);
}

} // namespace

int addFixtureDevice(const std::string &root, int k, const std::string &slavePath, const std::string &product,
                     const std::string &serial, const std::string &idVendor)
{
    const fs::path base = fs::absolute(root);
    const std::string tty = "ttyUSB" + std::to_string(k);

    const fs::path dev = base / "dev";
    fs::create_directories(dev);
    replaceSymlink(slavePath, dev / tty);

    // Laid out as the kernel does: root hub, USB device, interface, tty; only the hub and the device hold
    // idVendor, so a lookup must stop at the first ancestor that has one.
    const fs::path sys = base / "sys";
    const fs::path hub = sys / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1";
    const std::string port = "1-" + std::to_string(k + 1);
    const fs::path usbDevice = hub / port;
    const fs::path ttyDir = usbDevice / (port + ":1.0") / tty;
    fs::create_directories(ttyDir);
    writeAttribute(hub / "idVendor", "1d6b");
    writeAttribute(hub / "idProduct", "0002");
    writeAttribute(usbDevice / "idVendor", idVendor);
    writeAttribute(usbDevice / "idProduct", "6001");
    writeAttribute(usbDevice / "product", product);
    writeAttribute(usbDevice / "serial", serial);

    const fs::path links = sys / "bus" / "usb-serial" / "devices";
    fs::create_directories(links);
    replaceSymlink(fs::relative(ttyDir, links), links / tty);
    return k + 1;
}

} // namespace varnis::sim
