/* The machine operations both real-mode targets share that are plain code:
 * the timer wait, the screen and keyboard through the BIOS, and where the
 * IRQ entry points are. Ports, the interrupt flag, far memory and the
 * software interrupts themselves are in machine.asm. */
#include "../machine.h"
#include "rt.h"
#include "timer.h"

extern "C" {

uint32_t rt_delay_total_ms;

uint16_t rt_read_timer0(void) {
    /* The latch command and the two reads belong together: nothing else may
     * touch the channel in between. */
    uint16_t flags = rt_irq_save();
    rt_outb_raw(0x43, 0x00);
    uint16_t lo = rt_inb_raw(0x40);
    uint16_t hi = rt_inb_raw(0x40);
    rt_irq_restore(flags);
    return (uint16_t)(hi << 8 | lo);
}

/* A busy wait on the timer's counter (timer.cpp): no interrupt needed. */
void delay(unsigned ms) {
#ifdef VANTOREL_TRACE
    rt_trace_delay(ms);
#endif
    rt_delay_total_ms += ms;
    rt_timer_wait(ms, rt_read_timer0);
}

void clrscr(void) {
    /* The current page and the screen's last column and row. */
    struct rt_regs r = {0x0F00, 0, 0, 0};
    rt_int10(&r);
    uint8_t page = (uint8_t)(r.bx >> 8);
    uint8_t last_col = (uint8_t)((r.ax >> 8) - 1);
    uint8_t last_row = peekb(0x40, 0x84);
    if (last_row == 0) last_row = 24; /* BIOSes older than the EGA leave it 0 */

    /* Scroll the whole window up, blank with grey on black. */
    r = {0x0600, 0x0700, 0, (uint16_t)(last_row << 8 | last_col)};
    rt_int10(&r);

    /* Cursor to the top left corner. */
    r = {0x0200, (uint16_t)(page << 8), 0, 0};
    rt_int10(&r);
}

uint16_t bios_getkey(void) {
    struct rt_regs r = {0x0000, 0, 0, 0};
    rt_int16(&r);
    return r.ax;
}

/* The sixteen entry points of the IRQ probe engine, in irq.asm. */
extern const uint16_t irq_entry_table[16];

farptr irqprobe_entry(int line) {
    return FARPTR(rt_cs(), irq_entry_table[line & 15]);
}
}
