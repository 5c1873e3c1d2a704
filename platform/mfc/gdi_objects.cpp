// CGdiObject, CBitmap and CFont: owners of a GDI handle, and temporaries for handles nobody owns.
#include "afxgdi.h"
#include "handle_map.h"

// Owns GDI handles through wrapper objects and finds wrappers for bare handles. One map serves
// bitmaps, fonts and other objects alike; Attach and Detach keep it in step with m_hObject, and
// the destructor deletes whatever is still attached.
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)

namespace {

HandleMap<HGDIOBJ, CGdiObject>& gdiObjects() {
    static HandleMap<HGDIOBJ, CGdiObject> map({
        [](HGDIOBJ object) { return GetObjectType(object) != 0; },
        [](CGdiObject& wrapper, HGDIOBJ object) { wrapper.m_hObject = object; },
        [](CGdiObject& wrapper) { wrapper.m_hObject = nullptr; },
    });
    return map;
}

}  // namespace

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ object) {
    // Refusing a second handle keeps the first from being lost, and refusing null passes on a
    // failed create.
    if (object == nullptr || m_hObject != nullptr) return FALSE;
    m_hObject = object;
    gdiObjects().attach(object, this);
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    const HGDIOBJ object = m_hObject;
    if (object != nullptr) gdiObjects().detach(object, this);
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (m_hObject == nullptr) return FALSE;
    return ::DeleteObject(Detach());
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
    return gdiObjects().fromHandle<CGdiObject>(object);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc != nullptr ? dc->m_hDC : nullptr, width, height));
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) {
    // A permanent object of another class does not match, so the caller then gets a temporary
    // CBitmap.
    return gdiObjects().fromHandle<CBitmap>(reinterpret_cast<HGDIOBJ>(bitmap));
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* font) {
    return Attach(reinterpret_cast<HGDIOBJ>(::CreateFontIndirectW(font)));
}

CFont* CFont::FromHandle(HFONT font) {
    return gdiObjects().fromHandle<CFont>(reinterpret_cast<HGDIOBJ>(font));
}
