// CString over std::u16string. Format grows its buffer until the formatter's output fits.
#include <algorithm>
#include <cstdarg>
#include <vector>

#include "afxstr.h"
#include "ce_wide.h"

namespace {

// Stores the text in one std::u16string and does the slicing, searching, comparing and formatting
// on it. Null text counts as empty in construction, assignment, appending and comparison, while a
// search for it finds nothing. Ranges outside the text are clamped, and a failed search gives -1.
// GetBuffer and ReleaseBuffer belong together: between them the stored length includes the
// padding, so other methods would see it as text. Case folding covers A to Z and leaves other
// letters as they are.
char16_t folded(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

CString::CString(LPCWSTR text) : text_(text != nullptr ? text : u"") {}

// The text need not end in a zero, but at least length characters must be readable; zeros among
// them are copied too.
CString::CString(LPCWSTR text, int length)
    : text_(text != nullptr && length > 0 ? std::u16string(text, length) : std::u16string()) {}

CString::CString(WCHAR c, int repeat) : text_(std::max(repeat, 0), c) {}

CString& CString::operator=(LPCWSTR text) {
    text_ = text != nullptr ? text : u"";
    return *this;
}

CString& CString::operator=(WCHAR c) {
    text_.assign(1, c);
    return *this;
}

CString& CString::operator+=(const CString& text) {
    text_ += text.text_;
    return *this;
}

CString& CString::operator+=(LPCWSTR text) {
    if (text != nullptr) text_ += text;
    return *this;
}

CString& CString::operator+=(WCHAR c) {
    text_ += c;
    return *this;
}

WCHAR CString::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? text_[index] : 0;
}

void CString::SetAt(int index, WCHAR c) {
    if (index >= 0 && index < GetLength()) text_[index] = c;
}

CString CString::Left(int count) const {
    return CString(text_.c_str(), std::clamp(count, 0, GetLength()));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// The start is clamped before the count, whose limit depends on it: with five characters, Mid(3,
// 10) takes two and Mid(9, 1) is empty.
CString CString::Mid(int first, int count) const {
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(text_.c_str() + first, count);
}

CString CString::Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    return CString(text_.c_str() + GetLength() - count, count);
}

int CString::Find(WCHAR c, int start) const {
    // A start equal to the length finds nothing here, while the text search below admits it, so an
    // empty text is found at the very end.
    if (start < 0 || start >= GetLength()) return -1;
    const auto found = text_.find(c, start);
    return found == std::u16string::npos ? -1 : static_cast<int>(found);
}

int CString::Find(LPCWSTR text, int start) const {
    if (text == nullptr || start < 0 || start > GetLength()) return -1;
    const auto found = text_.find(text, start);
    return found == std::u16string::npos ? -1 : static_cast<int>(found);
}

int CString::ReverseFind(WCHAR c) const {
    const auto found = text_.rfind(c);
    return found == std::u16string::npos ? -1 : static_cast<int>(found);
}

int CString::Compare(LPCWSTR text) const {
    return sign(text_.compare(text != nullptr ? text : u""));
}

int CString::CompareNoCase(LPCWSTR text) const {
    const std::u16string_view other(text != nullptr ? text : u"");
    // Stops at the first pair that differs after folding or where either text ends. A text that is
    // a prefix of the other sorts first: "ab" against "ABC" gives -1.
    const auto [mine, theirs] =
        std::mismatch(text_.begin(), text_.end(), other.begin(), other.end(),
                      [](char16_t a, char16_t b) { return folded(a) == folded(b); });
    if (mine == text_.end() && theirs == other.end()) return 0;
    if (mine == text_.end()) return -1;
    if (theirs == other.end()) return 1;
    return folded(*mine) < folded(*theirs) ? -1 : 1;
}

void CString::Format(LPCWSTR format, ...) {
    std::vector<char16_t> buffer(256);
    for (;;) {
        // Each attempt starts the argument list afresh, because one that has been read by the
        // formatter cannot be read again.
        va_list args;
        va_start(args, format);
        const int written = FormatWideV(buffer.data(), buffer.size(), format, args);
        va_end(args);
        // Output that fills the buffer may have been cut, so one element must stay spare besides
        // the terminator: 254 characters are accepted in 256 elements, and 255 lead to another
        // round with 512.
        if (static_cast<std::size_t>(written) + 1 < buffer.size()) {
            text_.assign(buffer.data(), written);
            return;
        }
        buffer.resize(buffer.size() * 2);
    }
}

LPWSTR CString::GetBuffer(int minLength) {
    // Keeps the present text and pads with zeros, one element of them for the terminator: four
    // characters and a minLength of 10 give 11 elements. The pointer holds until the string is
    // next changed.
    text_.resize(std::max(minLength, GetLength()) + 1, 0);
    return text_.data();
}

void CString::ReleaseBuffer(int newLength) {
    // A negative length means up to the first zero; with no zero in the text, find gives npos and
    // the minimum keeps the whole of it.
    if (newLength < 0) newLength = static_cast<int>(std::min(text_.find(u'\0'), text_.size()));
    text_.resize(std::min<std::size_t>(newLength, text_.size()));
}

CString operator+(const CString& a, const CString& b) { return CString(a) += b; }
CString operator+(const CString& a, LPCWSTR b) { return CString(a) += b; }
CString operator+(LPCWSTR a, const CString& b) { return CString(a) += b; }
CString operator+(const CString& a, WCHAR b) { return CString(a) += b; }
CString operator+(WCHAR a, const CString& b) { return CString(a) += b; }

bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
bool operator==(const CString& a, LPCWSTR b) { return a.Compare(b) == 0; }
