/* NE1000/NE2000 Ethernet cards and their clones. */
#ifndef VANTOREL_NET_NE_H
#define VANTOREL_NET_NE_H

#include <stdint.h>

/* The IRQ line seen while the card was made to interrupt; -1 for none. */
extern volatile int16_t ne_probe_irq;

int ne_probe(int ioaddr);
void ne_probeirq(int irq);

#endif
