// The visual style on the pieces it dresses: the spin edits' buttons carry arrows, and the About box's
// panel keeps its double bevel rather than taking the main window's flat border.
#include "mainwin/AboutUnit.h"
#include "ui/SpinEdit.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <gtest/gtest.h>

namespace varnis::test
{
namespace
{

class IcebergClassico : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile file(QStringLiteral(":/styles/IcebergClassico.qss"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    }
    void TearDown() override { qApp->setStyleSheet(QString()); }
};

// Widths of the runs of arrow-coloured pixels, row by row, inside the area.
std::vector<int> arrowRows(const QImage &image, const QRect &area)
{
    const QRgb arrow = qRgb(0x1f, 0x3a, 0x56);
    std::vector<int> rows;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int width = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == arrow)
                ++width;
        if (width > 0)
            rows.push_back(width);
    }
    return rows;
}

TEST_F(IcebergClassico, SpinEditButtonsShowAnUpAndADownArrow)
{
    SpinEdit edit;
    edit.setRange(0, 100);
    edit.setValue(50); // both directions open
    edit.resize(75, 21);
    const QImage image = edit.grab().toImage();
    const int w = image.width(), h = image.height();
    // The buttons sit at the right end, the up button above the down button.
    const std::vector<int> up = arrowRows(image, QRect(w - 16, 0, 16, h / 2));
    const std::vector<int> down = arrowRows(image, QRect(w - 16, h / 2, 16, h - h / 2));
    ASSERT_GE(up.size(), 3u);
    ASSERT_GE(down.size(), 3u);
    // Pointing up: each row wider than the one above it; pointing down: narrower.
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end(), std::less_equal<int>()));
    EXPECT_LT(up.front(), up.back());
    EXPECT_TRUE(std::is_sorted(down.begin(), down.end(), std::greater_equal<int>()));
    EXPECT_GT(down.front(), down.back());
}

TEST_F(IcebergClassico, AboutPanelHasALoweredOuterAndARaisedInnerBevel)
{
    TAboutBox box(QStringLiteral("2.0.0"), QString());
    const QImage image = box.grab().toImage();
    const QRect r = box.Panel1->geometry();
    auto gray = [&](int x, int y) { return qGray(image.pixel(x, y)); };
    const int x = r.center().x(), y = r.center().y();
    // Lowered outer bevel: dark at the top and left, light at the bottom and right; the inner one the
    // other way round.
    EXPECT_LT(gray(x, r.top()), gray(x, r.top() + 1));
    EXPECT_LT(gray(r.left(), y), gray(r.left() + 1, y));
    EXPECT_GT(gray(x, r.bottom()), gray(x, r.bottom() - 1));
    EXPECT_GT(gray(r.right(), y), gray(r.right() - 1, y));
}

} // namespace
} // namespace varnis::test
