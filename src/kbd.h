/* The keyboard behind the AT keyboard controller at ports 0x60 and 0x64. */
#ifndef VANTOREL_KBD_H
#define VANTOREL_KBD_H

#include <stdint.h>

/* The line on which the last byte from the keyboard was taken (-1: none
 * yet), and that byte; shared with the IRQ callback. */
extern volatile int16_t kbd_probe_irq;
extern volatile int16_t rcv_echo;

int kbd_probe(void);
void kbd_probeirq(int irq);
void kb_wait(void);

#endif
