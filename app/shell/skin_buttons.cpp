// The button table and the main dialog's stylus handling and painting: a press shows the
// pressed skin in the button's rectangle, the pointer leaving and returning toggles it, and a
// release inside shows the released skin again and runs the button's command.
#include "shell/skin_buttons.h"

#include "shell/skin_image.h"
#include "shell/tindral_dlg.h"

// PtInRect leaves out the right and bottom edges, so the browse button takes x 157 to 226 and y
// 157 to 190. The rectangles do not overlap, so a point hits one button at most.
const RECT kButtonRects[kButtonCount] = {
    {157, 157, 227, 191},  // browse
    {21, 221, 116, 279},   // preview
    {121, 221, 221, 279},  // update
};

// Set by a press and kept while the pointer is outside, until the release is handled.
BYTE g_buttonArmed[kButtonCount] = {};
// Tells which skin was drawn last, so that pointer moves redraw only when the pointer crosses the
// button's edge.
BYTE g_buttonDrawnPressed[kButtonCount] = {};

int HitTestButton(int x, int y) {
    for (int index = 0; index < kButtonCount; ++index)
        if (PtInRect(&kButtonRects[index], POINT{x, y})) return index;
    return -1;
}

void CTindralDlg::DrawButtonUp(int index) {
    m_pSkinUp->DrawRegion(kButtonRects[index]);
    // This only marks the rectangle; the change shows at the next OnPaint, which covers it fully,
    // so no background erase is asked for.
    InvalidateRect(&kButtonRects[index], FALSE);
}

void CTindralDlg::DrawButtonDown(int index) {
    m_pSkinDown->DrawRegion(kButtonRects[index]);
    InvalidateRect(&kButtonRects[index], FALSE);
}

void CTindralDlg::RunButtonCommand(int index) {
    switch (index) {
        case kBrowseButton:
            OnBrowse();
            break;
        case kPreviewButton:
            OnPreview();
            break;
        case kUpdateButton:
            OnStartUpdate();
            break;
    }
}

void CTindralDlg::OnLButtonDown(UINT flags, CPoint point) {
    const int index = HitTestButton(point.x, point.y);
    if (index >= 0) {
        g_buttonDrawnPressed[index] = 1;
        g_buttonArmed[index] = 1;
        DrawButtonDown(index);
    }
    CDialog::OnLButtonDown(flags, point);
}

void CTindralDlg::OnMouseMove(UINT flags, CPoint point) {
    for (int index = 0; index < kButtonCount; ++index) {
        if (!g_buttonArmed[index]) continue;
        const bool inside = PtInRect(&kButtonRects[index], point);
        if (inside && !g_buttonDrawnPressed[index]) {
            g_buttonDrawnPressed[index] = 1;
            DrawButtonDown(index);
        } else if (!inside && g_buttonDrawnPressed[index]) {
            g_buttonDrawnPressed[index] = 0;
            DrawButtonUp(index);
        }
        break;
    }
    CDialog::OnMouseMove(flags, point);
}

void CTindralDlg::OnLButtonUp(UINT flags, CPoint point) {
    for (int index = 0; index < kButtonCount; ++index) {
        if (!g_buttonArmed[index]) continue;
        if (PtInRect(&kButtonRects[index], point)) {
            // The released skin is drawn before the command, since a command such as OnBrowse
            // returns only after its modal dialog closes.
            DrawButtonUp(index);
            RunButtonCommand(index);
            g_buttonDrawnPressed[index] = 0;
        }
        // A release outside the rectangle comes straight here: the button is disarmed and no
        // command runs.
        g_buttonArmed[index] = 0;
    }
    CDialog::OnLButtonUp(flags, point);
}

void CTindralDlg::OnPaint() {
    CPaintDC dc(this);
    // The paint DC clips this full-screen copy to the invalidated area, so a button change
    // repaints just its rectangle.
    dc.BitBlt(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), &m_dcMem, 0, 0,
              SRCCOPY);
}
