/* Start and end of the run, shared by both real-mode targets.
 *
 * Test builds (VANTOREL_TEST_HOOKS) report on the debug channel, before and
 * after the census, the sixteen IRQ vectors and both interrupt masks, which
 * must come out as they went in, and both controllers' in-service
 * registers, which must be clear after it; they also check the IRQ probe
 * engine against the live timer interrupt, and give the census's duration,
 * the waits it asked for and how standard output is written. A test build
 * made with VANTOREL_TEST_EMPTY_IRQ=N clears the vector of line N before
 * all that, as some BIOSes leave the vectors of unused slave lines. */
#include "../machine.h"
#include "heap.h"
#include "output.h"
#include "rt.h"

extern char _end[]; /* end of the program's data, from the linker script */

#ifdef VANTOREL_TEST_HOOKS
#include "../../irqprobe.h"
#include "../../lib/clib.h"
#include "format.h"
#include "timer.h"

#include <stdarg.h>

void rt_test_report(const char *fmt, ...) {
    char line[200];
    va_list ap;
    va_start(ap, fmt);
    int n = rt_vsnprintf(line, sizeof line - 2, fmt, ap);
    va_end(ap);
    if (n > (int)sizeof line - 3) n = sizeof line - 3;
    line[n++] = '\r';
    line[n++] = '\n';
    rt_debug_write(line, (size_t)n);
}

static void report_machine(const char *when) {
    char line[200];
    int n = 0;
    for (int i = 0; i < 16; i++) {
        farptr v = getvect(i < 8 ? 0x08 + i : 0x70 + i - 8);
        n += snprintf(line + n, sizeof line - n, " %04X:%04X", FARPTR_SEG(v), FARPTR_OFF(v));
    }
    rt_test_report("vantorel-test: irq vectors %s:%s", when, line);
    rt_test_report("vantorel-test: irq masks %s: %02X %02X", when, inb(0x21), inb(0xA1));
    /* OCW3: the next read of the command port gives the in-service
     * register; then back to the request register, which a BIOS expects. */
    uint16_t flags = rt_irq_save();
    outb(0x20, 0x0B);
    outb(0xA0, 0x0B);
    uint8_t isr0 = inb(0x20), isr1 = inb(0xA0);
    outb(0x20, 0x0A);
    outb(0xA0, 0x0A);
    rt_irq_restore(flags);
    rt_test_report("vantorel-test: irq in service %s: %02X %02X", when, isr0, isr1);
}

static volatile uint16_t engine_timer_calls;
static void count_timer(int irq) {
    if (irq == 0) engine_timer_calls = (uint16_t)(engine_timer_calls + 1);
}

/* With the engine installed the timer keeps interrupting: the callback sees
 * line 0, and the BIOS handler the entry chains to keeps counting ticks. */
static void check_engine(void) {
    uint16_t t0 = peekw(0x40, 0x6C);
    init_irqprobe(count_timer);
    delay(300);
    done_irqprobe();
    uint16_t ticks = (uint16_t)(peekw(0x40, 0x6C) - t0);
    rt_delay_total_ms -= 300; /* not part of the census */
    rt_test_report("vantorel-test: engine timer calls %u, bios ticks %u", engine_timer_calls,
                   ticks);
}

/* In irqcheck.S. */
extern "C" int rt_test_raise(int line);
extern "C" const uint16_t rt_test_old_table[16];
extern "C" volatile uint16_t rt_test_chained[16];
extern "C" volatile uint16_t rt_test_storm;

static volatile int16_t raised_line;
static volatile uint16_t raised_calls, raised_lines;
static volatile int16_t raise_inside = -1; /* a line the callback raises in its turn */
static volatile int raised_inside;
static void record_line(int irq) {
    raised_line = (int16_t)irq;
    raised_calls = (uint16_t)(raised_calls + 1);
    raised_lines = (uint16_t)(raised_lines | 1u << irq);
    if (raise_inside >= 0) {
        int inner = raise_inside;
        raise_inside = -1;
        raised_inside = rt_test_raise(inner);
    }
}

static int irq_vector(int line) {
    return line < 8 ? 0x08 + line : 0x70 + line - 8;
}

/* Each entry point, entered through its vector, must call the callback once
 * with its own line, chain to the handler that was at its own vector, and
 * come back with the interrupted state whole; so must an entry entered from
 * the callback of another, on the private stack. Stand-in handlers take the
 * place of the old ones for the check, and every line stays masked, so no
 * real interrupt reaches them; the end-of-interrupt an entry sends finds
 * nothing in service. */
static int raise_and_check(int line, int inner) {
    uint16_t before[16];
    for (int k = 0; k < 16; k++)
        before[k] = rt_test_chained[k];
    uint16_t lines = (uint16_t)(1u << line | (inner >= 0 ? 1u << inner : 0));
    raised_line = -1;
    raised_calls = 0;
    raised_lines = 0;
    raised_inside = 1;
    raise_inside = (int16_t)inner;
    int ok = rt_test_raise(line) == 1 && raised_inside == 1 && raised_lines == lines &&
             raised_calls == (inner >= 0 ? 2 : 1);
    for (int k = 0; k < 16; k++)
        if (rt_test_chained[k] != (uint16_t)(before[k] + (lines >> k & 1))) ok = 0;
    return ok;
}

/* A line whose old handler raises it again at once nests entries; past the
 * engine's depth they chain no further, so the storm ends with every
 * register whole: the callback heard each entry, one more than chained. */
