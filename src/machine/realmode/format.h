/*
 * The runtime's printf formatting. It is plain portable code, so the host
 * build compiles it too and checks it against the host C library.
 *
 * Conversions: d i u x X o c s p %. Flags: - 0 + blank #. Width and
 * precision as numbers or '*'. Length modifiers: hh h l z (long and size_t
 * are the width of a long).
 */
#ifndef VANTOREL_FORMAT_H
#define VANTOREL_FORMAT_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives the formatted text piece by piece. */
struct rt_sink {
    void (*put)(struct rt_sink *sink, const char *text, size_t len);
};

/* Formats into the sink; returns the number of characters produced. */
int rt_vformat(struct rt_sink *sink, const char *fmt, va_list ap);

/* vsnprintf: at most size - 1 characters and a terminating NUL when size is
 * not 0; returns the length the whole text would have. */
int rt_vsnprintf(char *buf, size_t size, const char *fmt, va_list ap);

#ifdef __cplusplus
}
#endif

#endif
