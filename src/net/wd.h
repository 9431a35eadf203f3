/* WD8003/WD8013 and PDI8023 Ethernet cards. */
#ifndef VANTOREL_NET_WD_H
#define VANTOREL_NET_WD_H

#include <stdint.h>

/* The card's IRQ line; -1 while none is known. */
extern volatile int16_t wd_probe_irq;

int wd_probe(int port);
void wd_probeirq(int irq);

#endif
