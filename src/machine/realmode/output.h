/*
 * Standard output's buffer. Plain portable code, so the host build tests it
 * as well.
 *
 * Text goes into a buffer of 512 bytes, every LF turned into CR LF, as DOS
 * text files and the BIOS teletype expect; the buffer is written out when
 * full and when flushed. Written at each line, it is also written out at
 * every LF, so that whatever has been printed is on the screen, on the
 * debug console or at the printer at once, and stays there should the
 * machine hang in the next probe. Output to a file is written in blocks.
 */
#ifndef VANTOREL_OUTPUT_H
#define VANTOREL_OUTPUT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the bytes out: to DOS's handle 1, or to the screen. */
typedef void (*rt_writer)(const char *buf, size_t len);

/* Empties the buffer, forgetting what it held; from now on the buffer goes
 * to `write`, at each line when `each_line` is non-zero. */
void rt_output_start(rt_writer write, int each_line);
/* Adds text to the buffer. */
void rt_output_put(const char *text, size_t len);
/* Writes out what the buffer holds. */
void rt_output_flush(void);

#ifdef __cplusplus
}
#endif

#endif