static int storm_check(int line) {
    uint16_t before = rt_test_chained[line];
    raised_calls = 0;
    raised_lines = 0;
    raise_inside = -1;
    rt_test_storm = (uint16_t)(line + 1);
    int ok = rt_test_raise(line) == 1;
    rt_test_storm = 0;
    return ok && rt_test_chained[line] == (uint16_t)(before + irqprobe_max_depth) &&
           raised_calls == irqprobe_max_depth + 1 && raised_lines == (uint16_t)(1u << line) &&
           irqprobe_depth == 0;
}

/* An old vector of 0000:0000 had no handler: the entry calls the callback
 * and chains nothing. */
static int empty_vector_check(int line) {
    uint16_t before = rt_test_chained[line];
    farptr old = irqprobe_old[line];
    irqprobe_old[line] = 0;
    raised_calls = 0;
    raised_lines = 0;
    raise_inside = -1;
    int ok = rt_test_raise(line) == 1;
    irqprobe_old[line] = old;
    return ok && rt_test_chained[line] == before && raised_calls == 1 &&
           raised_lines == (uint16_t)(1u << line) && irqprobe_depth == 0;
}

static void check_entries(void) {
    uint16_t flags = rt_irq_save();
    uint8_t mask0 = inb(0x21), mask1 = inb(0xA1);
    outb(0x21, 0xFF);
    outb(0xA1, 0xFF);
    farptr saved[16];
    for (int i = 0; i < 16; i++) {
        saved[i] = getvect(irq_vector(i));
        setvect(irq_vector(i), FARPTR(rt_cs(), rt_test_old_table[i]));
    }
    init_irqprobe(record_line);
    outb(0x21, 0xFF);
    outb(0xA1, 0xFF);

    char wrong[64];
    int n = 0, right = 0;
    wrong[0] = 0;
    for (int i = 0; i < 16; i++) {
        if (raise_and_check(i, -1))
            right++;
        else
            n += snprintf(wrong + n, sizeof wrong - n, " %d", i);
    }
    int nested = raise_and_check(3, 12) && raise_and_check(14, 0);
    int storm = storm_check(5) && storm_check(10);
    int empty = empty_vector_check(9) && empty_vector_check(6);

    done_irqprobe();
    for (int i = 0; i < 16; i++)
        setvect(irq_vector(i), saved[i]);
    outb(0x21, mask0);
    outb(0xA1, mask1);
    rt_irq_restore(flags);
    rt_test_report("vantorel-test: irq entries right: %d of 16; nested: %s%s%s", right,
                   nested ? "right" : "wrong", right == 16 ? "" : "; wrong lines:", wrong);
    rt_test_report("vantorel-test: irq storm: %s; empty vector: %s", storm ? "right" : "wrong",
                   empty ? "right" : "wrong");
}

/* Waits, interrupts enabled, until the BIOS tick count changes; returns the
 * microseconds waited, measured on the timer's counter. A census that left
 * the timer's interrupt masked would stop the count: the wait then gives up
 * after four ticks' time, and the report on the masks shows the fault. */
static uint32_t wait_for_tick(void) {
    uint16_t tick = peekw(0x40, 0x6C);
    uint32_t passed = 0;
    struct rt_countdown c;
    rt_countdown_start(&c, rt_read_timer0());
    while (peekw(0x40, 0x6C) == tick && passed < 220 * rt_counts_per_ms())
        passed += rt_countdown_step(&c, rt_read_timer0());
    return passed * 1000 / rt_counts_per_ms();
}

/* The census runs from one tick of the BIOS clock on; the time from its end
 * to the next tick is measured on the timer's counter and taken off. */
static uint16_t census_start_tick;

static void start_census_clock(void) {
    wait_for_tick();
    census_start_tick = peekw(0x40, 0x6C);
}

static uint32_t census_microseconds(void) {
    uint32_t rest = wait_for_tick();
    uint16_t ticks = (uint16_t)(peekw(0x40, 0x6C) - census_start_tick);
    /* A tick is 65536 / 1193182 s. */
    return (uint32_t)ticks * 54925UL - rest;
}
#endif

void rt_init(uint16_t stack_top) {
    rt_heap_init(_end, (char *)(uintptr_t)(stack_top - RT_STACK_BYTES));
    int each_line = rt_write_each_line();
    rt_output_start(rt_write, each_line);
#ifdef VANTOREL_TEST_HOOKS
    rt_test_report("vantorel-test: standard output written %s",
                   each_line ? "at each line" : "in blocks");
    rt_backend_checks();
#ifdef VANTOREL_TEST_EMPTY_IRQ
    setvect(irq_vector(VANTOREL_TEST_EMPTY_IRQ), 0);
#endif
    report_machine("before");
    check_engine();
    check_entries();
    start_census_clock();
#endif
}

void rt_exit(int status) {
    rt_flush();
#ifdef VANTOREL_TRACE
    rt_trace_flush();
#endif
#ifdef VANTOREL_TEST_HOOKS
    uint32_t us = census_microseconds();
    rt_test_report("vantorel-test: census took %lu.%lu ms, delays asked %lu ms",
                   (unsigned long)(us / 1000), (unsigned long)(us % 1000 / 100),
                   (unsigned long)rt_delay_total_ms);
    report_machine("after");
#endif
    rt_leave(status);
}
