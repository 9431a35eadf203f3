/* Serial ports: 8250-family UARTs at the customary base ports. */
#ifndef VANTOREL_SERIAL_H
#define VANTOREL_SERIAL_H

#include <stdint.h>

/* The UART whose interrupt line is being looked for, and the line found
 * (-1: none yet); shared with the IRQ callback. */
extern volatile int16_t serial_probe_port;
extern volatile int16_t serial_probe_irq;

int serial_probe(int port);
void serial_probeirq(int irq);

#endif
