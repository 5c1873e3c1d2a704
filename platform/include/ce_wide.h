// Wide-string routines over UTF-16 (char16_t) text, as the system's code names them. They are
// overloads beside the host C library's wchar_t routines, which have a different width.
#pragma once

#include <cstdarg>

#include "ce_types.h"

CE_EXPORT std::size_t wcslen(const char16_t* text);
CE_EXPORT int wcscmp(const char16_t* a, const char16_t* b);
CE_EXPORT int wcsncmp(const char16_t* a, const char16_t* b, std::size_t count);
CE_EXPORT int _wcsicmp(const char16_t* a, const char16_t* b);
CE_EXPORT int _wcsnicmp(const char16_t* a, const char16_t* b, std::size_t count);
CE_EXPORT const char16_t* wcsrchr(const char16_t* text, char16_t c);
CE_EXPORT char16_t* wcsrchr(char16_t* text, char16_t c);
CE_EXPORT const char16_t* wcschr(const char16_t* text, char16_t c);
CE_EXPORT char16_t* wcscpy(char16_t* to, const char16_t* from);
CE_EXPORT char16_t* wcscat(char16_t* to, const char16_t* from);

// printf-style formatting into a wide buffer of `capacity` characters (terminator included).
// Supports %d %i %u %x %X %c %s (wide string) %S (narrow string) %p %% with flags '-', '0',
// a width and a length modifier: none or 'l' 32 bits, 'll' 64 bits, 'h' 16 bits or (%hc, %hs)
// narrow, 'l' with c, s and S wide. Returns the characters written.
extern "C" CE_EXPORT int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
CE_EXPORT int FormatWideV(char16_t* buffer, std::size_t capacity, const char16_t* format,
                          va_list args);
