// The drawing classes: memory DCs with bitmaps, the object a selection replaces, copies between
// DCs, solid fills and text extents, and objects deleting what they own.
#include <afxwin.h>
#include <gtest/gtest.h>

namespace {

// A COLORREF keeps red in its lowest byte, so this is 0x0000FF and the blue below is 0xFF0000.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

TEST(GdiTest, CopiesAndFillsBetweenMemoryDCs) {
    CDC source;
    ASSERT_TRUE(source.CreateCompatibleDC(nullptr));
    CBitmap sourceBitmap;
    ASSERT_TRUE(sourceBitmap.CreateCompatibleBitmap(&source, 20, 20));
    // A new memory DC already holds a stock bitmap. It is kept so that it can be selected again
    // before sourceBitmap is destroyed, which happens before its DC goes because locals are
    // destroyed in reverse order.
    CBitmap* stock = source.SelectObject(&sourceBitmap);
    ASSERT_NE(nullptr, stock);
    EXPECT_EQ(&sourceBitmap, source.GetCurrentBitmap());

    source.FillSolidRect(0, 0, 20, 20, kBlue);
    // Covers pixels 5 to 9 in both directions, leaving a blue frame around the red square.
    source.FillSolidRect(CRect(5, 5, 10, 10), kRed);

    CDC target;
    ASSERT_TRUE(target.CreateCompatibleDC(&source));
    CBitmap targetBitmap;
    ASSERT_TRUE(targetBitmap.CreateCompatibleBitmap(&source, 20, 20));
    target.SelectObject(&targetBitmap);
    target.FillSolidRect(0, 0, 20, 20, 0);
    // Source and target are both 5 by 5, so nothing is scaled. The target was filled with 0 first,
    // so a pixel written outside the square would show as blue.
    EXPECT_TRUE(target.StretchBlt(5, 5, 5, 5, &source, 5, 5, 5, 5, SRCCOPY));

    EXPECT_EQ(kRed, GetPixel(target, 5, 5));
    EXPECT_EQ(kRed, GetPixel(target, 9, 9));
    EXPECT_EQ(0u, GetPixel(target, 10, 10)) << "right and bottom edges are outside";
    EXPECT_EQ(0u, GetPixel(target, 4, 5));

    EXPECT_TRUE(target.BitBlt(0, 0, 20, 20, &source, 0, 0, SRCCOPY));
    EXPECT_EQ(kBlue, GetPixel(target, 0, 0));

    EXPECT_EQ(&sourceBitmap, source.SelectObject(stock)) << "the bitmap it replaced";
    // Takes targetBitmap out of its DC before its destructor deletes it.
    target.SelectObject(stock);
}

TEST(GdiTest, TextHasAnExtentInTheSelectedFont) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    LOGFONTW logFont{};
    // A negative height asks for the character height without internal leading, so the measured
    // line must be at least 24 high.
    logFont.lfHeight = -24;
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&logFont));
    LOGFONTW read{};
    EXPECT_EQ(static_cast<int>(sizeof read), font.GetLogFont(&read));
    EXPECT_EQ(-24, read.lfHeight);

    // Measured before the font is selected, so it gives the size in the DC's initial font for
    // comparison.
    const CSize small = dc.GetTextExtent(CString(u"System is loading......"));
    dc.SelectObject(&font);
    EXPECT_EQ(&font, dc.GetCurrentFont());
    const CSize large = dc.GetTextExtent(u"System is loading......", 23);
    EXPECT_GT(large.cx, small.cx);
    EXPECT_GE(large.cy, 24);
    EXPECT_EQ(0, dc.GetTextExtent(u"", 0).cx);
}

TEST(GdiTest, ObjectsDeleteWhatTheyOwnUnlessDetached) {
    // Raw handles kept outside the scope, so they can be examined after their wrappers are gone.
    HGDIOBJ owned = nullptr;
    HGDIOBJ detached = nullptr;
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap first;
        first.CreateCompatibleBitmap(&dc, 4, 4);
        owned = first.m_hObject;
        CBitmap second;
        second.CreateCompatibleBitmap(&dc, 4, 4);
        detached = second.Detach();
        EXPECT_EQ(nullptr, second.m_hObject);
        EXPECT_NE(0u, GetObjectType(owned));
    }
    EXPECT_EQ(0u, GetObjectType(owned));
    EXPECT_EQ(static_cast<DWORD>(OBJ_BITMAP), GetObjectType(detached));
    // Detach handed ownership to the test, so the test has to delete this bitmap itself.
    EXPECT_TRUE(DeleteObject(detached));
}

TEST(GdiTest, AttachTakesOneHandleOnly) {
    CBitmap bitmap;
    EXPECT_FALSE(bitmap.Attach(static_cast<HBITMAP>(nullptr)));
    const HBITMAP handle = CreateCompatibleBitmap(nullptr, 2, 2);
    ASSERT_TRUE(bitmap.Attach(handle));
    EXPECT_EQ(handle, static_cast<HBITMAP>(bitmap));
    // Attaching also registers the object for its handle, so the lookup gives this very object and
    // not a temporary one.
    EXPECT_EQ(&bitmap, CBitmap::FromHandle(handle));
    const HBITMAP other = CreateCompatibleBitmap(nullptr, 2, 2);
    EXPECT_FALSE(bitmap.Attach(other)) << "already holds a bitmap";
    EXPECT_EQ(handle, static_cast<HBITMAP>(bitmap));
    // The refused handle still belongs to the test, while the attached one is left to the CBitmap.
    EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(other)));
}

}  // namespace
