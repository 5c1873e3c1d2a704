// The framework's drawing classes: CGdiObject with CBitmap and CFont, and CDC over a device
// context. A CGdiObject owns its handle and deletes it on destruction unless detached; a CDC
// owns its memory DC and deletes it likewise. FromHandle gives a temporary object for a handle
// that no object owns: it does not own the handle, and it stays valid while the handle lives
// (the framework drops it once the handle is gone).
#pragma once

#include "afx.h"
#include "atltypes.h"
#include "ce_gdi.h"

class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
  public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    ~CGdiObject() override;

    HGDIOBJ m_hObject = nullptr;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int size, LPVOID buffer) const { return ::GetObjectW(m_hObject, size, buffer); }

    static CGdiObject* FromHandle(HGDIOBJ object);
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
  public:
    BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
    BOOL Attach(HBITMAP bitmap) { return CGdiObject::Attach(reinterpret_cast<HGDIOBJ>(bitmap)); }
    int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
    operator HBITMAP() const { return reinterpret_cast<HBITMAP>(m_hObject); }

    static CBitmap* FromHandle(HBITMAP bitmap);
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
  public:
    BOOL CreateFontIndirect(const LOGFONTW* font);
    int GetLogFont(LOGFONTW* font) const { return GetObject(sizeof(LOGFONTW), font); }
    operator HFONT() const { return reinterpret_cast<HFONT>(m_hObject); }

    static CFont* FromHandle(HFONT font);
};

class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
  public:
    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    // Deletes a DC it still holds.
    ~CDC() override;

    HDC m_hDC = nullptr;

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL Attach(HDC dc);
    HDC Detach();
    // A memory DC compatible with `dc` (NULL: with the screen).
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();

    // Each returns the object that was selected before (a temporary), or NULL on failure.
    CGdiObject* SelectObject(CGdiObject* object);
    CBitmap* SelectObject(CBitmap* bitmap);
    CFont* SelectObject(CFont* font);
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, DWORD rop);
    // Fills with a solid colour; the DC's brush and colours are left as they were.
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FillSolidRect(int x, int y, int width, int height, COLORREF color);

    CSize GetTextExtent(LPCWSTR text, int count) const;
    CSize GetTextExtent(const CString& text) const;
    int DrawText(LPCWSTR text, int count, LPRECT rect, UINT format);
    int DrawText(const CString& text, LPRECT rect, UINT format);
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

    static CDC* FromHandle(HDC dc);
};
