// ANSI code pages: every byte survives a round trip, and characters outside the page become "?".
#include "CoreTestSupport.h"

#include "core/AnsiText.h"

namespace varnis::test
{
namespace
{

// Builds all 256 byte values and checks that decoding and then encoding returns them unchanged in
// both pages. This includes bytes such as 0x81, which Windows-1252 maps to U+0081.
TEST(AnsiTextTest, EveryByteRoundTripsInBothCodePages)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    for (AnsiCodePage cp : {AnsiCodePage::Windows1252, AnsiCodePage::Windows1251})
        EXPECT_EQ(ToAnsi(FromAnsi(all, cp), cp), all);
}

TEST(AnsiTextTest, DecodesThePagesOwnCharacters)
{
    EXPECT_EQ(FromAnsi("\x80\xE9\x81", AnsiCodePage::Windows1252), QString::fromUtf8("€é\u0081"));
    EXPECT_EQ(FromAnsi("\xC0\xFF\xA8", AnsiCodePage::Windows1251), QString::fromUtf8("АяЁ"));
}

TEST(AnsiTextTest, UnrepresentableCharactersBecomeOneQuestionMarkEach)
{
    // The emoji is one character but two UTF-16 units, and it still becomes a single "?", like the
    // Ж before it.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("aЖ\U0001F600b"), AnsiCodePage::Windows1252), "a??b");
    EXPECT_FALSE(IsAnsiRepresentable(QString::fromUtf8("Ж"), AnsiCodePage::Windows1252));
    EXPECT_TRUE(IsAnsiRepresentable(QString::fromUtf8("Ж"), AnsiCodePage::Windows1251));
}

} // namespace
} // namespace varnis::test
