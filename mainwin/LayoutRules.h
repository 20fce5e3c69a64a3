// Size rules of the main window: the left half, the result rows, the value fonts and the Measure button.
#pragma once

namespace varnis::layout
{

// Design sizes that the rules keep fixed.
inline constexpr int ClientWidth = 650;
inline constexpr int ClientHeight = 439;
inline constexpr int TopBarHeight = 22;
inline constexpr int HeatSinkBarHeight = 39;
inline constexpr int StatusBarHeight = 19;
inline constexpr int BottomGroupHeight = 144; // "Corrections" and "Control"
inline constexpr int BevelWidth = 1;          // lowered bevel of Panel1 and Panel2
// Strip at the bottom of each result box that the value text keeps clear of: the corner of the resistance
// box that holds the measured resistance (LabelRR). Every box keeps it, so the values of a row line up.
inline constexpr int ValueBottomStrip = 12;

struct RowHeights {
    int row0, row1, row2;
};
struct HorizontalSpan {
    int left, width;
};

// FormResize: the left half takes half of the window's outer width, frame included.
int leftHalfWidth(int outerWidth);
// PanelMesLabelResize: two rows of H div 3, the last row takes what is left.
RowHeights resultRowHeights(int panelHeight);
// Panel1_xResize: the left group box of a row takes half of it.
int leftGroupWidth(int rowWidth);
// RzGroupBoxNResize: the value label's character height for a group box of this height.
int valueFontHeight(int groupHeight);
// RzGroupBox8Resize: MButton takes 90 % of the group, centred.
HorizontalSpan measureButtonSpan(int groupWidth);
// RzPanel6Resize: the Apply button centred vertically.
int centredTop(int panelHeight, int buttonHeight);
// Height of the result panel for a client area of this height.
int resultPanelHeight(int clientHeight, bool heatSinkShown);

} // namespace varnis::layout
