// A save's temporary without its mark (left on a file system without extended attributes) is told when
// Varnis2 starts, by name and size, and left where it is.
#include "MainWindowFixture.h"

namespace varnis::test
{
namespace
{

using LeftoverTemporaryStartTest = MainWindowTest;

TEST_F(LeftoverTemporaryStartTest, AnUnmarkedTemporaryIsToldByNameAndSize)
{
    const QString history = dataFolder() + QStringLiteral("/History");
    ASSERT_TRUE(QDir().mkpath(history));
    const QString leftover = history + QStringLiteral("/.11-12-2026 14-05-09.csv.varnis-save-Ab12Cd");
    writeFile(leftover, "1234567");
    start();
    int told = 0;
    for (const ShownMessage &m : dialogs.shown)
        told += m.text.contains(leftover + QStringLiteral(" (7 bytes)")) ? 1 : 0;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(readFile(leftover), "1234567");
}

} // namespace
} // namespace varnis::test
