// Basic Windows CE types and macros. WCHAR is UTF-16 (char16_t) as on the device; DWORD, ULONG
// and LONG keep their 32-bit widths even though pointers are 64-bit on the host.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using PUINT = UINT*;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = int;
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;
using ULONGLONG = std::uint64_t;
using LONGLONG = std::int64_t;
using WCHAR = char16_t;
using TCHAR = char16_t;
using CHAR = char;
using HANDLE = void*;
using HINSTANCE = void*;
using HMODULE = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using PBYTE = BYTE*;
using LPBYTE = BYTE*;
using PDWORD = DWORD*;
using LPDWORD = DWORD*;
using PULONG = ULONG*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPTSTR = WCHAR*;
using LPCTSTR = const WCHAR*;
using LPCSTR = const char*;
using SIZE_T = std::size_t;
using UINT_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HLOCAL = void*;

// BOOL is a plain int, so test results against zero: a value of 2 counts as true in an if but does
// not equal TRUE.
#define TRUE 1
#define FALSE 0

// Pasting happens before the argument is expanded, so `s` must be a literal itself: TEXT("a")
// gives u"a", but TEXT(NAME) gives the identifier uNAME.
#define TEXT(s) u##s
#define _T(s) u##s
#define L16(s) u##s

// Going through intptr_t sign-extends -1 to the full pointer width. The result is not NULL, so a
// null check does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#define INFINITE 0xFFFFFFFFu

#define WINAPI
#define APIENTRY
#define CALLBACK
#define IN
#define OUT
#define OPTIONAL

// Naming `p` in a discarded expression counts as a use, which quiets the unused-parameter warning.
#define UNREFERENCED_PARAMETER(p) static_cast<void>(p)

#if defined(__GNUC__)
// Keeps the symbol exported even when the library is built with -fvisibility=hidden.
#define CE_EXPORT __attribute__((visibility("default")))
#else
#define CE_EXPORT
#endif

// Left incomplete here: pointers to it can be passed along, but not dereferenced.
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
