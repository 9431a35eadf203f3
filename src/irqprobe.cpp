/* IRQ probe engine. The sixteen entry points belong to the machine-access
 * backend (they save and restore the interrupted state and chain to the old
 * handler); the engine's part of each interrupt is irqprobe_service. */
#include "irqprobe.h"

static const uint16_t master_cmd = 0x20, master_mask = 0x21;
static const uint16_t slave_cmd = 0xA0, slave_mask = 0xA1;
static const uint8_t eoi = 0x20;

irqprobe_callback irqprobe_func;
irqprobe_oldhandler irqprobe_old[16];
int16_t irqprobe_imask0;
int16_t irqprobe_imask1;
/* Whether the slave controller answers at 0xA0-0xA1. A PC or XT has none:
 * there the ports (0xA0-0xBF) are the NMI mask register, which a write with
 * bit 7 clear disables and one with bit 7 set enables, and whose reads
 * float. */
static bool slave_present;

/* IRQ 0-7 use vectors 08h-0Fh, IRQ 8-15 vectors 70h-77h. */
static int irq_vector(int line) {
    return line < 8 ? 0x08 + line : 0x70 + line - 8;
}

int16_t irqprobe_depth;

int irqprobe_service(int line) {
    disable_interrupts();
    irqprobe_depth++;
    outb(line < 8 ? master_cmd : slave_cmd, eoi);
    /* A vector that held 0000:0000 had no handler to chain to. */
    int chain = irqprobe_old[line] != 0 && irqprobe_depth <= irqprobe_max_depth;
    /* The slave's request is also in service at the master's cascade input;
     * a slave line's own handler ends it, and where none runs the entry
     * does, or every line below the cascade stays blocked. */
    if (!chain && line >= 8) outb(master_cmd, eoi);
    irqprobe_func(line);
    return chain;
}

void init_irqprobe(irqprobe_callback callback) {
    irqprobe_func = callback;
    irqprobe_imask0 = inb(master_mask);
    irqprobe_imask1 = inb(slave_mask);
    /* Everything an entry point needs is in place before the first vector
     * changes, so a line that is already enabled reaches either its old
     * handler or a complete new one. */
    for (int i = 0; i < 16; i++)
        irqprobe_old[i] = getvect(irq_vector(i));
    for (int i = 0; i < 16; i++)
        setvect(irq_vector(i), irqprobe_entry(i));
    outb(master_mask, 0x00);
    outb(slave_mask, 0x00);
    /* A slave's mask register holds the 0x00 just written; the NMI mask
     * register of an XT cannot be read back, and the write has disabled the
     * NMI on it for the census. */
    slave_present = inb(slave_mask) == 0x00;
}

void done_irqprobe(void) {
    outb(master_mask, (uint8_t)irqprobe_imask0);
    /* Without a slave, what was read as its mask is the floating bus: the
     * NMI is enabled again instead, as the BIOS leaves it. */
    if (slave_present)
        outb(slave_mask, (uint8_t)irqprobe_imask1);
    else
        outb(slave_cmd, 0x80);
    for (int i = 0; i < 16; i++)
        setvect(irq_vector(i), irqprobe_old[i]);
}
