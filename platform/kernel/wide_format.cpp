// The printf-style formatter behind NKDbgPrintfW and wsprintfW. It knows the conversions the
// system's messages use: %d %i %u %x %X %c %s (UTF-16) %S (narrow) %p %%, with '-' and '0' flags,
// a width and a length modifier as the device reads them: none or 'l' is 32 bits (a LONG or a
// DWORD; long is 32 bits on the device), 'll' 64 bits, 'h' a 16-bit number or, with c and s, a
// narrow character or string ('l' makes them wide, so %lS is wide). Output is cut at the
// buffer's capacity.
#include <cstdarg>
#include <string>

#include "windows.h"

namespace {

// Expands a printf-style format into a caller's UTF-16 buffer. wsprintfW gathers the arguments and
// hands them to FormatWideV, which copies plain characters through, parses the flags, width and
// length of a conversion and turns its argument into a string. putPadded lays that string out in
// its field, and the text reaches the buffer through Output, which drops characters once a single
// slot is left. That slot is for the terminator finish writes, so finish must follow the last put.
// The returned count is of characters stored, not of those the full text would need.
class Output {
  public:
    Output(char16_t* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    void put(char16_t c) {
        if (used_ + 1 < capacity_) buffer_[used_++] = c;
    }
    void finish() {
        if (capacity_ > 0) buffer_[used_] = 0;
    }
    int used() const { return static_cast<int>(used_); }

  private:
    char16_t* buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

// The width is a minimum: a longer body makes the padding negative and both loops are skipped.
// With signAware and zero padding the minus goes out before the zeros, so -42 under %05d has
// padding 2 and becomes -0042, not 00-42. Right alignment uses the padding up before the last
// loop; left alignment fills with spaces even when the 0 flag was given.
void putPadded(Output& out, const std::u16string& body, int width, bool left, char16_t pad,
               bool signAware) {
    int padding = width - static_cast<int>(body.size());
    std::size_t start = 0;
    if (!left && pad == u'0' && signAware && !body.empty() && body[0] == u'-') {
        out.put(u'-');
        start = 1;
    }
    if (!left)
        for (; padding > 0; --padding) out.put(pad);
    for (std::size_t i = start; i < body.size(); ++i) out.put(body[i]);
    for (; padding > 0; --padding) out.put(u' ');
}

enum class Length { normal, half, wide, longLong };

// A narrow string's bytes, each as the character of that code (Latin-1).
std::u16string narrowText(const char* text) {
    std::u16string body;
    for (const char* c = text ? text : "(null)"; *c != 0; ++c)
        body += static_cast<char16_t>(static_cast<unsigned char>(*c));
    return body;
}

std::u16string wideText(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string(u"(null)");
}

// Takes digits from the low end and inserts each at the front: 26 in base 16 gives a, then 1, so
// 1a. Testing after the body makes zero yield "0" rather than an empty string.
std::u16string digits(unsigned long long value, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string text;
    do {
        text.insert(text.begin(), static_cast<char16_t>(set[value % base]));
        value /= base;
    } while (value != 0);
    return text;
}

}  // namespace

int FormatWideV(char16_t* buffer, std::size_t capacity, const char16_t* format, va_list args) {
    Output out(buffer, capacity);
    for (const char16_t* p = format; *p != 0; ++p) {
        if (*p != u'%') {
            out.put(*p);
            continue;
        }
        ++p;
        bool left = false;
        char16_t pad = u' ';
        // Flags may repeat and come in either order. The 0 of %08x is consumed here, so the width
        // starts at the 8.
        for (;; ++p) {
            if (*p == u'-') {
                left = true;
            } else if (*p == u'0') {
                pad = u'0';
            } else {
                break;
            }
        }
        int width = 0;
        while (*p >= u'0' && *p <= u'9') width = width * 10 + (*p++ - u'0');
        Length length = Length::normal;
        if (*p == u'h') {
            length = Length::half;
            ++p;
        } else if (*p == u'l') {
            length = p[1] == u'l' ? Length::longLong : Length::wide;
            p += length == Length::longLong ? 2 : 1;
        }
        switch (*p) {
            case u'd':
            case u'i': {
                // A short arrives promoted to int, so 'h' reads an int and cuts it back: %hd of
                // 65535 prints -1.
                long long value = 0;
                if (length == Length::longLong)
                    value = va_arg(args, long long);
                else if (length == Length::half)
                    value = static_cast<short>(va_arg(args, int));
                else
                    value = va_arg(args, int);
                // Negating after the conversion to unsigned keeps the most negative 64-bit value
                // representable; negating it as a long long would overflow.
                std::u16string body = digits(value < 0 ? -static_cast<unsigned long long>(value)
                                                       : static_cast<unsigned long long>(value),
                                             10, false);
                if (value < 0) body.insert(body.begin(), u'-');
                putPadded(out, body, width, left, pad, true);
                break;
            }
            case u'u':
            case u'x':
            case u'X': {
                unsigned long long value = 0;
                if (length == Length::longLong)
                    value = va_arg(args, unsigned long long);
                else if (length == Length::half)
                    value = static_cast<unsigned short>(va_arg(args, unsigned int));
                else
                    value = va_arg(args, unsigned int);
                putPadded(out, digits(value, *p == u'u' ? 10 : 16, *p == u'X'), width, left, pad,
                          false);
                break;
            }
            case u'p': {
                const auto value = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
                putPadded(out, digits(value, 16, true), width, left, pad, false);
                break;
            }
            case u'c': {
                const int value = va_arg(args, int);
                const char16_t c = length == Length::half
                                       ? static_cast<char16_t>(static_cast<unsigned char>(value))
                                       : static_cast<char16_t>(value);
                putPadded(out, std::u16string(1, c), width, left, u' ', false);
                break;
            }
            case u's':
            case u'S': {
                // This choice must match the pointer the caller passed, because va_arg cannot
                // check it.
                const bool narrow = *p == u'S' ? length != Length::wide : length == Length::half;
                putPadded(out,
                          narrow ? narrowText(va_arg(args, const char*))
                                 : wideText(va_arg(args, const char16_t*)),
                          width, left, u' ', false);
                break;
            }
            case u'%':
                out.put(u'%');
                break;
            case 0:
                // The format ended inside a conversion and p is on the terminator. Stepping back
                // lets the loop's ++p land on it again and stop instead of reading past the
                // string.
                --p;
                break;
            default:
                out.put(u'%');
                out.put(*p);
                break;
        }
    }
    out.finish();
    return out.used();
}

// The limit is a fixed 1023 characters plus the terminator, since the buffer's real size is
// unknown here; the caller must provide room for the text.
extern "C" int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    const int written = FormatWideV(buffer, 1024, format, args);
    va_end(args);
    return written;
}
