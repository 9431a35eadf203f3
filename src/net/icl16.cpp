/* ICL EtherTeam cards: the ISA model 16i, and the EISA model 32 at an EISA
 * slot address. The configuration register must name the probed port, the
 * controller must show its signature, and the station address and media
 * interface come from the card's serial EEPROM, whose select, clock and
 * data lines the probe drives one bit at a time. */
#include "icl16.h"

#include "../lib/clib.h"
#include "../machine/machine.h"

/* Card registers, as offsets from the base port. */
static const int icl_signature = 0x04; /* four registers, 0x04..0x07 */
static const int icl_eeprom_control = 0x10;
static const int icl_eeprom_data = 0x11;
static const int icl_config = 0x13;
static const int eth32_irq_bits = 0xC89;

/* EEPROM control and data bits. */
static const uint8_t ee_select = 0x20;
static const uint8_t ee_clock = 0x40;
static const uint8_t ee_data = 0x80;
static const uint8_t ee_read = 0x80; /* opcode 10 after the start bit */

/* EEPROM words. */
static const int ee_station_address = 2;
static const int ee_interface = 0x14;

/* Base ports from this one on are EISA slot addresses. */
static const int eisa_base = 0x1000;

static const unsigned int icl16i_portlist[9] = {0x260, 0x280, 0x2A0, 0x240, 0x340,
                                                0x320, 0x380, 0x300, 0};
static const unsigned int icl16i_irqmap[5] = {9, 10, 5, 15, 0};
static const unsigned int eth32i_irqmap[9] = {3, 5, 7, 9, 10, 11, 12, 15, 0};
static const char *const icl16_porttype[5] = {"BNC", "DIX", "TP", "AUTO", "FROM_EPROM"};

/* The EEPROM's clock and data need time to settle: 39 bus cycles at port
 * 0x80. */
static void icl16i_pause(void) {
    for (int i = 0; i < 39; i++)
        inb(0x80);
}

/* A start bit, then the 8 bits of the command, most significant first, each
 * clocked in on the rising edge of the clock. */
static void icl16i_eeprom_cmd(int ioaddr, unsigned char command) {
    uint16_t ctrl = (uint16_t)(ioaddr + icl_eeprom_control);
    uint16_t data = (uint16_t)(ioaddr + icl_eeprom_data);
    outb(ctrl, 0x00);
    outb(data, 0x00);
    outb(ctrl, ee_select);
    outb(data, ee_data);
    outb(ctrl, ee_select | ee_clock);
    for (int i = 7; i >= 0; i--) {
        outb(data, (command >> i) & 1 ? ee_data : 0x00);
        outb(ctrl, ee_select);
        icl16i_pause();
        outb(ctrl, ee_select | ee_clock);
        icl16i_pause();
    }
}

/* Sixteen data bits, the first one read ending as the most significant. */
static int icl16i_read_eeprom_word(int ioaddr) {
    uint16_t ctrl = (uint16_t)(ioaddr + icl_eeprom_control);
    uint16_t data = (uint16_t)(ioaddr + icl_eeprom_data);
    int word = 0;
    for (int i = 0; i < 16; i++) {
        outb(ctrl, ee_select);
        icl16i_pause();
        outb(ctrl, ee_select | ee_clock);
        icl16i_pause();
        word = (word << 1) | ((inb(data) & ee_data) ? 1 : 0);
        icl16i_pause();
    }
    return word;
}

static int icl16i_read_eeprom(int ioaddr, int offset) {
    icl16i_eeprom_cmd(ioaddr, (unsigned char)(ee_read | offset));
    outb((uint16_t)(ioaddr + icl_eeprom_control), ee_select);
    int word = icl16i_read_eeprom_word(ioaddr);
    outb((uint16_t)(ioaddr + icl_eeprom_control), 0x00);
    return word;
}

int icl16_probe(int port) {
    uint8_t creg[4];
    uint16_t mac_addr[3];
    int irq;

    if (port < eisa_base &&
        icl16i_portlist[inb((uint16_t)(port + icl_config)) & 0x07] != (unsigned int)port)
        return 0;

    for (int i = 0; i < 4; i++)
        creg[i] = inb((uint16_t)(port + icl_signature + i));
    creg[2] &= 0x7F;
    if (!(creg[2] == 0x36 && creg[3] == 0xE0) && !((creg[2] & 0x40) && !(creg[3] & 0x03))) return 0;

    /* An ICL station address begins 00:00:4B. */
    if (icl16i_read_eeprom(port, ee_station_address) != 0x0000) return 0;
    if ((icl16i_read_eeprom(port, ee_station_address + 1) & 0xFF00) != 0x4B00) return 0;
    for (int i = 0; i < 3; i++)
        mac_addr[i] = (uint16_t)icl16i_read_eeprom(port, ee_station_address + i);

    if (port < eisa_base) {
        irq = (int)icl16i_irqmap[(inb((uint16_t)(port + icl_config)) & 0xC0) >> 6];
    } else {
        /* The lowest set bit names the line; with no bit set the search
         * ends at the table's closing 0. */
        uint8_t cbyte = inb((uint16_t)(port + eth32_irq_bits));
        int index = 0;
        while (index < 8 && !(cbyte & (1 << index)))
            index++;
        irq = (int)eth32i_irqmap[index];
    }

    int ifport = icl16i_read_eeprom(port, ee_interface);
    const char *ifname = ifport >= 0 && ifport <= 4 ? icl16_porttype[ifport] : "Unknown";

    printf("icl16_probe: Found ICL EtherTeam %s at 0x%X, using IRQ %u, Interface %s\n",
           port < eisa_base ? "16i" : "32", (unsigned)port, (unsigned)irq, ifname);
    printf("icl16_probe: Mac address: ");
    for (int i = 0; i < 3; i++)
        printf("%02X:%02X%c", (unsigned)(mac_addr[i] >> 8), (unsigned)(mac_addr[i] & 0xFF),
               i < 2 ? ':' : '\n');
    return 1;
}
