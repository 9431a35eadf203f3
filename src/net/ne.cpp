/* NE1000/NE2000 family: a DP8390 at base+0x00..0x0F, the data port of its
 * remote DMA at base+0x10, the board reset at base+0x1F. The station
 * address PROM is the first 32 bytes of the card's memory; a 16-bit card
 * delivers every PROM byte twice in byte-wide transfers. Cards are filed
 * with the IRQ they raise when the controller completes a remote read. */
#include "ne.h"

#include "../dev.h"
#include "../irqprobe.h"
#include "../machine/machine.h"

static const uint16_t ne_cmd = 0x00;   /* CR, all pages */
static const uint16_t ne_isr = 0x07;   /* page 0 */
static const uint16_t ne_rbcr0 = 0x0A; /* page 0 */
static const uint16_t ne_rbcr1 = 0x0B; /* page 0 */
static const uint16_t ne_cntr0 = 0x0D; /* page 0 read; TCR on write */
static const uint16_t ne_mar5 = 0x0D;  /* page 1 */
static const uint16_t ne_dcr = 0x0E;   /* page 0 write */
static const uint16_t ne_imr = 0x0F;   /* page 0 write */
static const uint16_t ne_data = 0x10;
static const uint16_t ne_reset = 0x1F;

static const uint8_t isr_reset = 0x80;
static const uint8_t signature = 0x57;

volatile int16_t ne_probe_irq;

struct ne_write {
    uint8_t value;
    uint8_t offset;
};

/* Stop the controller, set byte-wide transfers, mask and acknowledge every
 * interrupt, keep the controller off the wire, then start a remote read of
 * the 32 bytes at local address 0: the station address PROM. */
static const struct ne_write program_seq[13] = {
    {0x21, 0x00}, {0x48, 0x0E}, {0x00, 0x0A}, {0x00, 0x0B}, {0x00, 0x0F},
    {0xFF, 0x07}, {0x20, 0x0C}, {0x02, 0x0D}, {0x20, 0x0A}, {0x00, 0x0B},
    {0x00, 0x08}, {0x00, 0x09}, {0x0A, 0x00},
};

struct ne_clone {
    const char *name8;
    const char *name16;
    uint8_t SAprefix[4];
};

/* Clones told apart by the first three bytes of their station address. */
static const struct ne_clone ne_bad_clone_list[12] = {
    {"DE100", "DE200", {0x00, 0xDE, 0x01, 0x00}},
    {"DE120", "DE220", {0x00, 0x80, 0xC8, 0x00}},
    {"DFI1000", "DFI2000", {'D', 'F', 'I', 0x00}},
    {"EtherNext UTP8", "EtherNext UTP16", {0x00, 0x00, 0x79, 0x00}},
    {"NE1000", "NE2000-invalid", {0x00, 0x00, 0xD8, 0x00}},
    {"NN1000", "NN2000", {0x08, 0x03, 0x08, 0x00}},
    {"4-DIM8", "4-DIM16", {0x00, 0x00, 0x4D, 0x00}},
    {"Con-Intl_8", "Con-Intl_16", {0x00, 0x00, 0x24, 0x00}},
    {"ET-100", "ET-200", {0x00, 'E', 'T', 0x00}},
    {"COMPEX", "COMPEX16", {0x00, 0x80, 0x48, 0x00}},
    {"E-LAN100", "E-LAN200", {0x00, 0x00, 0x5D, 0x00}},
    {"Ctron-8", "Ctron-16", {0x00, 0x00, 0x1D, 0x00}},
};

void ne_probeirq(int irq) {
    if (irq != irqprobe_timer_irq) ne_probe_irq = (int16_t)irq;
}

int ne_probe(int ioaddr) {
    uint16_t base = (uint16_t)ioaddr;
    int16_t wordlength = 2;
    const char *name = 0;
    uint8_t SA_prom[32];

    if (!ask_for_probe("NEx000", (int16_t)ioaddr)) return 0;

    int16_t reg0 = inb(base + ne_cmd);
    if (reg0 == 0xFF) return 0;

    /* A DP8390 keeps MAR5 on page 1 apart from the tally counter CNTR0 on
     * page 0, which reads 0 once it has been read; a plain latch at
     * base+0x0D would give back the 0xFF written to it. */
    outb(base + ne_cmd, 0x61);
    int16_t regd = inb(base + ne_mar5);
    outb(base + ne_mar5, 0xFF);
    outb(base + ne_cmd, 0x20);
    inb(base + ne_cntr0);
    if (inb(base + ne_cntr0) != 0) {
        outb(base + ne_cmd, (uint8_t)reg0);
        outb(base + ne_mar5, (uint8_t)regd);
        return 0;
    }

    /* Any access to the reset port resets the card. */
    outb(base + ne_reset, inb(base + ne_reset));
    int16_t waits = 0;
    while (!(inb(base + ne_isr) & isr_reset)) {
        delay(1);
        if (++waits > 200) return 0;
    }
    outb(base + ne_isr, 0xFF);

    for (int i = 0; i < 13; i++)
        outb(base + program_seq[i].offset, program_seq[i].value);

    for (int i = 0; i < 32; i += 2) {
        SA_prom[i] = inb(base + ne_data);
        SA_prom[i + 1] = inb(base + ne_data);
        if (SA_prom[i] != SA_prom[i + 1]) wordlength = 1;
    }
    if (wordlength == 2) {
        for (int i = 0; i < 16; i++)
            SA_prom[i] = SA_prom[2 * i];
        outb(base + ne_dcr, 0x49);
    }

    /* A remote read of 0 bytes completes at once and raises the
     * remote-DMA-complete interrupt. */
    ne_probe_irq = -1;
    init_irqprobe(ne_probeirq);
    outb(base + ne_imr, 0x50);
    outb(base + ne_rbcr0, 0x00);
    outb(base + ne_rbcr1, 0x00);
    outb(base + ne_cmd, 0x0A);
    outb(base + ne_imr, 0x00);
    done_irqprobe();

    if (SA_prom[14] == signature && SA_prom[15] == signature)
        name = wordlength == 2 ? "NE2000" : "NE1000";
    for (int i = 0; i < 12; i++) {
        const struct ne_clone *c = &ne_bad_clone_list[i];
        if (SA_prom[0] == c->SAprefix[0] && SA_prom[1] == c->SAprefix[1] &&
            SA_prom[2] == c->SAprefix[2])
            name = wordlength == 2 ? c->name16 : c->name8;
    }
    if (!name)
        name =
            wordlength == 2 ? "unknown NE2000 compatible card" : "unknown NE1000 compatible card";

    struct isadev *dev = alloc_isadev();
    setisadevname(dev, name);
    setisadevport(dev, (int16_t)ioaddr);
    if (ne_probe_irq != -1) allocisadevirq(dev, ne_probe_irq);
    add_isadevpropertyf(dev, "MAC Address", "%02X:%02X:%02X:%02X:%02X:%02X", SA_prom[0], SA_prom[1],
                        SA_prom[2], SA_prom[3], SA_prom[4], SA_prom[5]);
    addisadev(dev);
    return 1;
}
