// The imaging factory's class object, made by CoCreateInstance.
#pragma once

#include "imaging.h"

namespace platform::imaging {

// A new factory's interface `iid` (IUnknown or IImagingFactory) in *object, or E_NOINTERFACE.
HRESULT createImagingFactory(REFIID iid, LPVOID* object);

}  // namespace platform::imaging
