// The update sequence and its steps. Each step changes the dialog only through synchronous
// window calls (status text, progress position, message boxes) that the user-interface thread
// serves from the dialog's modal loop.
#include "update/update_worker.h"

#include <cstring>

#include "common/qrv_protocol.h"
#include "update/driver_installation.h"
#include "update/picture_header.h"
#include "update/quorvel_process.h"
#include "update/update_messages.h"

namespace {

constexpr UINT kBufferSize = kTransferBufferSize;
constexpr UINT kPrefixSize = kTransferPrefixSize;
constexpr ULONGLONG kPixelOffset = kPictureHeaderSize;

// Process-wide, never per update: the bytes sent and the bytes read back.
BYTE transferBuffer[kBufferSize];
BYTE readBackBuffer[kBufferSize];

// The header fields of the picture file that the update uses.
PictureHeader header;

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

BOOL CheckPictureFile(QuorvelProcess* dialog) {
    setPosition(dialog, 4);
    CFileException error;
    if (!dialog->m_pictureFile.Open(dialog->m_strPicturePath, CFile::modeRead | CFile::typeBinary,
                                    &error))
        return FALSE;
    setPosition(dialog, 5);

    if (!ReadPictureHeader(dialog->m_pictureFile, &header)) {
        dialog->m_pictureFile.Close();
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
