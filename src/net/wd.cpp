/* WD8003/WD8013 and PDI8023 family: a board register block at
 * base+0x00..0x0F whose bytes 8..13 are the station address and whose
 * bytes 8..15 sum to 0xFF, and a DP8390 at base+0x10. The card is printed
 * with its model, the paragraph of its shared memory, its IRQ (from its
 * configuration bits, or by making the controller interrupt when there are
 * none) and its station address. */
#include "wd.h"

#include "../dev.h"
#include "../irqprobe.h"
#include "../lib/clib.h"
#include "../machine/machine.h"

/* Board registers. */
static const uint16_t wd_msr = 0x00;  /* WD: memory address bits 13-18 */
static const uint16_t wd_icr = 0x01;  /* WD: bus width bit 0, IRQ index bit 2 */
static const uint16_t wd_irr = 0x04;  /* WD: IRQ index bits 0-1 in bits 5-6 */
static const uint16_t wd_laar = 0x05; /* WD: memory address bits 19-23 */
static const uint16_t wd_rom = 0x08;  /* station address, type, checksum */
static const uint16_t pdi_id0 = 0x00; /* 'P' */
static const uint16_t pdi_id1 = 0x01; /* 'D' */
static const uint16_t pdi_model = 0x02;
static const uint16_t pdi_config = 0x05; /* memory bits 2-4, IRQ bits 5-7 */
/* DP8390 registers, page 0. */
static const uint16_t wd_cmd = 0x10;
static const uint16_t wd_rbcr0 = 0x1A;
static const uint16_t wd_rbcr1 = 0x1B;
static const uint16_t wd_imr = 0x1F;

volatile int16_t wd_probe_irq;

static const int16_t wd_irqmap[8] = {9, 3, 5, 7, 10, 11, 15, 4};

void wd_probeirq(int irq) {
    if (irq != irqprobe_timer_irq) wd_probe_irq = (int16_t)irq;
}

int wd_probe(int port) {
    uint16_t base = (uint16_t)port;
    int16_t checksum = 0;
    int16_t mac_address[6];
    const char *model_name = 0;
    long mem_start = -1;
    int16_t ancient = 0;

    if (!ask_for_probe("WD80x3 NIC", (int16_t)port)) return 0;
    wd_probe_irq = -1;

    for (int i = 0; i < 8; i++)
        checksum = (int16_t)(checksum + inb(base + wd_rom + i));
    if (inb(base + wd_rom) == 0xFF) return 0;
    if (inb(base + wd_rom + 1) == 0xFF) return 0;
    if ((checksum & 0xFF) != 0xFF) return 0;

    for (int i = 0; i < 6; i++)
        mac_address[i] = inb(base + wd_rom + i);

    if (inb(base + pdi_id0) == 'P' && inb(base + pdi_id1) == 'D') {
        uint8_t reg5 = inb(base + pdi_config);
        switch (inb(base + pdi_model)) {
        case 0x03:
            model_name = "PDI8023-8";
            break;
        case 0x05:
            model_name = "PDUC8023";
            break;
        case 0x0A:
            model_name = "PDI8023-16";
            break;
        default:
            model_name = "PDI8023";
            break;
        }
        mem_start = ((long)(reg5 & 0x1C) + 0xC0) * 0x100;
        if ((reg5 & 0xE0) == 0xE0)
            wd_probe_irq = 10;
        else
            wd_probe_irq = (int16_t)((reg5 >> 5) + 1);
    } else {
        /* An old WD8003 decodes its address ROM in both halves of the
         * block, so registers 0..5 read as the station address. */
        int i;
        for (i = 0; i < 6; i++) {
            uint8_t reg = inb(base + i);
            if (reg != inb(base + wd_rom + i)) break;
        }
        if (i == 6) {
            model_name = "WD8003-old";
            mem_start = 0xD000;
            ancient = 1;
        } else {
            /* A WD8013 in a 16-bit slot holds bit 0 of register 1 at 1. */
            int16_t tmp = inb(base + wd_icr);
            outb(base + wd_icr, (uint8_t)(tmp ^ 0x01));
            if ((inb(base + wd_icr) & 0x01) && (tmp & 0x01))
                model_name = "WD8013";
            else
                model_name = "WD8003";
            outb(base + wd_icr, (uint8_t)tmp);
        }

        if (mem_start == -1) {
            /* The 8-bit WD8003 has no register 5: the floating bus reads
             * 0xFF, and its memory lies above 512 KB. */
            int16_t high_addr_bits = inb(base + wd_laar) & 0x1F;
            if (inb(base + wd_laar) == 0xFF) high_addr_bits = 1;
            mem_start =
                ((long)(inb(base + wd_msr) & 0x3F) * 0x200) + ((long)high_addr_bits * 0x8000);
        }

        if (wd_probe_irq == -1) {
            if (ancient == 1 || inb(base + wd_icr) == 0xFF) {
                /* A remote read of 0 bytes completes at once and raises
                 * the controller's interrupt. */
                outb(base + wd_cmd, 0x21);
                outb(base + wd_imr, 0x00);
                init_irqprobe(wd_probeirq);
                outb(base + wd_imr, 0xFF);
                outb(base + wd_rbcr0, 0x00);
                outb(base + wd_rbcr1, 0x00);
                outb(base + wd_cmd, 0x0A);
                done_irqprobe();
                outb(base + wd_imr, 0x00);
            } else {
                uint8_t irr = inb(base + wd_irr);
                uint8_t icr = inb(base + wd_icr);
                wd_probe_irq = wd_irqmap[((irr & 0x60) >> 5) + (icr & 0x04)];
            }
        }
    }

    if (wd_probe_irq == 2) wd_probe_irq = 9;

    printf("wd_probe: %s at 0x%x, mem=0x%04lx,", model_name, port, mem_start);
    if (wd_probe_irq == -1)
        printf("IRQ not detected\n");
    else
        printf(" IRQ %u\n", (unsigned)wd_probe_irq);
    printf("wd_probe: MAC address ");
    for (int i = 0; i < 6; i++)
        printf("%2.2X%c", mac_address[i], i < 5 ? ':' : '\n');
    return 1;
}
