/* A tiny text console that writes straight into both text buffers, beside
 * standard output and without a cursor. */
#ifndef VANTOREL_CONS_H
#define VANTOREL_CONS_H

#include <stdint.h>

void writes(int16_t x, int16_t y, const char *str, int16_t color);
void writech(int16_t x, int16_t y, uint8_t c, int16_t len, int16_t color);
void writef(int16_t x, int16_t y, const char *fmt, int16_t color, ...);
uint16_t getkey(void);

#endif
