// The update sequence and its steps. Each step changes the dialog only through synchronous
// window calls (status text, progress position, message boxes) that the user-interface thread
// serves from the dialog's modal loop.
#include "update/update_worker.h"

#include <cstring>

#include "common/qrv_protocol.h"
#include "update/driver_installation.h"
#include "update/quorvel_process.h"
#include "update/update_messages.h"

namespace {

constexpr UINT kBufferSize = 0x200000;
constexpr UINT kPrefixSize = 8;
constexpr DWORD kMaxFileSize = 0x200000;
constexpr WORD kBitmapSignature = 0x4D42;
constexpr ULONGLONG kPixelOffset = 54;

// Process-wide, never per update: the bytes sent and the bytes read back.
BYTE transferBuffer[kBufferSize];
BYTE readBackBuffer[kBufferSize];

// The header fields of the picture file that the update uses.
struct PictureHeader {
    DWORD fileSize;
    LONG width;
    LONG height;
    WORD bitCount;
    DWORD compression;
    DWORD imageSize;
};
PictureHeader header;

WORD wordAt(const BYTE* bytes) { return static_cast<WORD>(bytes[0] | bytes[1] << 8); }

DWORD dwordAt(const BYTE* bytes) {
    return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
           static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
}

void putLong(BYTE* bytes, LONG value) {
    const auto bits = static_cast<DWORD>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(bits >> (8 * i));
}

void setStatus(QuorvelProcess* dialog, LPCWSTR text) { dialog->m_statusText.SetWindowText(text); }

void setPosition(QuorvelProcess* dialog, int position) {
    dialog->m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(position));
}

BOOL request(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize) {
    return DeviceIoControl(QuorvelDevice(), code, in, inSize, out, outSize, nullptr, nullptr);
}

DWORD pictureBytes() { return header.imageSize + kPrefixSize; }

BOOL UnmountPartition(QuorvelProcess* dialog) {
    setStatus(dialog, kStatusDismounting);
    setPosition(dialog, 0);
    const BOOL result = request(IOCTL_QRV_DISMOUNT, nullptr, 0, nullptr, 0);
    setPosition(dialog, 3);
    if (result != 1) {
        setStatus(dialog, kStatusDismountFailed);
        return FALSE;
    }
    setStatus(dialog, kStatusDismounted);
    return TRUE;
}

// Reads `count` bytes of the header; FALSE when the file ends before them.
BOOL readHeaderPart(CFile& file, BYTE* part, UINT count) { return file.Read(part, count) == count; }

BOOL CheckPictureFile(QuorvelProcess* dialog) {
    setPosition(dialog, 4);
    CFileException error;
    if (!dialog->m_pictureFile.Open(dialog->m_strPicturePath, CFile::modeRead | CFile::typeBinary,
                                    &error))
        return FALSE;
    setPosition(dialog, 5);

    CFile& file = dialog->m_pictureFile;
    BYTE bytes[kPixelOffset];
    if (!readHeaderPart(file, bytes, 2) || wordAt(bytes) != kBitmapSignature) {
        file.Close();
        return FALSE;
    }
    if (!readHeaderPart(file, bytes + 2, 12) || !readHeaderPart(file, bytes + 14, 12) ||
        !readHeaderPart(file, bytes + 26, 4) || !readHeaderPart(file, bytes + 30, 24)) {
        file.Close();
        return FALSE;
    }
    header.fileSize = dwordAt(bytes + 2);
    header.width = static_cast<LONG>(dwordAt(bytes + 18));
    header.height = static_cast<LONG>(dwordAt(bytes + 22));
    header.bitCount = wordAt(bytes + 28);
    header.compression = dwordAt(bytes + 30);
    header.imageSize = dwordAt(bytes + 34);

    if (header.fileSize > kMaxFileSize || header.bitCount != 16 || header.compression != 0 ||
        header.imageSize > kBufferSize - kPrefixSize) {
        file.Close();
        return FALSE;
    }
    setPosition(dialog, 6);
    return TRUE;
}

BOOL WritePicture(QuorvelProcess* dialog) {
    setPosition(dialog, 7);
    setStatus(dialog, kStatusWriting);
    putLong(transferBuffer, header.width);
    putLong(transferBuffer + 4, header.height);
    setPosition(dialog, 29);

    // A file that ends before the size its header gives is refused: what the read left unfilled
    // would go to the flash as part of the picture and still pass the comparison.
    dialog->m_pictureFile.Seek(static_cast<LONGLONG>(kPixelOffset), CFile::begin);
    const UINT read = dialog->m_pictureFile.Read(transferBuffer + kPrefixSize, header.imageSize);
    if (read == 0 || read != header.imageSize) return FALSE;
    if (request(IOCTL_QRV_WRITE_PICTURE, transferBuffer, pictureBytes(), nullptr, 0) == 0) {
        dialog->MessageBox(kWriteRefusedText, kCaptionUpdateError, MB_ICONEXCLAMATION);
        return FALSE;
    }
    setPosition(dialog, 30);
    return TRUE;
}

BOOL VerifyPicture(QuorvelProcess* dialog) {
    setStatus(dialog, kStatusVerifying);
    setPosition(dialog, 31);
    if (request(IOCTL_QRV_READ_PICTURE, nullptr, 0, readBackBuffer, pictureBytes()) == 0)
        return FALSE;
    if (std::memcmp(transferBuffer, readBackBuffer, pictureBytes()) != 0) return FALSE;
    setPosition(dialog, 31);
    return TRUE;
}

BOOL LoadPartition(QuorvelProcess* dialog) {
    setStatus(dialog, kStatusMounting);
    setPosition(dialog, 32);
    const BOOL mounted = request(IOCTL_QRV_MOUNT, nullptr, 0, nullptr, 0) == 1;
    setPosition(dialog, kUpdateProgressEnd);
    setStatus(dialog, mounted ? kStatusMounted : kStatusMountFailed);
    return mounted;
}

// The failure text of the first step that fails, or nullptr when all succeed.
LPCWSTR sendPicture(QuorvelProcess* dialog) {
    if (!CheckPictureFile(dialog)) return kPictureFormatText;
    if (!WritePicture(dialog)) return kImageUpdateFailedText;
    if (!VerifyPicture(dialog)) return kValidationFailedText;
    return nullptr;
}

}  // namespace

DWORD UpdateThreadProc(LPVOID parameter) {
    auto* dialog = static_cast<QuorvelProcess*>(parameter);
    if (!InstallDriver(dialog)) {
        UninstallDriver(dialog);
        dialog->EndDialog(0);
        return 0;
    }
    if (!UnmountPartition(dialog)) {
        dialog->MessageBox(kDismountFailedText, kCaptionUpdateError, MB_ICONHAND);
        UninstallDriver(dialog);
        dialog->EndDialog(0);
        return 0;
    }
    const LPCWSTR failure = sendPicture(dialog);
    if (failure != nullptr) dialog->MessageBox(failure, kCaptionUpdateError, MB_ICONHAND);
    dialog->m_pictureFile.Close();
    LoadPartition(dialog);
    UninstallDriver(dialog);
    if (failure == nullptr)
        dialog->MessageBox(kUpdateSucceededText, kCaptionSuccess, MB_ICONASTERISK);
    dialog->EndDialog(0);
    return 0;
}
