// CString: the framework's UTF-16 string with value semantics. Positions and lengths are in
// UTF-16 code units, as on the device. Out-of-range positions are clamped the way the framework
// clamps them (Left(-1) is empty, Mid past the end is empty) instead of failing.
#pragma once

#include <string>

#include "ce_types.h"

class CString {
  public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(LPCWSTR text);
    CString(LPCWSTR text, int length);
    CString(WCHAR c, int repeat = 1);
    ~CString() = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCWSTR text);
    CString& operator=(WCHAR c);

    CString& operator+=(const CString& text);
    CString& operator+=(LPCWSTR text);
    CString& operator+=(WCHAR c);

    int GetLength() const { return static_cast<int>(text_.size()); }
    BOOL IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }
    WCHAR GetAt(int index) const;
    WCHAR operator[](int index) const { return GetAt(index); }
    void SetAt(int index, WCHAR c);
    operator LPCWSTR() const { return text_.c_str(); }

    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Right(int count) const;

    // Index of the first match at or after `start`, or -1.
    int Find(WCHAR c, int start = 0) const;
    int Find(LPCWSTR text, int start = 0) const;
    // Index of the last occurrence of `c`, or -1.
    int ReverseFind(WCHAR c) const;

    // <0, 0, >0 as the code units compare; CompareNoCase folds A-Z to a-z first.
    int Compare(LPCWSTR text) const;
    int CompareNoCase(LPCWSTR text) const;

    // printf-style, with the conversions of wsprintfW (%s takes a wide string).
    void Format(LPCWSTR format, ...);

    // A writable buffer of at least `minLength` characters plus a terminator. Until
    // ReleaseBuffer, only the buffer may be used; ReleaseBuffer(-1) takes the length up to the
    // first terminator.
    LPWSTR GetBuffer(int minLength);
    LPWSTR GetBuffer() { return GetBuffer(GetLength()); }
    void ReleaseBuffer(int newLength = -1);

  private:
    std::u16string text_;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, LPCWSTR b);
CString operator+(LPCWSTR a, const CString& b);
CString operator+(const CString& a, WCHAR b);
CString operator+(WCHAR a, const CString& b);

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, LPCWSTR b);
