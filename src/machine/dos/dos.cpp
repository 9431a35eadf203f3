/* The DOS side of the runtime: standard output through handle 1, interrupt
 * vectors through DOS, exit status through DOS. */
#include "../machine.h"
#include "../realmode/rt.h"

extern "C" {

/* INT 21h may change the upper halves of the 32-bit registers the compiled
 * code keeps values in; they are saved whole. */
#define DOS_CALL                                                                                   \
    "pushl %%ebp\n\tpushl %%esi\n\tpushl %%edi\n\tint $0x21\n\tpopl %%edi\n\tpopl %%esi\n\tpopl "  \
    "%%ebp"

void rt_write(const char *buf, size_t len) {
    /* Function 40h, write to a file handle: BX handle, CX count, DS:DX data. */
    while (len) {
        uint32_t ax = 0x4000, bx = 1, cx = len, dx = (uint32_t)(uintptr_t)buf;
        __asm__ volatile(DOS_CALL : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)::"memory", "cc");
        /* A full disk or a closed handle writes less; the rest is dropped. */
        uint16_t done = (uint16_t)ax;
        if (done == 0 || done > len) break;
        buf += done;
        len -= done;
    }
}

/* Function 44h, 00h: the information of handle 1; bit 7 of DX is set for a
 * device, clear for a file. Should DOS refuse, the output is taken for a
 * device: written at each line, nothing is held back. */
int rt_write_each_line(void) {
    uint32_t ax = 0x4400, bx = 1, cx = 0, dx = 0;
    bool failed; /* the carry flag */
    __asm__ volatile(DOS_CALL : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(failed)::"memory");
    return failed || (dx & 0x80);
}

/* Test reports follow the census on standard output. */
void rt_debug_write(const char *buf, size_t len) {
    rt_write(buf, len);
}

void rt_leave(int status) {
    uint32_t ax = 0x4C00 | (uint8_t)status;
    __asm__ volatile("int $0x21" ::"a"(ax));
    __builtin_unreachable();
}

/* Function 35h returns the vector in ES:BX. */
farptr getvect(int n) {
    uint32_t ax = 0x3500 | (uint8_t)n, bx = 0, cx = 0, dx = 0;
    __asm__ volatile("pushw %%es\n\t" DOS_CALL "\n\tmovw %%es, %%dx\n\tpopw %%es"
                     : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)::"memory", "cc");
    return FARPTR(dx, bx);
}

/* Function 25h takes the vector in DS:DX and replaces it with interrupts
 * disabled, so no interrupt sees half of it. It is called with interrupts
 * disabled as well, for a DOS that would write the two words as they come. */
void setvect(int n, farptr handler) {
    uint32_t ax = 0x2500 | (uint8_t)n, bx = FARPTR_SEG(handler), cx = 0, dx = FARPTR_OFF(handler);
    uint32_t flags = rt_irq_save();
    __asm__ volatile("pushw %%ds\n\tmovw %%bx, %%ds\n\t" DOS_CALL "\n\tpopw %%ds"
                     : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)::"memory", "cc");
    rt_irq_restore(flags);
}
}
