// The update worker's check of the picture file's header (ReadPictureHeader): the 54 header
// bytes read in their parts from a device file, and the fields the update takes from them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "afx.h"
#include "fuzz_device.h"
#include "update/picture_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char16_t* path = fuzzsupport::FuzzDevice::instance().store(data, size);
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary)) std::abort();
    PictureHeader header{};
    const BOOL accepted = ReadPictureHeader(file, &header);
    file.Close();
    // An accepted header always leaves room for its pixels in the transfer buffer.
    if (accepted && header.imageSize > kTransferBufferSize - kTransferPrefixSize) std::abort();
    return 0;
}
