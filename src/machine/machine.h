/*
 * The machine operations: the only way the program touches the PC.
 *
 * Every module outside this directory reaches ports, interrupts, vectors, video
 * memory and the BIOS through these functions alone. Each target supplies one
 * backend that implements them: the simulated PC/AT on the host, the DOS
 * runtime, and the boot-floppy runtime.
 *
 * All names have C linkage so that the assembly pieces of the real-mode
 * backends can call and be called without name mangling.
 */
#ifndef VANTOREL_MACHINE_H
#define VANTOREL_MACHINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A real-mode far address: segment in the high word, offset in the low word.
 * Interrupt vectors hold such addresses. */
typedef uint32_t farptr;

#define FARPTR(seg, off) (((farptr)(uint16_t)(seg) << 16) | (uint16_t)(off))
#define FARPTR_SEG(p) ((uint16_t)((p) >> 16))
#define FARPTR_OFF(p) ((uint16_t)(p))

/* Port I/O. Every access reaches the bus in program order. inw/outw are one
 * 16-bit bus cycle. */
uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);
uint16_t inw(uint16_t port);
void outw(uint16_t port, uint16_t value);

/* The processor's interrupt flag. */
void disable_interrupts(void);
void enable_interrupts(void);

/* Interrupt vectors 0..255. setvect replaces a vector atomically: an
 * interrupt sees either the old or the new handler, never half of each. */
farptr getvect(int n);
void setvect(int n, farptr handler);

/* Far memory: the BIOS data area at 0040:0000 and the text buffers at
 * B800:0000 (colour) and B000:0000 (monochrome). */
uint8_t peekb(uint16_t seg, uint16_t off);
uint16_t peekw(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
void pokew(uint16_t seg, uint16_t off, uint16_t value);

/* Busy wait of at least ms milliseconds on the system timer's counter. Needs
 * no interrupt, so it works the same with every vector hooked. */
void delay(unsigned ms);

/* Clears the text screen; the cursor of standard output goes to the top left
 * corner. */
void clrscr(void);

/* BIOS keyboard service (INT 16h, AH=0): waits for a key and returns the scan
 * code in the high byte, the character code in the low byte. */
uint16_t bios_getkey(void);

/* Marks the start of a probe call in the machine's trace: the probe's
 * function and its candidate port (-1 for a probe that takes none). Only the
 * simulated PC keeps a trace; on a real machine the mark is nothing at all,
 * not even a call. */
#ifdef VANTOREL_PROBE_MARKS
void probe_mark(const char *probe, int port);
#else
static inline void probe_mark(const char *, int) {}
#endif

/*
 * The seam of the IRQ probe engine (irqprobe.cpp).
 *
 * The engine installs, for each IRQ line 0..15, the entry point whose address
 * irqprobe_entry(line) gives. The backend owns these sixteen entry points.
 * When line N interrupts, its entry point must:
 *   1. preserve the whole interrupted state (the interrupted code may be
 *      anywhere, on any stack) and switch to the program's own data and a
 *      stack of its own;
 *   2. call irqprobe_service(N), which runs the engine's work with interrupts
 *      disabled (end-of-interrupt to the owning controller, then the probe's
 *      callback) and counts the entry in irqprobe_depth; it returns non-zero
 *      when the entry is to chain, 0 when there is nothing to chain to (the
 *      vector held 0000:0000) or the entry is nested too deeply (an
 *      interrupt storm), and then it has ended the interrupt on both
 *      controllers itself;
 *   3. put the interrupted registers and stack back, so that the old handler
 *      finds them as the interrupt did;
 *   4. when told to, enable interrupts and chain to irqprobe_old[N] the way
 *      the processor enters an interrupt handler: flags pushed, then a far
 *      call, so that the old handler's return from interrupt comes back to
 *      the entry point; when not, keep interrupts disabled, so that an
 *      entry that chains no further cannot be interrupted again before it
 *      returns;
 *   5. decrement irqprobe_depth, and return from interrupt, which restores
 *      the interrupted flags.
 */
farptr irqprobe_entry(int line);
int irqprobe_service(int line);
extern farptr irqprobe_old[16];
extern int16_t irqprobe_depth;

#ifdef __cplusplus
}
#endif

#endif
