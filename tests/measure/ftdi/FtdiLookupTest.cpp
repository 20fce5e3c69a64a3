// FTDI lookup over fixture sysfs trees: the driver layer's list and handles, and both list walks.
#include "measure/ftdi/FtdiDriver.h"
#include "measure/ftdi/Uftdi.h"
#include "sim/Simulator.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;
using namespace varnis;

namespace
{

struct Device {
    int k;
    std::string product;
    std::string serial = "S0";
    std::string vendor = "0403";
};

// A fixture sysfs tree named by VARNIS_SYS_DIR for the test's duration.
class FtdiLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "varnis-ftdi-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
        fs::create_directories(m_root / "sys");
        setenv("VARNIS_SYS_DIR", (m_root / "sys").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("VARNIS_SYS_DIR");
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    void add(const std::vector<Device> &devices)
    {
        for (const Device &d : devices)
            sim::addFixtureDevice(m_root.string(), d.k, "/dev/null", d.product, d.serial, d.vendor);
    }
    // Handles the layer reports as open, in list order.
    static std::vector<std::uint32_t> openHandles()
    {
        std::uint32_t count = 0;
        ftdi::ListDevices(&count);
        std::vector<ftdi::DeviceListNode> list(count);
        ftdi::ReadDeviceList(list.data(), &count);
        std::vector<std::uint32_t> handles;
        for (std::uint32_t i = 0; i < count; ++i)
            if (list[i].ftHandle)
                handles.push_back(list[i].ftHandle);
        return handles;
    }
    fs::path m_root;
};

} // namespace

TEST_F(FtdiLookup, InstrumentOnCom7IsFoundAndClosedAgain)
{
    add({{6, "FT232R KR7750"}});
    EXPECT_EQ(FindDeviceComPort(), 7);
    EXPECT_TRUE(openHandles().empty());
}

struct WalkCase {
    const char *name;
    std::vector<Device> devices;
    QStringList codes;
    int expected;
};

class FtdiWalk : public FtdiLookup, public ::testing::WithParamInterface<WalkCase>
{
};

