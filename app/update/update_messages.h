// The texts and captions of the update's message boxes, exactly as the user sees them.
#pragma once

#include "ce_types.h"

inline constexpr LPCWSTR kCaptionUpdateError = u"Error";
inline constexpr LPCWSTR kCaptionSuccess = u"Success";

// The update and preview commands.
inline constexpr LPCWSTR kImageMissingText = u"The image file not exist";

// Installing and removing the driver (captioned with the application's name).
inline constexpr LPCWSTR kCreateKeyFailedText = u"Create driver registry subkey error!";
inline constexpr LPCWSTR kActivateFailedText = u"Load SimpleDriver Error.";
inline constexpr LPCWSTR kOpenDeviceFailedText = u"Can not open QRV1!";
inline constexpr LPCWSTR kDeactivateFailedText = u"Uninstall SimpleDriverError.";

// The update worker's outcomes.
inline constexpr LPCWSTR kDismountFailedText = u"Uninstall FlashDisk failure!";
inline constexpr LPCWSTR kPictureFormatText = u"Picture format error!";
inline constexpr LPCWSTR kImageUpdateFailedText = u"Image update failed!";
inline constexpr LPCWSTR kWriteRefusedText = u"Error2";
inline constexpr LPCWSTR kValidationFailedText = u"Data validation failure!";
inline constexpr LPCWSTR kUpdateSucceededText = u"Windows CE Boot picture updated successfully!";

// The progress dialog's status texts.
inline constexpr LPCWSTR kStatusDismounting = u"Uninstalling partition......\r\n";
inline constexpr LPCWSTR kStatusDismounted = u"Unmount the partition with success";
inline constexpr LPCWSTR kStatusDismountFailed = u"Unmount the partition error";
inline constexpr LPCWSTR kStatusWriting = u"Updating pictures...";
inline constexpr LPCWSTR kStatusVerifying = u"Verifying the data...";
inline constexpr LPCWSTR kStatusMounting = u"Loading partition......";
inline constexpr LPCWSTR kStatusMounted = u"Load partition success";
inline constexpr LPCWSTR kStatusMountFailed = u"Load partition error\r\n";
