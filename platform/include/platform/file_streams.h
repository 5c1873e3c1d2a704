// What ReadFile, WriteFile, SetFilePointer and GetFileSize reach behind a handle: an open host
// file or an open stream device, each answering in its own way. Failures set the last error.
#pragma once

#include <string_view>

#include "platform/handles.h"
#include "windows.h"

namespace platform {

class OpenStream : public KernelObject {
  public:
    virtual BOOL read(LPVOID buffer, DWORD toRead, LPDWORD read) = 0;
    virtual BOOL write(LPCVOID buffer, DWORD toWrite, LPDWORD written) = 0;
    virtual DWORD seek(LONG distance, PLONG distanceHigh, DWORD origin) = 0;
    virtual DWORD size(LPDWORD sizeHigh) = 0;
};

// Opens the stream device `name` ("PFXn:") through its driver's Open entry point; defined by
// the device manager.
HANDLE openStreamDevice(std::u16string_view name, DWORD access, DWORD shareMode);

}  // namespace platform
