/* The keyboard: the echo command is sent through the controller with every
 * IRQ hooked, so that the answer tells both that a keyboard is there and
 * on which line the controller interrupts. */
#include "kbd.h"

#include "dev.h"
#include "irqprobe.h"
#include "machine/machine.h"

static const uint16_t kbd_data = 0x60;
static const uint16_t kbd_status = 0x64;
static const uint8_t kbd_output_full = 0x01; /* a byte waits for the host */
static const uint8_t kbd_input_full = 0x02;  /* the controller has not taken the last byte */
static const uint8_t kbd_echo = 0xEE;        /* the command, and the keyboard's answer */

volatile int16_t kbd_probe_irq = -1; /* no IRQ seen */
volatile int16_t rcv_echo;

/* Until the controller can take a byte, at most about 100 ms. */
void kb_wait(void) {
    for (int i = 0; i < 100; i++) {
        delay(1);
        if (!(inb(kbd_status) & kbd_input_full)) break;
    }
}

/* Any interrupt but the timer's that finds a byte in the output buffer
 * takes it. A tick leaves the byte for the controller's own interrupt, and
 * without a controller (the status port floating at 0xFF) nothing is
 * taken at all. */
void kbd_probeirq(int irq) {
    if (irq == irqprobe_timer_irq) return;
    if (inb(kbd_status) & kbd_output_full) {
        kbd_probe_irq = (int16_t)irq;
        rcv_echo = inb(kbd_data);
    }
}

int kbd_probe(void) {
    if (!ask_for_probe("PC Keyboard", kbd_data)) return 0;
    kbd_probe_irq = -1;
    kb_wait();
    init_irqprobe(kbd_probeirq);
    outb(kbd_data, kbd_echo);
    for (int i = 0; i < 100; i++) {
        delay(1);
        if (rcv_echo == kbd_echo) break;
    }
    done_irqprobe();

    struct isadev *dev = alloc_isadev();
    setisadevname(dev, "PC Keyboard");
    setisadevport(dev, kbd_data);
    if (kbd_probe_irq != -1) allocisadevirq(dev, kbd_probe_irq);
    add_isadevproperty(dev, "Test", rcv_echo == kbd_echo ? "passed" : "failed");
    if (kbd_probe_irq != 1) add_isadevproperty(dev, "IRQ", "Incompatible IRQ");
    addisadev(dev);
    return 1;
}
