// The FTDI list walks of both programs, over the driver layer's five operations.
#include "measure/ftdi/Uftdi.h"

#include "core/AnsiText.h"
#include "measure/ftdi/FtdiDriver.h"

#include <cstring>
#include <vector>

namespace varnis
{

namespace
{

// An 8-bit field in the ANSI code page, up to its NUL (or its end, should the NUL be missing).
template <std::size_t N> QString fieldText(const char (&field)[N])
{
    return FromAnsi(QByteArrayView(field, qsizetype(strnlen(field, N))), SystemAnsiCodePage());
}

// Asks for the list and reads it; false (and an empty list) when it is empty or cannot be read.
bool readList(std::vector<ftdi::DeviceListNode> &list, std::uint32_t &count)
{
    count = 0;
    ftdi::ListDevices(&count); // a failure without a count is an empty list
    if (count == 0)
        return false;
    list.assign(count, ftdi::DeviceListNode{});
    if (ftdi::ReadDeviceList(list.data(), &count) != ftdi::FtOk) {
        list.clear();
        return false;
    }
    return true;
}

} // namespace

int FindDeviceComPort(const QStringList &modelCodes)
{
    std::int32_t result = -1;
    std::vector<ftdi::DeviceListNode> list;
    std::uint32_t count = 0;
    if (!readList(list, count))
        return -1;
    for (std::uint32_t i = 0; i < count; ++i) {
        ftdi::DeviceListNode &node = list[i];
        bool openedHere = false;
        if (node.ftHandle == 0)
            openedHere = ftdi::OpenDevice(i, &node.ftHandle) == ftdi::FtOk;
        ftdi::GetDeviceComPort(node.ftHandle, &result);
        const QString description = fieldText(node.Description);
        bool match = false;
        for (const QString &code : modelCodes) {
            if (description.contains(code, Qt::CaseSensitive)) {
                match = true;
                break;
            }
        }
        if (match) {
            ftdi::CloseDevice(node.ftHandle);
            return result;
        }
        if (openedHere)
            ftdi::CloseDevice(node.ftHandle);
    }
    // Nothing matched: the port of the last device stands; the search probes it before accepting it.
    return result;
}

int FindDeviceComPort()
{
    return FindDeviceComPort(MainModelCodes);
}

QString FindSerialByComPort(int port)
{
    QString result;
    std::int32_t comNumber = -1;
    std::vector<ftdi::DeviceListNode> list;
    std::uint32_t count = 0;
    if (!readList(list, count))
        return result;
    for (std::uint32_t i = 0; i < count; ++i) {
        ftdi::DeviceListNode &node = list[i];
        bool openedHere = false;
        if (node.ftHandle == 0)
            openedHere = ftdi::OpenDevice(i, &node.ftHandle) == ftdi::FtOk;
        ftdi::GetDeviceComPort(node.ftHandle, &comNumber);
        if (comNumber == port) {
            result = fieldText(node.SerialNumber);
            ftdi::CloseDevice(node.ftHandle);
            break;
        }
        if (openedHere)
            ftdi::CloseDevice(node.ftHandle);
    }
    return result;
}

} // namespace varnis
