// A picture file as the program judges and shows it: the readiness check (IsReadyBitmap) that
// lets a ready file go to the flash unchanged, and the preview's display copy, which turns a
// boot picture file into a bottom-up bit-field BMP, then loaded as the preview loads it.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "afxwin.h"
#include "fuzz_device.h"
#include "picture/picture_file.h"
#include "picture/preview.h"

namespace {

// The preview dialog with its display copy reachable; it is never shown.
class DisplayCopy : public CPreview {
  public:
    DisplayCopy() : CPreview(nullptr, CString()) {}
    using CPreview::MakeDisplayCopy;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& device = fuzzsupport::FuzzDevice::instance();
    const CString path(device.store(data, size));
    IsReadyBitmap(path);

    const CString copyPath(u"\\input.bin.tmp");
    DisplayCopy preview;
    if (preview.MakeDisplayCopy(path, copyPath)) {
        const HBITMAP shown = SHLoadDIBitmap(copyPath);
        if (shown != nullptr) DeleteObject(reinterpret_cast<HGDIOBJ>(shown));
    }
    std::filesystem::remove(device.root() / "input.bin.tmp");
    return 0;
}
