// The preview's composition and its display copy. Where the shown file's headers cannot be
// read the placement rectangle stays unset (all zero), so the text stands at the top of the
// screen, centred. Pixel data that the shown file lacks shows black.
// A header whose picture is empty, upside-down (negative height) or larger than 2 MB of pixels
// gives no display copy: no boot picture file is like that, and a ready file like that could
// not be shown as the device shows it.
#include "picture/preview.h"

#include <vector>

#include "picture/picture_file.h"

namespace {

constexpr LPCWSTR kLoadingText = u"System is loading......";
constexpr LPCWSTR kCopySuffix = u".tmp";
constexpr LONGLONG kMaxPixelBytes = 0x200000;
constexpr DWORD kMasksSize = 12;
constexpr DWORD kMasks[3] = {0xF800, 0x07E0, 0x001F};
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr LONG kBarWidth = 150;

SIZE ScreenSize() { return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

}  // namespace

IMPLEMENT_DYNAMIC(CPreview, CDialog)

BEGIN_MESSAGE_MAP(CPreview, CDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPreview::CPreview(CWnd* parent, CString picturePath)
    : CDialog(IDD, parent), m_strPicturePath(picturePath), m_rectPicture{} {}

CPreview::~CPreview() {
    // The DC lets go of the off-screen bitmap, which its own object then deletes.
    m_dcMem.DeleteDC();
}

BOOL CPreview::OnInitDialog() {
    CDialog::OnInitDialog();
    const SIZE screen = ScreenSize();
    SetWindowPos(&wndTopMost, 0, 0, screen.cx, screen.cy, 0);

    CDC* windowDC = GetDC();
    m_dcMem.CreateCompatibleDC(windowDC);
    if (m_bmpMem.CreateCompatibleBitmap(windowDC, screen.cx, screen.cy))
        m_dcMem.SelectObject(&m_bmpMem);
    ReleaseDC(windowDC);

    if (MakeDisplayCopy(m_strPicturePath, m_strPicturePath + kCopySuffix)) DrawPicture();
    DrawBottomBar();
    DrawLoadingText();
    return TRUE;
}

BOOL CPreview::MakeDisplayCopy(const CString& sourcePath, const CString& copyPath) {
    CFile source;
    if (!source.Open(sourcePath, CFile::modeRead)) return FALSE;
    try {
        BITMAPFILEHEADER fileHeader{};
        BITMAPINFOHEADER infoHeader{};
        if (source.Read(&fileHeader, sizeof fileHeader) != sizeof fileHeader ||
            source.Read(&infoHeader, sizeof infoHeader) != sizeof infoHeader)
            return FALSE;
        const LONG w = infoHeader.biWidth;
        const LONG h = infoHeader.biHeight;
        m_rectPicture = CalcPictureRect(SIZE{w, h}, ScreenSize());
        if (w <= 0 || h <= 0 || static_cast<LONGLONG>(w) * h * 2 > kMaxPixelBytes) return FALSE;

        const std::size_t rowBytes = static_cast<std::size_t>(w) * 2;
        std::vector<BYTE> pixels(rowBytes * static_cast<std::size_t>(h), 0);
        source.Read(pixels.data(), static_cast<UINT>(pixels.size()));
        source.Close();

        CFile copy;
        if (!copy.Open(copyPath, CFile::modeCreate | CFile::modeWrite)) return FALSE;
        const bool oddWidth = (w % 2) != 0;
        const DWORD rowPadding = oddWidth ? 2 : 0;
        fileHeader.bfSize += kMasksSize + rowPadding * static_cast<DWORD>(h);
        fileHeader.bfOffBits += kMasksSize;
        infoHeader.biCompression = BI_BITFIELDS;
        infoHeader.biSizeImage += rowPadding * static_cast<DWORD>(h);
        copy.Write(&fileHeader, sizeof fileHeader);
        copy.Write(&infoHeader, sizeof infoHeader);
        copy.Write(kMasks, sizeof kMasks);
        const BYTE padding[2] = {0, 0};
        for (LONG i = 0; i < h; ++i) {
            copy.Write(pixels.data() + static_cast<std::size_t>(h - 1 - i) * rowBytes,
                       static_cast<UINT>(rowBytes));
            if (oddWidth) copy.Write(padding, rowPadding);
        }
        copy.Close();
    } catch (CFileException* error) {
        error->Delete();
        return FALSE;
    }
    return TRUE;
}

void CPreview::DrawPicture() {
    const HBITMAP picture = SHLoadDIBitmap(m_strPicturePath + kCopySuffix);
    if (picture == nullptr) return;
    CDC pictureDC;
    pictureDC.CreateCompatibleDC(&m_dcMem);
    const HGDIOBJ previous = SelectObject(pictureDC, reinterpret_cast<HGDIOBJ>(picture));
    m_dcMem.BitBlt(m_rectPicture.left, m_rectPicture.top, m_rectPicture.right - m_rectPicture.left,
                   m_rectPicture.bottom - m_rectPicture.top, &pictureDC, 0, 0, SRCCOPY);
    SelectObject(pictureDC, previous);
    DeleteObject(reinterpret_cast<HGDIOBJ>(picture));
    pictureDC.DeleteDC();
}

void CPreview::DrawBottomBar() {
    const LONG screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const RECT bar{0, 23 * (screenHeight / 24), kBarWidth, screenHeight};
    m_dcMem.FillSolidRect(&bar, kWhite);
}

void CPreview::DrawLoadingText() {
    LOGFONTW logFont{};
    GetObjectW(GetCurrentObject(m_dcMem, OBJ_FONT), sizeof logFont, &logFont);
    logFont.lfHeight = 12;
    logFont.lfWeight = 8;
    CFont font;
    CFont* previousFont = nullptr;
    if (font.CreateFontIndirect(&logFont)) previousFont = m_dcMem.SelectObject(&font);

    const CSize extent = m_dcMem.GetTextExtent(CString(kLoadingText));
    RECT text;
    text.left = (GetSystemMetrics(SM_CXSCREEN) - extent.cx) / 2;
    text.top = m_rectPicture.bottom;
    text.right = text.left + extent.cx;
    text.bottom = m_rectPicture.bottom + extent.cy;
    m_dcMem.SetBkMode(TRANSPARENT);
    m_dcMem.SetTextColor(kWhite);
    m_dcMem.DrawText(kLoadingText, -1, &text, 0);
    // The composed screen keeps the text; the font goes back to what it was so that it can be
    // deleted with its object.
    if (previousFont != nullptr) m_dcMem.SelectObject(previousFont);
}

void CPreview::OnPaint() {
    CPaintDC dc(this);
    dc.BitBlt(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), &m_dcMem, 0, 0,
              SRCCOPY);
}

void CPreview::OnDestroy() {
    CDialog::OnDestroy();
    const CString copyPath = m_strPicturePath + kCopySuffix;
    CFileStatus status;
    if (CFile::GetStatus(copyPath, status)) CFile::Remove(copyPath);
}
