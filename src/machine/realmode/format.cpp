/* printf formatting for the real-mode runtime (see format.h). */
#include "format.h"

#include <stdint.h>

/* A field is: optional sign or prefix, zeros from the precision or the '0'
 * flag, the digits or text, and blanks on the left or right for the width. */
struct conversion {
    char left;     /* '-' */
    char zero;     /* '0' */
    char plus;     /* '+' */
    char blank;    /* ' ' */
    char alt;      /* '#' */
    int width;     /* -1 when not given */
    // For numbers this is the least count of digits, for text the greatest count of characters.
    int precision; /* -1 when not given */
};

// Sends the run in pieces of up to 16 characters, so a count of 40 goes out as 16, 16 and 8. A
// count of zero or less sends nothing.
static void put_repeat(struct rt_sink *sink, char c, int n) {
    char chunk[16];
    for (int i = 0; i < (int)sizeof chunk; i++)
        chunk[i] = c;
    while (n > 0) {
        int k = n < (int)sizeof chunk ? n : (int)sizeof chunk;
        sink->put(sink, chunk, (size_t)k);
        n -= k;
    }
}

/* Writes prefix, leading zeros and body within the field; returns its length. */
static int put_field(struct rt_sink *sink, const struct conversion *sp, const char *prefix,
                     int plen, int zeros, const char *body, int blen) {
    int len = plen + zeros + blen;
    // The width is only a minimum: a field already longer than it is never cut.
    int pad = sp->width > len ? sp->width - len : 0;
    if (!sp->left) {
        /* The '0' flag turns the padding into zeros after the sign. */
        if (sp->zero) {
            // The padding moves into the zeros, which go out after the prefix: -42 under "%05d"
            // has length 3 and pad 2, giving "-0042". Clearing pad keeps it from being counted
            // twice in the result.
            zeros += pad;
            len += pad;
            pad = 0;
        } else {
            put_repeat(sink, ' ', pad);
        }
    }
    sink->put(sink, prefix, (size_t)plen);
    put_repeat(sink, '0', zeros);
    sink->put(sink, body, (size_t)blen);
    if (sp->left) put_repeat(sink, ' ', pad);
    return len + pad;
}

// Takes the magnitude and the sign separately, builds the digits backwards from the end of the
// array, and leaves the padding to put_field. It may clear the '0' flag in the caller's
// conversion.
static int put_number(struct rt_sink *sink, struct conversion *sp, char conv, unsigned long value,
                      int negative) {
    char digits[24];
    // Two characters at most: a sign comes only with decimal, "0x" only with base 16.
    char prefix[3];
    int plen = 0, n = 0;
    unsigned base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
    const char *set = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";

    if (negative)
        prefix[plen++] = '-';
    else if ((conv == 'd' || conv == 'i') && sp->plus)
        prefix[plen++] = '+';
    else if ((conv == 'd' || conv == 'i') && sp->blank)
        prefix[plen++] = ' ';

    /* Digits from the least significant end. */
    for (unsigned long v = value; v; v /= base)
        digits[sizeof digits - 1 - n++] = set[v % base];
    /* With a precision the '0' flag is ignored; a zero value with precision
     * 0 has no digits at all. */
    if (sp->precision >= 0)
        sp->zero = 0;
    else if (n == 0)
        digits[sizeof digits - 1 - n++] = '0';

    // The precision counts digits without the sign: 42 under "%.5d" has two digits and gets three
    // zeros, "00042".
    int zeros = sp->precision > n ? sp->precision - n : 0;
    // A zero value gets no prefix, so "%#x" of 0 prints plain "0".
    if (sp->alt && base == 16 && value) {
        prefix[plen++] = '0';
        prefix[plen++] = conv == 'X' ? 'X' : 'x';
    }
    /* The '#' flag for octal makes the first digit a zero. */
    if (sp->alt && base == 8 && zeros == 0 && (n == 0 || digits[sizeof digits - n] != '0'))
        zeros = 1;
    if (sp->left) sp->zero = 0;
    // The digits have no terminating NUL; the body is the last n characters of the array, so its
    // length goes along.
    return put_field(sink, sp, prefix, plen, zeros, digits + sizeof digits - n, n);
}

