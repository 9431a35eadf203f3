/* The 386 build of the DOS runtime (g++ -m16): dos.asm's vector calls as
 * inline assembly, for as long as that build is kept beside the 8086 one. */
#include "../machine.h"
#include "../realmode/rt.h"

extern "C" {

#define DOS_CALL                                                                                   \
    "pushl %%ebp\n\tpushl %%esi\n\tpushl %%edi\n\tint $0x21\n\tpopl %%edi\n\tpopl %%esi\n\tpopl "  \
    "%%ebp"

/* Function 35h returns the vector in ES:BX. */
farptr getvect(int n) {
    uint32_t ax = 0x3500 | (uint8_t)n, bx = 0, cx = 0, dx = 0;
    __asm__ volatile("pushw %%es\n\t" DOS_CALL "\n\tmovw %%es, %%dx\n\tpopw %%es"
                     : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)::"memory", "cc");
    return FARPTR(dx, bx);
}

/* Function 25h takes the vector in DS:DX, called with interrupts disabled. */
void setvect(int n, farptr handler) {
    uint32_t ax = 0x2500 | (uint8_t)n, bx = FARPTR_SEG(handler), cx = 0, dx = FARPTR_OFF(handler);
    uint16_t flags = rt_irq_save();
    __asm__ volatile("pushw %%ds\n\tmovw %%bx, %%ds\n\t" DOS_CALL "\n\tpopw %%ds"
                     : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)::"memory", "cc");
    rt_irq_restore(flags);
}
}
