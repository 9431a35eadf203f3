/* SMC Ultra and SMC EtherEZ. The board identifies itself in base+0x07; bit 7
 * of base+0x04 switches base+0x08..0x0F between the station address (with a
 * checksum byte) and the configuration set, from which the IRQ, the shared
 * memory and the programmed-I/O mode are read. The controller at base+0x10
 * is left alone. */
#include "smc.h"

#include "../dev.h"
#include "../lib/clib.h"
#include "../machine/machine.h"

static const uint8_t smc_hwr = 0x04;   /* bit 7: configuration set */
static const uint8_t smc_idreg = 0x07; /* model in the high nibble */
static const uint8_t smc_station = 0x08;
static const uint8_t smc_pio = 0x08;     /* configuration set */
static const uint8_t smc_memcfg = 0x0B;  /* configuration set */
static const uint8_t smc_intctrl = 0x0C; /* configuration set, bit 7 enables */
static const uint8_t smc_irqcfg = 0x0D;  /* configuration set */

static const uint8_t irqmap[8] = {0, 9, 3, 5, 7, 10, 11, 15};
/* Paragraphs of the four memory regions; the last two lie just below 16 MB. */
static const int32_t addr_tbl[4] = {0xC000, 0xE000, 0xFC000, 0xFE000};
static const int16_t num_pages_tbl[4] = {32, 64, 128, 255};

int smc_probe(int ioaddr) {
    uint8_t idreg, reg4;
    int16_t checksum = 0;
    uint8_t mac_address[6];
    int16_t piomode, addr, irqreg, irq, num_pages;
    long mem_start;

    if (!ask_for_probe("SMC EtherEZ", (int16_t)ioaddr)) return 0;

    idreg = inb((uint16_t)(ioaddr + smc_idreg));
    reg4 = inb((uint16_t)(ioaddr + smc_hwr)) & 0x7F;
    if ((idreg & 0xF0) != 0x20 && (idreg & 0xF0) != 0x40) return 0;

    outb((uint16_t)(ioaddr + smc_hwr), reg4);
    for (int i = 0; i < 8; i++)
        checksum += inb((uint16_t)(ioaddr + smc_station + i));
    if ((checksum & 0xFF) != 0xFF) return 0;
    for (int i = 0; i < 6; i++)
        mac_address[i] = inb((uint16_t)(ioaddr + smc_station + i));

    outb((uint16_t)(ioaddr + smc_hwr), reg4 | 0x80);
    outb((uint16_t)(ioaddr + smc_intctrl), inb((uint16_t)(ioaddr + smc_intctrl)) | 0x80);
    piomode = inb((uint16_t)(ioaddr + smc_pio));
    addr = inb((uint16_t)(ioaddr + smc_memcfg));
    irqreg = inb((uint16_t)(ioaddr + smc_irqcfg));
    outb((uint16_t)(ioaddr + smc_hwr), reg4);

    irq = irqmap[((irqreg & 0x40) >> 4) + ((irqreg & 0x0C) >> 2)];
    mem_start = ((long)(addr & 0x0F) * 0x200) + addr_tbl[(addr >> 6) & 3];
    num_pages = num_pages_tbl[(addr >> 4) & 3];

    printf("smc_probe: %s found at 0x%x, using IRQ %u %s\n",
           (idreg & 0xF0) == 0x20 ? "SMC Ultra" : "SMC EtherEZ", ioaddr, (unsigned)irq,
           piomode ? "(pio mode)" : "");
    printf("smc_probe: Memory: %u pages at 0x%04lX\n", (unsigned)num_pages, mem_start);
    printf("smc_probe: MAC Address: ");
    for (int i = 0; i < 6; i++)
        printf(" %2.2x", mac_address[i]);
    printf("\n");
    return 1;
}
