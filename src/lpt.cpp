/* Parallel ports: the data latch at base+0 holds what is written to it and
 * reads it back; a port that holds every test pattern is there. */
#include "lpt.h"

#include "dev.h"
#include "machine/machine.h"

static const uint8_t lpt_data = 0;
static const uint8_t lpt_control = 2;

/* Alternating bits, a walking zero, a walking one. */
static const uint8_t testbyte[18] = {0x55, 0xAA, 0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF,
                                     0x7F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

/* Writes the pattern and gives the latch up to 10 ms to show it. */
static int lpt_port_test(int port, uint8_t data, uint8_t mask) {
    uint8_t got = 0;
    data &= mask;
    outb((uint16_t)port, data);
    for (int i = 0; i < 10; i++) {
        delay(1);
        got = inb((uint16_t)port) & mask;
        if (got == data) break;
    }
    return got == data;
}

int lpt_probe(int port) {
    outb((uint16_t)(port + lpt_control), 0x00);

    for (int i = 0; i < 18; i++)
        if (!lpt_port_test(port + lpt_data, testbyte[i], 0xFF)) return 0;
    outb((uint16_t)(port + lpt_data), 0x00);

    /* The customary interrupt lines of the second and third ports. */
    int16_t irq = -1;
    if (port == 0x378) irq = 7;
    if (port == 0x278) irq = 5;

    struct isadev *dev = alloc_isadev();
    setisadevname(dev, "PC Parallel port");
    setisadevport(dev, (int16_t)port);
    if (irq != -1) allocisadevirq(dev, irq);
    add_isadevproperty(dev, "Mode", irq != -1 ? "IRQ" : "Polling");
    addisadev(dev);
    return 1;
}
