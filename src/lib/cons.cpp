/* Text console: cells of 80x25 text buffers, character then attribute. Every
 * cell goes to the colour buffer (B800) and the monochrome one (B000) alike,
 * so the text shows whichever adapter is fitted. */
#include "cons.h"

#include "../machine/machine.h"
#include "clib.h"

static const uint16_t colour_seg = 0xB800;
static const uint16_t mono_seg = 0xB000;

/* The number of cells that fit on the row from column x on. Rows and
 * columns outside the screen write nothing. */
static int16_t clip(int16_t x, int16_t y, int16_t count) {
    if (x < 0 || y < 0 || y > 24 || count <= 0) return 0;
    if (x + count >= 80) count = (int16_t)(80 - x);
    return count < 0 ? 0 : count;
}

static void put_cell(int16_t x, int16_t y, uint8_t c, int16_t color) {
    uint16_t off = (uint16_t)((y * 80 + x) * 2);
    pokeb(colour_seg, off, c);
    pokeb(colour_seg, (uint16_t)(off + 1), (uint8_t)color);
    pokeb(mono_seg, off, c);
    pokeb(mono_seg, (uint16_t)(off + 1), (uint8_t)color);
}

void writes(int16_t x, int16_t y, const char *str, int16_t color) {
    int16_t n = clip(x, y, (int16_t)strlen(str));
    for (int16_t i = 0; i < n; i++)
        put_cell((int16_t)(x + i), y, (uint8_t)str[i], color);
}

void writech(int16_t x, int16_t y, uint8_t c, int16_t len, int16_t color) {
    int16_t n = clip(x, y, len);
    for (int16_t i = 0; i < n; i++)
        put_cell((int16_t)(x + i), y, c, color);
}

void writef(int16_t, int16_t, const char *, int16_t, ...) {}

uint16_t getkey(void) {
    return bios_getkey();
}
