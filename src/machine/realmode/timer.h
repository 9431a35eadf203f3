/*
 * Waits measured on the 8254's channel 0 counter. Plain portable code: the
 * real-mode runtime reads the counter through its latch command, and the
 * host build checks the waits against the simulated 8254.
 */
#ifndef VANTOREL_TIMER_H
#define VANTOREL_TIMER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads channel 0's count through the latch command. */
typedef uint16_t (*rt_counter_reader)(void);

/* The counter as last read. */
struct rt_countdown {
    uint16_t last;
};

/* Starts measuring from the counter's value now. */
void rt_countdown_start(struct rt_countdown *c, uint16_t now);
/* The counts passed since the last read, given the counter's value now; never
 * more than have really passed. */
uint32_t rt_countdown_step(struct rt_countdown *c, uint16_t now);
/* Counts in one millisecond, for the way the counter has been seen to step. */
uint32_t rt_counts_per_ms(void);

/* Busy wait until at least ms milliseconds have passed on the counter. */
void rt_timer_wait(unsigned ms, rt_counter_reader read);

#ifdef __cplusplus
}
#endif

#endif
