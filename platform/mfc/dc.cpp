// CDC over a device context, and the paint DC of a window.
#include "afxwin.h"
#include "handle_map.h"
#include "internal.h"

// Wraps device contexts in objects that delete them on destruction, and finds the wrapper for a
// bare handle. Attach and Detach keep m_hDC and the permanent entry in the shared map in step,
// while FromHandle answers with that entry or a temporary that does not own its handle. Drawing
// calls pass m_hDC on to the platform, and selecting an object returns a wrapper for the one it
// replaced.
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)

namespace {

HandleMap<HDC, CDC>& deviceContexts() {
    static HandleMap<HDC, CDC> map({
        [](HDC dc) { return GetObjectType(reinterpret_cast<HGDIOBJ>(dc)) != 0; },
        [](CDC& wrapper, HDC dc) { wrapper.m_hDC = dc; },
        [](CDC& wrapper) { wrapper.m_hDC = nullptr; },
    });
    return map;
}

HGDIOBJ handleOf(const CGdiObject* object) {
    return object != nullptr ? object->m_hObject : nullptr;
}

}  // namespace

void AfxReleaseTemporaryDC(HDC dc) { deviceContexts().dropTemporary(dc); }

CDC::~CDC() { DeleteDC(); }

BOOL CDC::Attach(HDC dc) {
    // A null handle is refused, so a failed platform create call passed straight in comes back as
    // FALSE.
    if (dc == nullptr || m_hDC != nullptr) return FALSE;
    m_hDC = dc;
    deviceContexts().attach(dc, this);
    return TRUE;
}

HDC CDC::Detach() {
    const HDC dc = m_hDC;
    if (dc != nullptr) deviceContexts().detach(dc, this);
    m_hDC = nullptr;
    return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    return Attach(::CreateCompatibleDC(dc != nullptr ? dc->m_hDC : nullptr));
}

BOOL CDC::DeleteDC() {
    if (m_hDC == nullptr) return FALSE;
    // Detach runs first, so the map entry is gone before the handle dies and its value can be
    // reused.
    return ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC dc) { return deviceContexts().fromHandle<CDC>(dc); }

CGdiObject* CDC::SelectObject(CGdiObject* object) {
    // The result is the previously selected object, which callers select back when they are done.
    // It may be a temporary, so it is not for long keeping.
    return CGdiObject::FromHandle(::SelectObject(m_hDC, handleOf(object)));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return CBitmap::FromHandle(reinterpret_cast<HBITMAP>(::SelectObject(m_hDC, handleOf(bitmap))));
}

CFont* CDC::SelectObject(CFont* font) {
    return CFont::FromHandle(reinterpret_cast<HFONT>(::SelectObject(m_hDC, handleOf(font))));
}

CFont* CDC::GetCurrentFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(GetCurrentObject(m_hDC, OBJ_FONT)));
}

CBitmap* CDC::GetCurrentBitmap() const {
    return CBitmap::FromHandle(reinterpret_cast<HBITMAP>(GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                 DWORD rop) {
    return ::BitBlt(m_hDC, x, y, width, height, source != nullptr ? source->m_hDC : nullptr,
                    sourceX, sourceY, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                     int sourceWidth, int sourceHeight, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, width, height, source != nullptr ? source->m_hDC : nullptr,
                        sourceX, sourceY, sourceWidth, sourceHeight, rop);
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    const HBRUSH brush = CreateSolidBrush(color);
    ::FillRect(m_hDC, rect, brush);
    ::DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
}

void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF color) {
    // The right and bottom edges are exclusive: x 10 and width 5 fill columns 10 to 14.
    const RECT rect{x, y, x + width, y + height};
    FillSolidRect(&rect, color);
}

CSize CDC::GetTextExtent(LPCWSTR text, int count) const {
    SIZE size{0, 0};
    GetTextExtentPoint32W(m_hDC, text, count, &size);
    return size;
}

CSize CDC::GetTextExtent(const CString& text) const {
    return GetTextExtent(text, text.GetLength());
}

int CDC::DrawText(LPCWSTR text, int count, LPRECT rect, UINT format) {
    return ::DrawTextW(m_hDC, text, count, rect, format);
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
    return DrawText(text, text.GetLength(), rect, format);
}

CPaintDC::CPaintDC(CWnd* window) : m_ps{}, m_hWnd(window->m_hWnd) {
    Attach(BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    EndPaint(m_hWnd, &m_ps);
    // A paint context is given back by EndPaint, not DeleteDC. Detaching leaves m_hDC null, so
    // ~CDC, which runs next, deletes nothing.
    Detach();
}
