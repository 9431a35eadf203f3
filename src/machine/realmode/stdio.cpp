/* The printf family over standard output's buffer (output.h). */
#include "format.h"
#include "output.h"
#include "rt.h"

#include <stdarg.h>

void rt_flush(void) {
    rt_output_flush();
}

static void put_stdout(struct rt_sink *, const char *text, size_t len) {
    rt_output_put(text, len);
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
