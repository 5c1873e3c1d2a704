// The common file-open dialog. It lists the files of lpstrInitialDir (device path) whose names
// match the patterns of the filter entry nFilterIndex (1-based; 0 takes the first), compared
// without regard to case, and is answered by a tap on a name and "Open", by Esc, or by the host
// (platform/file_dialogs.h). Directories are not listed and cannot be entered.
#pragma once

#include "ce_gui.h"

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_EXPLORER 0x00080000u

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// lpstrFilter is pairs of NUL-terminated description and pattern strings ("*.bmp;*.jpg"),
// ended by an empty string.
struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;  // receives the chosen full path
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;  // receives the chosen name without its directory, when not NULL
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;

#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define FNERR_BUFFERTOOSMALL 0x3003u

extern "C" {
// TRUE when a file was chosen; FALSE when cancelled (CommDlgExtendedError 0) or on an error.
CE_EXPORT BOOL GetOpenFileNameW(LPOPENFILENAMEW dialog);
CE_EXPORT DWORD CommDlgExtendedError();
}
