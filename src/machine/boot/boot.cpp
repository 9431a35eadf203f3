/* The boot floppy's side of the runtime: no DOS. Standard output goes to the
 * screen through the video BIOS and, byte for byte, to the debug console
 * port that emulators capture; vectors are written straight into the
 * interrupt table; at the end a key press restarts the machine. */
#include "../machine.h"
#include "../realmode/rt.h"

static const uint16_t debug_port = 0xE9;

extern "C" {

static void teletype(char c) {
    struct rt_regs r = {(uint16_t)(0x0E00 | (uint8_t)c), 0x0007, 0, 0};
    rt_int10(&r);
}

void rt_write(const char *buf, size_t len) {
    for (size_t i = 0; i < len; i++) {
        teletype(buf[i]);
        rt_outb_raw(debug_port, (uint8_t)buf[i]);
    }
}

/* The screen and the debug console show every line as it is printed. */
int rt_write_each_line(void) {
    return 1;
}

/* Test reports go to the debug console only. */
void rt_debug_write(const char *buf, size_t len) {
    for (size_t i = 0; i < len; i++)
        rt_outb_raw(debug_port, (uint8_t)buf[i]);
}

#ifdef VANTOREL_TRACE
/* The trace goes to the debug console, between the lines of output. */
void rt_trace_write(const char *buf, size_t len) {
    rt_debug_write(buf, len);
}
#endif

#ifdef VANTOREL_TEST_HOOKS
/* The screen and the debug port cannot refuse a write: nothing to check. */
void rt_backend_checks(void) {}
#endif

/* The table holds offset then segment for each vector, at 0000:4n. */
farptr getvect(int n) {
    uint16_t flags = rt_irq_save();
    uint16_t off = peekw(0, (uint16_t)(n * 4));
    uint16_t seg = peekw(0, (uint16_t)(n * 4 + 2));
    rt_irq_restore(flags);
    return FARPTR(seg, off);
}

void setvect(int n, farptr handler) {
    uint16_t flags = rt_irq_save();
    pokew(0, (uint16_t)(n * 4), FARPTR_OFF(handler));
    pokew(0, (uint16_t)(n * 4 + 2), FARPTR_SEG(handler));
    rt_irq_restore(flags);
}

void rt_leave(int) {
    static const char done[] = "\r\nvantorel: census complete; press a key to restart\r\n";
    rt_write(done, sizeof done - 1);
#ifdef VANTOREL_TEST_HOOKS
    /* An emulator's exit device, when fitted, ends the run here. */
    outb(0xF4, 0x00);
#endif
    bios_getkey();
    /* A warm restart: the BIOS skips the memory test when it finds this mark.
     * The keyboard controller pulses the reset line; should it not, the
     * processor's reset entry is jumped to. */
    pokew(0x40, 0x72, 0x1234);
    outb(0x64, 0xFE);
    rt_restart_cpu();
}
}