TEST_P(FtdiWalk, ComPort)
{
    add(GetParam().devices);
    EXPECT_EQ(FindDeviceComPort(GetParam().codes), GetParam().expected);
    EXPECT_TRUE(openHandles().empty()) << "every device opened by the walk is closed again";
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FtdiWalk,
    ::testing::Values(
        WalkCase{"instrumentSecond", {{0, "FT232R USB UART"}, {3, "FT232R KR7702"}}, MainModelCodes, 4},
        WalkCase{"firstMatchWins", {{1, "KR7755 box"}, {2, "KR7702 box"}}, MainModelCodes, 2},
        WalkCase{"lowerCaseDoesNotMatch", {{2, "ft232r kr7750"}, {5, "FT232R USB UART"}}, MainModelCodes, 6},
        WalkCase{"noMatchGivesLastDevicesPort",
                 {{0, "Dongle A"}, {1, "Dongle B"}, {4, "Dongle C"}},
                 MainModelCodes,
                 5},
        WalkCase{
            "orderedByNumberNotName", {{10, "Dongle"}, {2, "Dongle"}, {9, "Dongle"}}, MainModelCodes, 11},
        WalkCase{"otherVendorsAreNoFtdiDevices",
                 {{0, "FT232R KR7750", "S1", "067b"}, {1, "FT232R USB UART"}},
                 MainModelCodes,
                 2},
        WalkCase{
            "readoutIgnoresKR7755", {{0, "FT232R KR7755"}, {3, "FT232R USB UART"}}, ReadoutModelCodes, 4},
        WalkCase{"readoutFindsKR7750", {{0, "FT232R KR7750"}, {3, "FT232R USB UART"}}, ReadoutModelCodes, 1},
        WalkCase{"emptyList", {}, MainModelCodes, -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FtdiLookup, NoSysfsTreeIsAnEmptyList)
{
    setenv("VARNIS_SYS_DIR", (m_root / "missing").c_str(), 1);
    EXPECT_EQ(FindDeviceComPort(), -1);
    EXPECT_EQ(FindSerialByComPort(1), QString());
}

TEST_F(FtdiLookup, SerialByComPort)
{
    add({{0, "FT232R USB UART", "A100"}, {4, "FT232R KR7750", "VS000001"}});
    EXPECT_EQ(FindSerialByComPort(5), QStringLiteral("VS000001"));
    EXPECT_EQ(FindSerialByComPort(1), QStringLiteral("A100"));
    EXPECT_EQ(FindSerialByComPort(3), QString());
    EXPECT_EQ(FindSerialByComPort(65535), QString());
    EXPECT_TRUE(openHandles().empty());
}

TEST_F(FtdiLookup, WalksCloseOnlyWhatTheyOpenedUnlessItMatched)
{
    add({{0, "FT232R USB UART"}, {1, "FT232R KR7750"}});
    std::uint32_t count = 0;
    ASSERT_EQ(ftdi::ListDevices(&count), ftdi::FtOk);
    ASSERT_EQ(count, 2u);
    std::uint32_t other = 0;
    std::uint32_t instrument = 0;
    ASSERT_EQ(ftdi::OpenDevice(0, &other), ftdi::FtOk);
    ASSERT_EQ(ftdi::OpenDevice(1, &instrument), ftdi::FtOk);

    // The walk uses the handles already there; it leaves the non-matching device open and closes the match.
    EXPECT_EQ(FindDeviceComPort(), 2);
    std::int32_t port = 0;
    EXPECT_EQ(ftdi::GetDeviceComPort(other, &port), ftdi::FtOk);
    EXPECT_EQ(port, 1);
    EXPECT_EQ(ftdi::GetDeviceComPort(instrument, &port), ftdi::FtInvalidHandle);

    // The serial walk closes the device it stops at even when it was open before.
    EXPECT_EQ(FindSerialByComPort(1), QStringLiteral("S0"));
    EXPECT_TRUE(openHandles().empty());
}

TEST_F(FtdiLookup, DriverRecordsAndHandles)
{
    const std::string longProduct(80, 'P');
    add({{3, longProduct, "0123456789ABCDEFGHIJ"}});
    std::uint32_t count = 0;
    ASSERT_EQ(ftdi::ListDevices(&count), ftdi::FtOk);
    ASSERT_EQ(count, 1u);
    std::vector<ftdi::DeviceListNode> list(2);
    list[1].Flags = 0xdeadbeef;
    count = 2; // more room than entries: only the entries are written
    ASSERT_EQ(ftdi::ReadDeviceList(list.data(), &count), ftdi::FtOk);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[1].Flags, 0xdeadbeefu);
    // Fields are cut to leave their NUL.
    EXPECT_EQ(std::string(list[0].Description), std::string(63, 'P'));
    EXPECT_EQ(std::string(list[0].SerialNumber), "0123456789ABCDE");
    EXPECT_EQ(list[0].ftHandle, 0u);
    EXPECT_EQ(list[0].ID, 0x04036001u);

    std::uint32_t handle = 0;
    ASSERT_EQ(ftdi::OpenDevice(0, &handle), ftdi::FtOk);
    EXPECT_NE(handle, 0u);
    std::uint32_t second = 0;
    EXPECT_NE(ftdi::OpenDevice(0, &second), ftdi::FtOk) << "a device opens once";
    EXPECT_EQ(ftdi::OpenDevice(1, &second), ftdi::FtDeviceNotFound);
    count = 1;
    ASSERT_EQ(ftdi::ReadDeviceList(list.data(), &count), ftdi::FtOk);
    EXPECT_EQ(list[0].ftHandle, handle);
    EXPECT_EQ(list[0].Flags & ftdi::FtFlagOpened, ftdi::FtFlagOpened);

    std::int32_t port = -1;
    EXPECT_EQ(ftdi::GetDeviceComPort(handle, &port), ftdi::FtOk);
    EXPECT_EQ(port, 4);
    // An unknown handle, 0 among them, leaves the port as it was: the walks rely on it.
    port = 9;
    EXPECT_NE(ftdi::GetDeviceComPort(0, &port), ftdi::FtOk);
    EXPECT_EQ(port, 9);
    EXPECT_EQ(ftdi::CloseDevice(handle), ftdi::FtOk);
    EXPECT_NE(ftdi::CloseDevice(handle), ftdi::FtOk);
    EXPECT_NE(ftdi::GetDeviceComPort(handle, &port), ftdi::FtOk);
    EXPECT_EQ(port, 9);
}

TEST_F(FtdiLookup, UnpluggedSinceTheListWasBuiltCannotBeOpened)
{
    add({{0, "FT232R KR7750"}});
    std::uint32_t count = 0;
    ASSERT_EQ(ftdi::ListDevices(&count), ftdi::FtOk);
    ASSERT_EQ(count, 1u);
    fs::remove(m_root / "sys" / "bus" / "usb-serial" / "devices" / "ttyUSB0");
    std::uint32_t handle = 0;
    EXPECT_EQ(ftdi::OpenDevice(0, &handle), ftdi::FtDeviceNotFound);
    EXPECT_EQ(handle, 0u);
}

TEST_F(FtdiLookup, TextIsHandedOutInTheAnsiCodePageAndReadBackFromIt)
{
    // sysfs holds UTF-8; the record holds one 8-bit character per character. The euro sign exists in both
    // ANSI code pages (at different bytes); a check mark in neither.
    add({{0, "K\u00fchler \u2713 KR7750", "VS\u20ac"}});
    std::uint32_t count = 0;
    ASSERT_EQ(ftdi::ListDevices(&count), ftdi::FtOk);
    std::vector<ftdi::DeviceListNode> list(count);
    ASSERT_EQ(ftdi::ReadDeviceList(list.data(), &count), ftdi::FtOk);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::strlen(list[0].SerialNumber), 3u);
    EXPECT_EQ(std::strlen(list[0].Description), 15u);
    EXPECT_EQ(list[0].Description[7], '?');

    EXPECT_EQ(FindDeviceComPort(), 1);
    EXPECT_EQ(FindSerialByComPort(1), QString::fromUtf8("VS\u20ac"));
}

TEST_F(FtdiLookup, AnAttributeThatCannotBeReadCountsAsEmpty)
{
    // A read error (a folder in place of the file here; on a real tree, a device going away) must not
    // escape the layer: the device stays listed with an empty text.
    add({{0, "FT232R KR7702", "VS1"}, {1, "FT232R KR7750", "VS2"}});
    const fs::path usb = m_root / "sys" / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1";
    fs::remove(usb / "1-1" / "serial");
    fs::create_directory(usb / "1-1" / "serial");
    fs::remove(usb / "1-2" / "product");
    fs::create_directory(usb / "1-2" / "product");

    std::uint32_t count = 0;
    ASSERT_EQ(ftdi::ListDevices(&count), ftdi::FtOk);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(FindDeviceComPort(), 1);
    EXPECT_EQ(FindDeviceComPort({QStringLiteral("KR7750")}), 2); // nothing matches: the last device's port
    EXPECT_EQ(FindSerialByComPort(1), QString());
    EXPECT_EQ(FindSerialByComPort(2), QStringLiteral("VS2"));
}
