/* Start and end of the run, shared by both real-mode targets.
 *
 * Test builds (VANTOREL_TEST_HOOKS) report on the debug channel, before and
 * after the census, the sixteen IRQ vectors and both interrupt masks, which
 * must come out as they went in; they also check the IRQ probe engine
 * against the live timer interrupt, and give the census's duration and the
 * waits it asked for. */
#include "../machine.h"
#include "heap.h"
#include "rt.h"

extern char _end[]; /* end of the program's data, from the linker script */

#ifdef VANTOREL_TEST_HOOKS
#include "../../irqprobe.h"
#include "../../lib/clib.h"
#include "format.h"

#include <stdarg.h>

static void report(const char *fmt, ...) {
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
    report("vantorel-test: irq vectors %s:%s", when, line);
    report("vantorel-test: irq masks %s: %02X %02X", when, inb(0x21), inb(0xA1));
}

static volatile uint16_t engine_timer_calls;
static void count_timer(int irq) {
    if (irq == 0) engine_timer_calls++;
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
    report("vantorel-test: engine timer calls %u, bios ticks %u", engine_timer_calls, ticks);
}

/* The census runs from one tick of the BIOS clock on; the time from its end
 * to the next tick is measured on the timer's counter and taken off. */
static uint16_t census_start_tick;

static void start_census_clock(void) {
    rt_wait_for_tick();
    census_start_tick = peekw(0x40, 0x6C);
}

static uint32_t census_microseconds(void) {
    uint32_t rest = rt_wait_for_tick();
    uint16_t ticks = (uint16_t)(peekw(0x40, 0x6C) - census_start_tick);
    /* A tick is 65536 / 1193182 s. */
    return (uint32_t)ticks * 54925UL - rest;
}
#endif

void rt_init(uint16_t stack_top) {
    rt_heap_init(_end, (char *)(uintptr_t)(stack_top - RT_STACK_BYTES));
#ifdef VANTOREL_TEST_HOOKS
    report_machine("before");
    check_engine();
    start_census_clock();
#endif
}

void rt_exit(int status) {
    rt_flush();
#ifdef VANTOREL_TEST_HOOKS
    uint32_t us = census_microseconds();
    report("vantorel-test: census took %lu.%lu ms, delays asked %lu ms", (unsigned long)(us / 1000),
           (unsigned long)(us % 1000 / 100), (unsigned long)rt_delay_total_ms);
    report_machine("after");
#endif
    rt_leave(status);
}
