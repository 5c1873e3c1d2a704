// Wide-string routines over UTF-16 text. Case-insensitive comparison folds ASCII and Latin-1
// letters, which covers every name the device uses.
#include "windows.h"

namespace {

// Measures, compares, searches and copies NUL-terminated UTF-16 text one code unit at a time. The
// unbounded comparisons pass SIZE_MAX to the bounded ones, so each ordering rule lives in one
// loop. Pointers are not checked for null, and a copy's destination must have room for the text
// and its terminator.
char16_t fold(char16_t c) {
    // 0xD7, the multiplication sign, sits among the capitals; adding 0x20 would turn it into 0xF7,
    // the division sign.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    return c;
}

}  // namespace

std::size_t wcslen(const char16_t* text) {
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

int wcsncmp(const char16_t* a, const char16_t* b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0) return 0;
    }
    return 0;
}

int wcscmp(const char16_t* a, const char16_t* b) { return wcsncmp(a, b, SIZE_MAX); }

int _wcsnicmp(const char16_t* a, const char16_t* b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t x = fold(a[i]);
        const char16_t y = fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

int _wcsicmp(const char16_t* a, const char16_t* b) { return _wcsnicmp(a, b, SIZE_MAX); }

const char16_t* wcsrchr(const char16_t* text, char16_t c) {
    const char16_t* last = nullptr;
    for (;; ++text) {
        // Matching before testing for the end lets a search for 0 find the terminator.
        if (*text == c) last = text;
        if (*text == 0) return last;
    }
}

char16_t* wcsrchr(char16_t* text, char16_t c) {
    // The cast to const selects the other overload; without it this would call itself.
    return const_cast<char16_t*>(wcsrchr(static_cast<const char16_t*>(text), c));
}

const char16_t* wcschr(const char16_t* text, char16_t c) {
    for (;; ++text) {
        if (*text == c) return text;
        if (*text == 0) return nullptr;
    }
}

char16_t* wcscpy(char16_t* to, const char16_t* from) {
    char16_t* out = to;
    while ((*out++ = *from++) != 0) {
    }
    return to;
}

char16_t* wcscat(char16_t* to, const char16_t* from) {
    wcscpy(to + wcslen(to), from);
    return to;
}
