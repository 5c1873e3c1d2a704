// What ReadFile, WriteFile, SetFilePointer and GetFileSize reach behind a handle: an open host
// file or an open stream device, each answering in its own way. Failures set the last error.
// The file layer owns this interface and the "PFXn:" names of CreateFileW; the device manager,
// which builds on the file layer, plugs its stream devices in when it starts, so the file layer
// never calls into the device manager.
#pragma once

#include <string_view>

#include "../ce_files.h"
#include "handles.h"

namespace platform {

class OpenStream : public KernelObject {
  public:
    virtual BOOL read(LPVOID buffer, DWORD toRead, LPDWORD read) = 0;
    virtual BOOL write(LPCVOID buffer, DWORD toWrite, LPDWORD written) = 0;
    virtual DWORD seek(LONG distance, PLONG distanceHigh, DWORD origin) = 0;
    virtual DWORD size(LPDWORD sizeHigh) = 0;
};

// Opens the stream device `name` ("PFXn:"), or fails with the last error set.
using StreamDeviceOpener = HANDLE (*)(std::u16string_view name, DWORD access, DWORD shareMode);

// Names the opener of every "PFXn:" path. Until one is set, such a path fails with
// ERROR_FILE_NOT_FOUND, as on a device with no stream driver loaded.
void setStreamDeviceOpener(StreamDeviceOpener opener);

}  // namespace platform
