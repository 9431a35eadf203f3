/* The 386 build of the real-mode runtime (g++ -m16): machine.asm's routines
 * as inline assembly, for as long as that build is kept beside the 8086
 * one. */
#include "../machine.h"
#include "rt.h"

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

uint16_t rt_irq_save(void) {
    uint16_t flags;
    __asm__ volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags)::"memory");
    return flags;
}
void rt_irq_restore(uint16_t flags) {
    __asm__ volatile("pushw %0\n\tpopfw" ::"r"(flags) : "memory", "cc");
}

uint16_t rt_cs(void) {
    uint16_t cs;
    __asm__("movw %%cs, %0" : "=r"(cs));
    return cs;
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

/* The BIOS and DOS may change any register but the segment ones they
 * return; the compiled code keeps values in EBX, ESI, EDI and EBP, so those
 * are saved whole around every call. */
#define INT_CALL(name, n)                                                                          \
    int name(struct rt_regs *r) {                                                                  \
        uint32_t ax = r->ax, bx = r->bx, cx = r->cx, dx = r->dx;                                   \
        bool carry;                                                                                \
        __asm__ volatile("pushl %%ebp\n\tpushl %%esi\n\tpushl %%edi\n\tint $" n                    \
                         "\n\tpopl %%edi\n\tpopl %%esi\n\tpopl %%ebp"                              \
                         : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry)::"memory");      \
        *r = {(uint16_t)ax, (uint16_t)bx, (uint16_t)cx, (uint16_t)dx};                             \
        return carry;                                                                              \
    }
INT_CALL(rt_int10, "0x10")
INT_CALL(rt_int16, "0x16")
INT_CALL(rt_int21, "0x21")
}
