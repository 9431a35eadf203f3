/* Hercules graphics cards. A card at the monochrome adapter's resources
 * has memory at B000:0000 and a 6845 behind 0x3B4/0x3B5; what sets a
 * Hercules apart from IBM's adapter is bit 7 of the status port, which
 * follows the vertical retrace, and bits 6-4 of that port name the model. */
#include "hgc.h"

#include "dev.h"
#include "lib/clib.h"
#include "machine/machine.h"
#include "misc.h"

static const uint16_t mda_seg = 0xB000;
static const uint16_t mda_index = 0x3B4;
static const uint16_t mda_data = 0x3B5;
static const uint16_t mda_status = 0x3BA;

static const unsigned char crtc_cursor_low = 0x0F;
static const uint8_t status_vretrace = 0x80;
static const uint8_t status_id = 0x70;
static const uint8_t id_plus = 0x10;
static const uint8_t id_incolor = 0x50;

/* A retrace comes about 50 times a second: three ticks see many. */
static const uint16_t retrace_ticks = 3;

/* The window also ends after this many status reads, so that it ends on a
 * machine whose timer tick has stopped. An ISA bus cycle takes at least
 * three bus clocks; at the fastest bus clock boards were run at (about
 * 16 MHz) a read takes 187 ns, so three ticks (165 ms) hold at most about
 * 880,000 reads: the count is more than twice that, and never ends a
 * ticking window early. With the tick stopped it costs 1.4 s at the
 * common bus clock of 8.33 MHz (720 ns a read). */
static const uint32_t retrace_max_reads = 2000000;

/* The index and data writes must not be split by an interrupt handler that
 * touches the controller itself. */
int in_mda(unsigned char reg) {
    disable_interrupts();
    outb(mda_index, reg);
    int val = inb(mda_data);
    enable_interrupts();
    return val;
}

void out_mda(unsigned char reg, int val) {
    disable_interrupts();
    outb(mda_index, reg);
    outb(mda_data, (uint8_t)val);
    enable_interrupts();
}

/* Whether the word at B000:0000 holds both patterns; it is put back
 * either way. */
static int hgc_memory_test(void) {
    uint16_t mem = peekw(mda_seg, 0);
    int ok = 0;
    pokew(mda_seg, 0, 0xAA55);
    if (peekw(mda_seg, 0) == 0xAA55) {
        pokew(mda_seg, 0, 0x55AA);
        ok = peekw(mda_seg, 0) == 0x55AA;
    }
    pokew(mda_seg, 0, mem);
    return ok;
}

/* Whether status bit 7 changes within the window. The tick count is 16 bits
 * wide and wraps, so the elapsed ticks are taken modulo 65536, in unsigned
 * arithmetic: with a 16-bit int the difference of two signed ticks would
 * overflow at the wrap. */
static int hgc_retrace_test(void) {
    uint16_t start = (uint16_t)gettick();
    uint8_t first = inb(mda_status) & status_vretrace;
    for (uint32_t reads = 0; reads < retrace_max_reads; reads++) {
        if ((uint16_t)((uint16_t)gettick() - start) >= retrace_ticks) break;
        if ((inb(mda_status) & status_vretrace) != first) return 1;
    }
    return 0;
}

int hgc_probe(void) {
    if (!ask_for_probe("Hercules Graphics Card", 0x3B0)) return 0;

    if (!hgc_memory_test()) return 0;

    /* The cursor address register is the one register every 6845 lets one
     * read back. It is put back only once it has held both values. */
    int saved = in_mda(crtc_cursor_low);
    out_mda(crtc_cursor_low, 0x66);
    if (in_mda(crtc_cursor_low) != 0x66) return 0;
    out_mda(crtc_cursor_low, 0x99);
    if (in_mda(crtc_cursor_low) != 0x99) return 0;
    out_mda(crtc_cursor_low, saved);

    /* IBM's adapter has no vertical retrace bit. */
    if (!hgc_retrace_test()) return 0;

    const char *name;
    switch (inb(mda_status) & status_id) {
    case id_plus:
        name = "Hercules Plus Graphics Card";
        break;
    case id_incolor:
        name = "Hercules Color Graphics Card";
        break;
    default:
        name = "Hercules Graphics Card";
    }
    printf("hgc_probe: HGC found, type %s\n", name);
    printf("hgc_probe: mem=0xb000, io=0x3b0-0x3bf\n");
    return 1;
}