// Returns the number of characters handed to the sink, whether or not the sink keeps them.
// Arguments are taken in the order width, precision, value.
int rt_vformat(struct rt_sink *sink, const char *fmt, va_list ap) {
    int total = 0;
    while (*fmt) {
        const char *run = fmt;
        while (*fmt && *fmt != '%')
            fmt++;
        if (fmt != run) {
            sink->put(sink, run, (size_t)(fmt - run));
            total += (int)(fmt - run);
        }
        if (!*fmt) break;
        // Keeps the place of the '%', so that an unknown conversion can be copied out whole.
        const char *start = fmt++;

        struct conversion sp = {0, 0, 0, 0, 0, -1, -1};
        for (;; fmt++) {
            if (*fmt == '-')
                sp.left = 1;
            else if (*fmt == '0')
                sp.zero = 1;
            else if (*fmt == '+')
                sp.plus = 1;
            else if (*fmt == ' ')
                sp.blank = 1;
            else if (*fmt == '#')
                sp.alt = 1;
            else
                break;
        }
        if (*fmt == '*') {
            sp.width = va_arg(ap, int);
            /* A negative width from the argument means left alignment. */
            if (sp.width < 0) {
                sp.left = 1;
                sp.width = -sp.width;
            }
            fmt++;
        } else {
            for (sp.width = 0; *fmt >= '0' && *fmt <= '9'; fmt++)
                sp.width = sp.width * 10 + (*fmt - '0');
        }
        if (*fmt == '.') {
            fmt++;
            if (*fmt == '*') {
                sp.precision = va_arg(ap, int);
                // A negative precision argument counts as none given, so "%.*s" with -1 prints the
                // whole string.
                if (sp.precision < 0) sp.precision = -1;
                fmt++;
            } else {
                // A point without digits means precision 0: "%.s" prints no text.
                for (sp.precision = 0; *fmt >= '0' && *fmt <= '9'; fmt++)
                    sp.precision = sp.precision * 10 + (*fmt - '0');
            }
        }
        /* Length: 2 = long (and size_t), -1 = short, -2 = char. */
        int length = 0;
        if (*fmt == 'l' || *fmt == 'z') {
            length = 2;
            fmt++;
        } else if (*fmt == 'h') {
            length = -1;
            if (*++fmt == 'h') {
                length = -2;
                fmt++;
            }
        }

        char conv = *fmt;
        // At the end of the string fmt must stay on the NUL, or the outer loop would run past it.
        // A format ending in "%5" prints those two characters.
        if (conv) fmt++;
        switch (conv) {
        case 'd':
        case 'i': {
            long v = length == 2 ? va_arg(ap, long) : va_arg(ap, int);
            // A short or char argument arrives promoted to int, so it is read as int and then
            // narrowed: 300 under "%hhd" becomes 44.
            if (length == -1) v = (short)v;
            if (length == -2) v = (signed char)v;
            // Negating in unsigned arithmetic also holds for the most negative long, whose
            // magnitude does not fit in a long.
            unsigned long mag = v < 0 ? 0UL - (unsigned long)v : (unsigned long)v;
            total += put_number(sink, &sp, conv, mag, v < 0);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            unsigned long v = length == 2 ? va_arg(ap, unsigned long) : va_arg(ap, unsigned);
            if (length == -1) v = (unsigned short)v;
            if (length == -2) v = (unsigned char)v;
            total += put_number(sink, &sp, conv, v, 0);
            break;
        }
        case 'p': {
            sp.alt = 1;
            total += put_number(sink, &sp, 'p', (unsigned long)(uintptr_t)va_arg(ap, void *), 0);
            break;
        }
        case 'c': {
            char c = (char)va_arg(ap, int);
            // Text is padded with blanks even when the '0' flag is given.
            sp.zero = 0;
            total += put_field(sink, &sp, "", 0, 0, &c, 1);
            break;
        }
        case 's': {
            const char *s = va_arg(ap, const char *);
            if (!s) s = "(null)";
            int n = 0;
            while (s[n] && (sp.precision < 0 || n < sp.precision))
                n++;
            sp.zero = 0;
            total += put_field(sink, &sp, "", 0, 0, s, n);
            break;
        }
        case '%':
            sink->put(sink, "%", 1);
            total++;
            break;
        default:
            /* Not a conversion: the text stands as written. */
            sink->put(sink, start, (size_t)(fmt - start));
            total += (int)(fmt - start);
            break;
        }
    }
    return total;
}

struct buffer_sink {
    // Must stay the first member: put_buffer casts the sink pointer back to the whole structure.
    struct rt_sink sink;
    char *buf;
    size_t room; /* characters that still fit before the terminating NUL */
};

// Stores what fits and drops the rest without telling rt_vformat, which goes on counting.
static void put_buffer(struct rt_sink *sink, const char *text, size_t len) {
    struct buffer_sink *b = (struct buffer_sink *)sink;
    size_t n = len < b->room ? len : b->room;
    for (size_t i = 0; i < n; i++)
        b->buf[i] = text[i];
    b->buf += n;
    b->room -= n;
}

// The result is the full length even when the text was cut: ten characters into a size of 8 store
// seven and a NUL, and return 10. With size 0 nothing is written to the buffer, not even the NUL.
int rt_vsnprintf(char *buf, size_t size, const char *fmt, va_list ap) {
    struct buffer_sink b = {{put_buffer}, buf, size ? size - 1 : 0};
    int n = rt_vformat(&b.sink, fmt, ap);
    if (size) *b.buf = 0;
    return n;
}
