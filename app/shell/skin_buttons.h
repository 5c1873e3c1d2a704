// The three skinned buttons of the main dialog: their rectangles in client pixels (left and top
// edges inside, right and bottom edges outside) and their process-wide state.
#pragma once

#include "windows.h"

inline constexpr int kButtonCount = 3;
inline constexpr int kBrowseButton = 0;
inline constexpr int kPreviewButton = 1;
inline constexpr int kUpdateButton = 2;

extern const RECT kButtonRects[kButtonCount];

// 1 while a button is pressed and its release has not come yet.
extern BYTE g_buttonArmed[kButtonCount];
// 1 while a button's rectangle shows the pressed skin.
extern BYTE g_buttonDrawnPressed[kButtonCount];

// Index of the first button whose rectangle contains the point, or -1.
int HitTestButton(int x, int y);
