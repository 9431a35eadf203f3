/*
 * The real-mode runtime: what its shared part (this directory) and the two
 * backends (dos/ and boot/) give each other.
 *
 * The program runs in the tiny model: code, data, heap and stack share one
 * 64 KB segment, CS = DS = ES = SS, and the code is linked at offset 0x100.
 * What needs the processor itself is in assembly (machine.asm and the
 * backends' .asm files); these are its C declarations.
 */
#ifndef VANTOREL_RT_H
#define VANTOREL_RT_H

/* RT_STACK_BYTES, the bytes kept free below the initial stack pointer for
 * the stack (the heap ends there), is defined by the build
 * (cmake/realmode.cmake) for the C++, the assembly and the linker script. */
#ifndef RT_STACK_BYTES
#error "RT_STACK_BYTES is the build's (cmake/realmode.cmake)"
#endif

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

/* The program's segment. */
uint16_t rt_cs(void);

/* Saves the interrupt flag and disables interrupts; rt_irq_restore puts the
 * flag back as it was. */
uint16_t rt_irq_save(void);
void rt_irq_restore(uint16_t flags);

/* A software interrupt into the BIOS or DOS: AX, BX, CX and DX go in from
 * the structure and come back into it as the interrupt left them; DS and ES
 * are the program's. Each returns the carry flag, which is how the BIOS and
 * DOS report a failure. */
struct rt_regs {
    uint16_t ax, bx, cx, dx;
};
int rt_int10(struct rt_regs *regs); /* video BIOS */
int rt_int16(struct rt_regs *regs); /* keyboard BIOS */
int rt_int21(struct rt_regs *regs); /* DOS */

/* inb and outb that no trace sees (the same routines in the plain
 * builds): for the runtime's own accesses, the timer read of delay() and
 * the debug console. */
uint8_t rt_inb_raw(uint16_t port);
void rt_outb_raw(uint16_t port, uint8_t value);

#ifdef VANTOREL_TRACE
/* The tracing build (trace.cpp): the backend's channel for the trace, and
 * the hooks. */
void rt_trace_write(const char *buf, size_t len);
void rt_trace_flush(void);
void rt_trace_delay(unsigned ms);
#endif

/* The boot floppy: jumps to the processor's reset entry. */
void rt_restart_cpu(void) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif
#endif /* __ASSEMBLER__ */

#endif
