/* 3c509 cards answer at no I/O address until they are activated. They are
 * reached through an ID port, a free port in 0x100..0x1F0: a fixed ID
 * sequence puts every card in its ID state, contention reads of the station
 * address in the cards' EEPROMs leave only the card with the lowest address
 * in that state, and that card is tagged and activated at the I/O base its
 * EEPROM names. Each call isolates at most one card; the tag makes every
 * later call pass over the cards found before. */
#include "3c509.h"

#include "../dev.h"
#include "../lib/clib.h"
#include "../machine/machine.h"

static int id_port = 0;
static int el3_current_tag = 0;

/* The cards tagged so far, in the order found. A card found again (one
 * that does not keep its tag) or more cards than any machine holds end the
 * search: each call would otherwise find a card, and the calls would never
 * end. */
static const int el3_max_cards = 32;
struct el3_card {
    uint8_t mac_addr[6];
    int ioaddr;
};
static struct el3_card el3_found[el3_max_cards];

static int el3_same_card(const struct el3_card *card, const uint8_t *mac_addr, int ioaddr) {
    if (card->ioaddr != ioaddr) return 0;
    for (int i = 0; i < 6; i++)
        if (card->mac_addr[i] != mac_addr[i]) return 0;
    return 1;
}

static const char *const if_names[4] = {"10baseT", "AUI", "undefined", "BNC"};

/* Plug and Play address and write-data ports. */
static const uint16_t pnp_address = 0x279;
static const uint16_t pnp_write_data = 0xA79;

/* Commands on the ID port. */
static const uint8_t id_read_eeprom_cmd = 0x80;
static const uint8_t id_set_tag = 0xD0;
static const uint8_t id_test_tag = 0xD8;
static const uint8_t id_activate = 0xE0;

/* Tags are three bits wide. */
static const int el3_max_tag = 7;

/* EEPROM words. */
static const int ee_address = 0;
static const int ee_manufacturer = 7;
static const int ee_address_config = 8;
static const int ee_resource_config = 9;
static const unsigned int el3_manufacturer = 0x6D50;

/* Registers of an activated card. */
static const uint16_t el3_manufacturer_reg = 0x00;
static const uint16_t el3_command = 0x0E;
static const uint16_t el3_select_window_0 = 0x0800;

/* The card fetches the word, then shifts it out one bit per read of the ID
 * port, most significant first, in bit 0. */
static unsigned int id_read_eeprom(int index) {
    unsigned int word = 0;
    outb((uint16_t)id_port, (uint8_t)(id_read_eeprom_cmd + index));
    delay(20);
    for (int bit = 0; bit < 16; bit++)
        word = (word << 1) | (inb((uint16_t)id_port) & 1);
    return word;
}

int el3_probe(void) {
    int lrs_state = 0xFF;
    uint8_t mac_addr[6];

    /* Send every Plug and Play card back to Wait for Key. */
    outb(pnp_address, 0x02);
    outb(pnp_write_data, 0x02);

    /* A free port reads back with bit 0 set. */
    for (id_port = 0x100; id_port < 0x200; id_port += 0x10) {
        outb((uint16_t)id_port, 0x00);
        outb((uint16_t)id_port, 0xFF);
        if (inb((uint16_t)id_port) & 1) break;
    }
    if (id_port == 0x200) {
        printf(" WARNING: No I/O port available for 3c509 activation.\n");
        return 0;
    }

    outb((uint16_t)id_port, 0x00);
    outb((uint16_t)id_port, 0x00);
    for (int i = 0; i < 255; i++) {
        outb((uint16_t)id_port, (uint8_t)lrs_state);
        /* The bit shifted out of bit 7 feeds back; it is dropped once
         * used, so the state never grows past nine bits. */
        lrs_state <<= 1;
        if (lrs_state & 0x100) lrs_state ^= 0x100 | 0xCF;
    }

    /* The first call clears every tag; later calls leave out the cards
     * already tagged. */
    if (el3_current_tag == 0)
        outb((uint16_t)id_port, id_set_tag);
    else
        outb((uint16_t)id_port, id_test_tag);

    if (id_read_eeprom(ee_manufacturer) != el3_manufacturer) return 0;

    if (el3_current_tag == el3_max_cards) {
        printf(" WARNING: More than %d 3c509 cards; search stopped.\n", el3_max_cards);
        return 0;
    }

    for (int i = 0; i < 3; i++) {
        unsigned int word = id_read_eeprom(ee_address + i);
        mac_addr[2 * i] = (uint8_t)(word >> 8);
        mac_addr[2 * i + 1] = (uint8_t)word;
    }

    uint16_t iobase = (uint16_t)id_read_eeprom(ee_address_config);
    int if_port = iobase >> 14;
    int ioaddr = 0x200 + 0x10 * (iobase & 0x1F);
    int irq = (int)(id_read_eeprom(ee_resource_config) >> 12);

    /* Two cards may share a station address, but not an I/O base as well. */
    for (int i = 0; i < el3_current_tag; i++) {
        if (el3_same_card(&el3_found[i], mac_addr, ioaddr)) {
            printf(" WARNING: 3c509 at 0x%X found again, it does not keep its tag; search "
                   "stopped.\n",
                   ioaddr);
            return 0;
        }
    }
    memcpy(el3_found[el3_current_tag].mac_addr, mac_addr, 6);
    el3_found[el3_current_tag].ioaddr = ioaddr;

    /* Tags are three bits wide: 0xD0 + 8 would be the test-tag command for
     * tag 0, which leaves the card untagged, to be found again by every
     * later call. Leaving a card out needs only a tag other than 0, so the
     * eighth card and every one after it share tag 7 with the seventh. */
    el3_current_tag++;
    int tag = el3_current_tag < el3_max_tag ? el3_current_tag : el3_max_tag;
    outb((uint16_t)id_port, (uint8_t)(id_set_tag + tag));

    outb((uint16_t)id_port, (uint8_t)(id_activate | (ioaddr >> 4)));

    outw((uint16_t)(ioaddr + el3_command), el3_select_window_0);
    if (inw((uint16_t)(ioaddr + el3_manufacturer_reg)) != el3_manufacturer) return 0;

    struct isadev *dev = alloc_isadev();
    setisadevname(dev, "3com 509 NIC");
    setisadevport(dev, (int16_t)ioaddr);
    allocisadevirq(dev, (int16_t)irq);
    add_isadevproperty(dev, "NIC Port", if_names[if_port]);
    add_isadevpropertyf(dev, "MAC Address", "%02X:%02X:%02X:%02X:%02X:%02X", (unsigned)mac_addr[0],
                        (unsigned)mac_addr[1], (unsigned)mac_addr[2], (unsigned)mac_addr[3],
                        (unsigned)mac_addr[4], (unsigned)mac_addr[5]);
    add_isadevproperty(dev, "Configuration", "Jumperless");
    addisadev(dev);
    return 1;
}
