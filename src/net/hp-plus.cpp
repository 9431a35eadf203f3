/* HP PC LAN Adapter Plus. Two 16-bit identification registers, then the
 * pages behind base+0x08..0x0F chosen through the paging register: page 1
 * holds the station address and its checksum, page 6 the card ID, page 2
 * the IRQ and the shared memory base. */
#include "hp-plus.h"

#include "../dev.h"
#include "../lib/clib.h"
#include "../machine/machine.h"

static const uint8_t hp_id = 0x00;       /* reads 0x4850 */
static const uint8_t hp_paging = 0x02;   /* bits 4-15 read 0x530 */
static const uint8_t hp_options = 0x04;  /* bit 6: shared memory */
static const uint8_t hp_station = 0x08;  /* page 1 */
static const uint8_t hp_checksum = 0x0E; /* page 1 */
static const uint8_t hp_cardid = 0x0C;   /* page 6 */
static const uint8_t hp_membase = 0x09;  /* page 2 */
static const uint8_t hp_irq = 0x0D;      /* page 2 */

static const uint16_t hp_station_page = 1;
static const uint16_t hp_id_page = 6;
static const uint16_t hp_hardware_page = 2;
static const int hp_memenable = 0x40;

int hpplus_probe(int port) {
    uint8_t mac_addr[6];
    uint8_t checksum;
    uint16_t card_id;
    int irq, options;
    uint16_t mem_start;
    int i;

    if (!ask_for_probe("HP Plus NIC", (int16_t)port)) return 0;
    if (inw((uint16_t)(port + hp_id)) != 0x4850) return 0;
    if ((inw((uint16_t)(port + hp_paging)) & 0xFFF0) != 0x5300) return 0;

    outw((uint16_t)(port + hp_paging), hp_station_page);
    checksum = 0;
    for (i = 0; i < 6; i++) {
        mac_addr[i] = inb((uint16_t)(port + hp_station + i));
        checksum = (uint8_t)(checksum + mac_addr[i]);
    }
    checksum = (uint8_t)(checksum + inb((uint16_t)(port + hp_checksum)));
    if (checksum != 0xFF) {
        printf("hpplus_probe: Invalid checksum at 0x%x\n", port);
        return 0;
    }

    outw((uint16_t)(port + hp_paging), hp_id_page);
    card_id = inw((uint16_t)(port + hp_cardid));
    outw((uint16_t)(port + hp_paging), hp_hardware_page);
    irq = inb((uint16_t)(port + hp_irq)) & 0x0F;

    /* The low byte of the memory base register is the high byte of the
     * memory's paragraph. */
    options = inw((uint16_t)(port + hp_options));
    if (options & hp_memenable)
        mem_start = (uint16_t)(inw((uint16_t)(port + hp_membase)) << 8);
    else
        mem_start = 0;

    printf("hpplus_probe: Found HP+ NIC at 0x%x, using IRQ %u, ID %04x, ", port, (unsigned)irq,
           (unsigned)card_id);
    if (mem_start != 0)
        printf("Memory 0x%04X\n", (unsigned)mem_start);
    else
        printf("Programmed I/O\n");
    printf("hpplus_probe: MAC Address: ");
    for (i = 0; i < 6; i++)
        printf("%02X%c", mac_addr[i], i < 5 ? ':' : '\n');
    return 1;
}
