/* The IRQ probe engine: while installed, all sixteen IRQ lines are unmasked
 * and hooked, and every interrupt reports its line number to the probe's
 * callback before going on to the handler that was there before. */
#ifndef VANTOREL_IRQPROBE_H
#define VANTOREL_IRQPROBE_H

#include <stdint.h>

#include "machine/machine.h"

typedef void (*irqprobe_callback)(int irq);
typedef farptr irqprobe_oldhandler;

extern irqprobe_callback irqprobe_func;
extern irqprobe_oldhandler irqprobe_old[16];
extern int16_t irqprobe_imask0;
extern int16_t irqprobe_imask1;

void init_irqprobe(irqprobe_callback callback);
void done_irqprobe(void);

#endif
