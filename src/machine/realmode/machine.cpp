/* The machine operations both real-mode targets share: ports, the interrupt
 * flag, far memory, the timer wait, and the video and keyboard BIOS. */
#include "../machine.h"
#include "rt.h"
#include "timer.h"

extern "C" {

uint8_t inb(uint16_t port) {
    uint8_t v;
    __asm__ volatile("inb %1, %0" : "=a"(v) : "d"(port));
    return v;
}
void outb(uint16_t port, uint8_t value) {
    __asm__ volatile("outb %0, %1" ::"a"(value), "d"(port));
}
uint16_t inw(uint16_t port) {
    uint16_t v;
    __asm__ volatile("inw %1, %0" : "=a"(v) : "d"(port));
    return v;
}
void outw(uint16_t port, uint16_t value) {
    __asm__ volatile("outw %0, %1" ::"a"(value), "d"(port));
}

void disable_interrupts(void) {
    __asm__ volatile("cli" ::: "memory");
}
void enable_interrupts(void) {
    __asm__ volatile("sti" ::: "memory");
}

/* Far memory through FS, which the compiled code never uses. */
uint8_t peekb(uint16_t seg, uint16_t off) {
    uint8_t v;
    __asm__ volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
                     : "=q"(v)
                     : "r"(seg), "r"((uint32_t)off)
                     : "memory");
    return v;
}
uint16_t peekw(uint16_t seg, uint16_t off) {
    uint16_t v;
    __asm__ volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0"
                     : "=r"(v)
                     : "r"(seg), "r"((uint32_t)off)
                     : "memory");
    return v;
}
void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
    __asm__ volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%k1)" ::"r"(seg), "r"((uint32_t)off),
                     "q"(value)
                     : "memory");
}
void pokew(uint16_t seg, uint16_t off, uint16_t value) {
    __asm__ volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%k1)" ::"r"(seg), "r"((uint32_t)off),
                     "r"(value)
                     : "memory");
}

uint32_t rt_delay_total_ms;

uint16_t rt_read_timer0(void) {
    /* The latch command and the two reads belong together: nothing else may
     * touch the channel in between. */
    uint32_t flags = rt_irq_save();
    outb(0x43, 0x00);
    uint16_t lo = inb(0x40);
    uint16_t hi = inb(0x40);
    rt_irq_restore(flags);
    return (uint16_t)(hi << 8 | lo);
}

/* A busy wait on the timer's counter (timer.cpp): no interrupt needed. */
void delay(unsigned ms) {
    rt_delay_total_ms += ms;
    rt_timer_wait(ms, rt_read_timer0);
}

/* The BIOS may change any register but the segment ones it returns; the
 * compiled code keeps values in EBX, ESI, EDI and EBP, so those are saved
 * whole around every BIOS call. */
#define BIOS_CALL(n)                                                                               \
    "pushl %%ebp\n\tpushl %%esi\n\tpushl %%edi\n\tint $" n                                         \
    "\n\tpopl %%edi\n\tpopl %%esi\n\tpopl %%ebp"

void clrscr(void) {
    /* The current page and the screen's last column and row. */
    uint32_t ax = 0x0F00, bx = 0, cx = 0, dx = 0;
    __asm__ volatile(BIOS_CALL("0x10") : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)::"memory", "cc");
    uint8_t page = (uint8_t)(bx >> 8);
    uint8_t last_col = (uint8_t)((ax >> 8) - 1);
    uint8_t last_row = peekb(0x40, 0x84);
    if (last_row == 0) last_row = 24; /* BIOSes older than the EGA leave it 0 */

    /* Scroll the whole window up, blank with grey on black. */
    ax = 0x0600;
    bx = 0x0700;
    cx = 0;
    dx = (uint32_t)last_row << 8 | last_col;
    __asm__ volatile(BIOS_CALL("0x10") : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)::"memory", "cc");

    /* Cursor to the top left corner. */
    ax = 0x0200;
    bx = (uint32_t)page << 8;
    cx = 0;
    dx = 0;
    __asm__ volatile(BIOS_CALL("0x10") : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)::"memory", "cc");
}

uint16_t bios_getkey(void) {
    uint32_t ax = 0, bx = 0, cx = 0, dx = 0;
    __asm__ volatile(BIOS_CALL("0x16") : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)::"memory", "cc");
    return (uint16_t)ax;
}

/* The sixteen entry points of the IRQ probe engine, in irq.S. */
extern const uint16_t irq_entry_table[16];

farptr irqprobe_entry(int line) {
    return FARPTR(rt_cs(), irq_entry_table[line & 15]);
}
}
