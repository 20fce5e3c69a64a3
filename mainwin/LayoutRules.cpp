// Size rules of the main window, kept apart from the widgets so that they can be checked by numbers.
#include "mainwin/LayoutRules.h"

#include <cmath>

namespace varnis::layout
{

int leftHalfWidth(int outerWidth)
{
    return outerWidth / 2;
}

RowHeights resultRowHeights(int panelHeight)
{
    const int third = panelHeight / 3;
    return {third, third, panelHeight - 2 * third};
}

int leftGroupWidth(int rowWidth)
{
    return rowWidth / 2;
}

int valueFontHeight(int groupHeight)
{
    return static_cast<int>(std::trunc(0.45 * groupHeight));
}

HorizontalSpan measureButtonSpan(int groupWidth)
{
    const double width = 0.9 * groupWidth;
    return {static_cast<int>(std::trunc((groupWidth - width) / 2)), static_cast<int>(std::trunc(width))};
}

int centredTop(int panelHeight, int buttonHeight)
{
    return (panelHeight - buttonHeight) / 2;
}

int resultPanelHeight(int clientHeight, bool heatSinkShown)
{
    int h = clientHeight - TopBarHeight - StatusBarHeight - BottomGroupHeight - 2 * BevelWidth;
    if (heatSinkShown)
        h -= HeatSinkBarHeight;
    return h;
}

} // namespace varnis::layout
