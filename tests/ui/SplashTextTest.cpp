// The device-search splash draws each of its texts whole: no letter reaches the window's edges, and a text
// that fits keeps the designed size.
#include "ui/DialogUnit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

namespace varnis
{
namespace
{

struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;
};

// Where the splash's pixels differ from its background (the colour of its top-left corner).
Ink inkOf(const QImage &image)
{
    Ink ink;
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qGray(p) - qGray(background)) < 64)
                continue;
            if (ink.left < 0 || x < ink.left)
                ink.left = x;
            ink.right = qMax(ink.right, x);
            if (ink.top < 0)
                ink.top = y;
            ink.bottom = y;
        }
    return ink;
}

class SplashText : public ::testing::TestWithParam<const char *>
{
};

TEST_P(SplashText, IsDrawnWholeInsideTheWindow)
{
    TForm_Dlg splash(QStringLiteral("SEARCH DEVICE"));
    splash.SLabel->setText(QString::fromLatin1(GetParam()));
    const QImage image = splash.grab().toImage();
    const Ink ink = inkOf(image);

    ASSERT_GE(ink.left, 0) << "nothing drawn";
    EXPECT_GE(ink.left, 4);
    EXPECT_LE(ink.right, image.width() - 5);
    // Still the splash's large letters: no smaller than needed to fit.
    QFont designed = splash.SLabel->font();
    const int capHeight = QFontMetrics(designed).capHeight();
    EXPECT_GE(ink.bottom - ink.top + 1, capHeight * 8 / 10);
    EXPECT_EQ(splash.SLabel->text(), QString::fromLatin1(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Texts, SplashText,
                         ::testing::Values("SEARCH DEVICE", "DEVICE NOT FOUND", "SEARCH KR7702",
                                           "KR7702 FOUND", "KR7702 NOT FOUND", "DEVICE FOUND"),
                         [](const auto &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace varnis
