/* The IRQ probe engine: while installed, all sixteen IRQ lines are unmasked
 * and hooked, and every interrupt reports its line number to the probe's
 * callback before going on to the handler that was there before. */
#ifndef VANTOREL_IRQPROBE_H
#define VANTOREL_IRQPROBE_H

#include <stdint.h>

#include "machine/machine.h"

typedef void (*irqprobe_callback)(int irq);
typedef farptr irqprobe_oldhandler;

/* Line 0 is the system timer's on every AT: no card can drive it. Its ticks
 * reach every callback about 18.2 times a second whatever the probe does,
 * so a callback that keeps a line for its device passes this one by. */
static const int irqprobe_timer_irq = 0;

/* Entries nested deeper than this chain no further. Real interrupts from
 * different lines nest a few deep at most; only a line that interrupts
 * again and again faster than its handlers run (an interrupt storm) goes
 * deeper, each level on the interrupted stack. */
static const int16_t irqprobe_max_depth = 8;

extern irqprobe_callback irqprobe_func;
extern irqprobe_oldhandler irqprobe_old[16];
extern int16_t irqprobe_imask0;
extern int16_t irqprobe_imask1;

void init_irqprobe(irqprobe_callback callback);
void done_irqprobe(void);

#endif
