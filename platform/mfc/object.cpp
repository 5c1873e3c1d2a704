// CObject's run-time class information and the exception classes' registrations.
#include "afx.h"

// Class information is a chain of records linked by m_pBaseClass, which ends at CObject's null
// base; IsKindOf asks the object's own record, and IsDerivedFrom walks the chain upwards.
CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

BOOL CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    // The walk starts at this class itself, so a class counts as derived from itself; records are
    // matched by address, not by name.
    for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass)
        if (c == base) return TRUE;
    return FALSE;
}

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CFileException, CException)
