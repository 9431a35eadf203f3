/* The printf family and buffered standard output. printf turns every LF
 * into CR LF, as DOS text files and the BIOS teletype expect; the backend
 * writes the buffer out when it is full and at exit. */
#include "format.h"
#include "rt.h"

#include <stdarg.h>

static char out_buf[512];
static size_t out_len;

void rt_flush(void) {
    if (out_len) rt_write(out_buf, out_len);
    out_len = 0;
}

static void out_byte(char c) {
    if (out_len == sizeof out_buf) rt_flush();
    out_buf[out_len++] = c;
}

static void put_stdout(struct rt_sink *, const char *text, size_t len) {
    for (size_t i = 0; i < len; i++) {
        if (text[i] == '\n') out_byte('\r');
        out_byte(text[i]);
    }
}

extern "C" {

int vprintf(const char *fmt, va_list ap) {
    struct rt_sink sink = {put_stdout};
    return rt_vformat(&sink, fmt, ap);
}

int printf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vprintf(fmt, ap);
    va_end(ap);
    return n;
}

int vsnprintf(char *buf, size_t size, const char *fmt, va_list ap) {
    return rt_vsnprintf(buf, size, fmt, ap);
}

/* No bound: the caller's buffer is trusted to hold the text. */
int vsprintf(char *buf, const char *fmt, va_list ap) {
    return rt_vsnprintf(buf, 0xFFFF, fmt, ap);
}

int snprintf(char *buf, size_t size, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = rt_vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}
}
