// The in-process slice of COM that the device's imaging library is reached through: result
// codes, GUIDs, IUnknown, per-thread initialisation and CoCreateInstance for the classes the
// platform itself serves (the imaging factory). There is no registry of classes, no marshalling
// and no apartment model beyond a per-thread initialisation count: every object is free to be
// used from the thread that made it.
#pragma once

#include "ce_types.h"

using HRESULT = LONG;

#define S_OK static_cast<HRESULT>(0)
#define S_FALSE static_cast<HRESULT>(1)
#define E_NOTIMPL static_cast<HRESULT>(0x80004001u)
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002u)
#define E_POINTER static_cast<HRESULT>(0x80004003u)
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#define E_OUTOFMEMORY static_cast<HRESULT>(0x8007000Eu)
#define E_INVALIDARG static_cast<HRESULT>(0x80070057u)
#define CO_E_NOTINITIALIZED static_cast<HRESULT>(0x800401F0u)
#define REGDB_E_CLASSNOTREG static_cast<HRESULT>(0x80040154u)
#define CLASS_E_NOAGGREGATION static_cast<HRESULT>(0x80040110u)

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
    bool operator==(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFIID a, REFIID b) { return a == b; }

// CoInitializeEx model: the only one served.
#define COINIT_MULTITHREADED 0x0u

// CoCreateInstance contexts.
#define CLSCTX_INPROC_SERVER 0x1u

#define STDMETHODCALLTYPE

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

  protected:
    ~IUnknown() = default;
};

extern "C" CE_EXPORT const IID IID_IUnknown;

extern "C" {
// S_OK for the first call on a thread, S_FALSE for each further one; `reserved` must be NULL
// and the model COINIT_MULTITHREADED (E_INVALIDARG otherwise).
CE_EXPORT HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
// Balances one successful CoInitializeEx of the calling thread.
CE_EXPORT void CoUninitialize();
// CO_E_NOTINITIALIZED on a thread without CoInitializeEx, REGDB_E_CLASSNOTREG for a class the
// platform does not serve, CLASS_E_NOAGGREGATION with an outer object.
CE_EXPORT HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                   LPVOID* object);
}
