/*
 * The real-mode runtime: what its shared part (this directory) and the two
 * backends (dos/ and boot/) give each other.
 *
 * The program runs in the tiny model: code, data, heap and stack share one
 * 64 KB segment, CS = DS = ES = SS, and the code is linked at offset 0x100.
 * The compiler's 16-bit mode generates 386 code with 32-bit registers, so a
 * 386 or later is needed.
 */
#ifndef VANTOREL_RT_H
#define VANTOREL_RT_H

/* Bytes kept free below the initial stack pointer for the stack; the heap
 * ends there. */
#define RT_STACK_BYTES 6144

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called by the start-up code with the initial stack pointer, before main. */
void rt_init(uint16_t stack_top);
/* Called with main's result: flushes standard output and leaves. */
void rt_exit(int status) __attribute__((noreturn));

/* Standard output, LF already turned into CR LF. */
void rt_write(const char *buf, size_t len);
/* Whether standard output is written out at each line (output.h): yes to a
 * device (the screen, a printer, a serial line), no to a file. */
int rt_write_each_line(void);
/* Flushes what printf has buffered. */
void rt_flush(void);
/* The backend's way out once the run is over. */
void rt_leave(int status) __attribute__((noreturn));
/* Test builds: a channel beside standard output for reports on the run. */
void rt_debug_write(const char *buf, size_t len);
#ifdef VANTOREL_TEST_HOOKS
/* Test builds: one line of report, formatted as printf does, on that
 * channel. */
void rt_test_report(const char *fmt, ...);
/* Test builds: the backend's checks of its own, reported with the rest. */
void rt_backend_checks(void);
#endif

/* The milliseconds asked of delay() so far: the waits the census prescribes
 * on this machine. */
extern uint32_t rt_delay_total_ms;

/* Channel 0's count of the 8254, read through its latch command. */
uint16_t rt_read_timer0(void);

/* Reads of the CPU state used by the backends. */
static inline uint16_t rt_cs(void) {
    uint16_t cs;
    __asm__("movw %%cs, %0" : "=r"(cs));
    return cs;
}

/* Saves the interrupt flag and disables interrupts; rt_irq_restore puts the
 * flag back as it was. */
static inline uint32_t rt_irq_save(void) {
    uint32_t flags;
    __asm__ volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags)::"memory");
    return flags;
}
static inline void rt_irq_restore(uint32_t flags) {
    __asm__ volatile("pushl %0\n\tpopfl" ::"r"(flags) : "memory", "cc");
}

#ifdef __cplusplus
}
#endif
#endif /* __ASSEMBLER__ */

#endif
