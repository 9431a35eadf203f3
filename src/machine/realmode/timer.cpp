/*
 * The 8254's channel 0 runs at 1.193182 MHz with the BIOS's reload of 65536.
 * In mode 3 (square wave, as the IBM BIOS programs it) the counter steps
 * down by 2 at each input clock and runs from the reload to 0 twice per
 * output period, so a count is half a clock and a millisecond 2386.4 counts;
 * the count is then always even. Other BIOSes program mode 2 (rate
 * generator), where the counter steps down by 1 and a millisecond is 1193.2
 * counts. An odd count can only be read in a mode that steps by 1, so the
 * wait starts out assuming steps of 2 and switches for good when it sees one.
 * Until then a wait in mode 2 is longer than asked, never shorter.
 *
 * Between two reads the counter has moved down by the difference, unless it
 * passed 0 and was reloaded; then only the part down to 0 is counted, and a
 * gap of more than a whole period between two reads counts as less than one.
 * Both errors can only make the wait longer, whatever the reload value.
 */
#include "timer.h"

static const uint32_t counts_per_ms_by_two = 2387;
static const uint32_t counts_per_ms_by_one = 1194;
static uint8_t steps_by_one;

static void note(uint16_t count) {
    if (count & 1) steps_by_one = 1;
}

void rt_countdown_start(struct rt_countdown *c, uint16_t now) {
    note(now);
    c->last = now;
}

uint32_t rt_countdown_step(struct rt_countdown *c, uint16_t now) {
    note(now);
    uint32_t passed = now <= c->last ? (uint32_t)(c->last - now) : c->last;
    c->last = now;
    return passed;
}

uint32_t rt_counts_per_ms(void) {
    return steps_by_one ? counts_per_ms_by_one : counts_per_ms_by_two;
}

void rt_timer_wait(unsigned ms, rt_counter_reader read) {
    struct rt_countdown c;
    rt_countdown_start(&c, read());
    /* The need is worked out again after each read: the first odd count
     * seen lowers it. */
    for (uint32_t passed = 0; passed < (uint32_t)ms * rt_counts_per_ms();)
        passed += rt_countdown_step(&c, read());
}
