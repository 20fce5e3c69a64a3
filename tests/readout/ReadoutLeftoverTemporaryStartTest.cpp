// A save's temporary without its mark (left on a file system without extended attributes) is told when
// VarnisRM starts, by name and size, and left where it is.
#include "ReadoutWindowFixture.h"

namespace varnis::test
{
namespace
{

using ReadoutLeftoverTemporaryStartTest = ReadoutWindowTest;

TEST_F(ReadoutLeftoverTemporaryStartTest, AnUnmarkedTemporaryIsToldByNameAndSize)
{
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    const QString leftover = dataFolder() + QStringLiteral("/.VarnisRM.INI.varnis-save-Ab12Cd");
    writeFileBytes(leftover, "[General]");
    start();
    int told = 0;
    for (const ShownMessage &m : dialogs.shown)
        told += m.text.contains(leftover + QStringLiteral(" (9 bytes)")) ? 1 : 0;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(readFileBytes(leftover), "[General]");
}

} // namespace
} // namespace varnis::test
