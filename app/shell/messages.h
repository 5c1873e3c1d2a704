// The texts and captions of the shell's message boxes, exactly as the user sees them. Some carry
// full-width characters: U+FF01 (exclamation mark), U+3002 (full stop), U+201C and U+201D
// (quotation marks).
#pragma once

#include "ce_types.h"

inline constexpr LPCWSTR kCaptionError = u"Error";
inline constexpr LPCWSTR kCaptionWarning = u"Warning";

inline constexpr LPCWSTR kStartFailedText = u"Software failed to start";
inline constexpr LPCWSTR kPathTooDeepText =
    u"Software where the directory is too deep, on the relatively shallow directory run\uFF01";
// Shown for a program started from the flash partition and for a picture chosen there.
inline constexpr LPCWSTR kOnFlashDiskText =
    u"The Path of software to run is error\u3002\r\nMake sure the software is not "
    u"under\u201CFlashDisk\u201Ddirectory\uFF01";
inline constexpr LPCWSTR kReleaseFailedText = u"Release file failed";
inline constexpr LPCWSTR kPictureMissingText = u"picture not exist";

inline constexpr LPCWSTR kNoSnapshotText = u"Failed to get system snapshot\uFF01";
inline constexpr LPCWSTR kNoProcessInfoText = u"Get process information error";
inline constexpr LPCWSTR kOpenProcessFailedText = u"Open process error";
inline constexpr LPCWSTR kUserCancelledText = u"The user cancel the operation";
inline constexpr LPCWSTR kConfirmShutdownFormat = u"Confirm to shutdown process:%s";
