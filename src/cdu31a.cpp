/* The host interface of a Sony CDU31A CD-ROM drive. The drive is reset and
 * asked for its configuration, which names it and tells what it can do. */
#include "cdu31a.h"

#include "dev.h"
#include "machine/machine.h"

static const uint16_t cdu31a_status = 0;
static const uint16_t cdu31a_command = 0;
static const uint16_t cdu31a_result = 1;
static const uint16_t cdu31a_control = 3;

static const uint8_t status_attention = 0x01;
static const uint8_t status_params = 0x02;
static const uint8_t status_busy = 0x80;

static const uint8_t control_reset = 0x80;
static const uint8_t control_clear_result = 0x02;
static const uint8_t control_attention_irq = 0x40;
static const uint8_t control_result_irq = 0x10;
static const uint8_t cmd_get_configuration = 0x00;
/* Vendor, product and revision, then the two configuration bytes. */
static const int config_length = 0x22;

/* Some sound cards carry the interface behind a configuration port at
 * 0x9A01 that must see this two-byte sequence before the interface
 * answers; on a machine without such a card the writes go nowhere. */
static const uint16_t mv_wakeup_port = 0x9A01;
static const uint8_t mv_wakeup_code = 0xBC;
static const uint8_t mv_base_by_four = 0xE2;

static const char *const load_mech[4] = {"Caddy", "Tray", "Pop-up", "Unknown"};

/* Polls the status register until the bits in mask read as want, 1 ms
 * between tests; gives up after 1001 failed tests, about a second. */
static int cdu31a_wait(int port, uint8_t mask, uint8_t want) {
    int timeout = 0;
    while ((inb((uint16_t)(port + cdu31a_status)) & mask) != want) {
        timeout++;
        delay(1);
        if (timeout > 1000) return 0;
    }
    return 1;
}

/* One result byte; the drive is given a millisecond for each. */
static uint8_t cdu31a_read_result(int port) {
    uint8_t v = inb((uint16_t)(port + cdu31a_result));
    delay(1);
    return v;
}

/* The drive's identity strings are ASCII padded with blanks, a NUL ending
 * one early; any other byte that is not printable becomes '?', so that what
 * a faulty drive sends can neither break the report's line nor reach the
 * screen as a control code. */
static void cdu31a_read_string(int port, char *to, int len) {
    for (int i = 0; i < len; i++) {
        uint8_t c = cdu31a_read_result(port);
        to[i] = c == 0 || (c >= 0x20 && c < 0x7F) ? (char)c : '?';
    }
    to[len] = 0;
}

int cdu31a_probe(int port) {
    char vendor_id[9], product_id[17], product_rev[9];
    int config1, config2, buflen, rc;

    if (!ask_for_probe("CDU31A interface", (int16_t)port)) return 0;

    outb(mv_wakeup_port, mv_wakeup_code);
    outb(mv_wakeup_port, mv_base_by_four);

    if (inb((uint16_t)(port + cdu31a_status)) == 0xFF) return 0;

    outb((uint16_t)(port + cdu31a_control), control_reset);
    if (!cdu31a_wait(port, status_attention, status_attention)) return 0;

    outb((uint16_t)(port + cdu31a_control), control_clear_result);
    delay(1);
    outb((uint16_t)(port + cdu31a_control), control_attention_irq);
    delay(1);
    outb((uint16_t)(port + cdu31a_control), control_result_irq);

    outb((uint16_t)(port + cdu31a_command), cmd_get_configuration);
    if (!cdu31a_wait(port, status_busy, 0)) return 0;
    if (!cdu31a_wait(port, status_params, 0)) return 0;

    /* Two status bytes, then the length of what follows. */
    delay(1);
    rc = cdu31a_read_result(port);
    rc = cdu31a_read_result(port);
    (void)rc;
    buflen = cdu31a_read_result(port);
    if (buflen != config_length) return 0;

    cdu31a_read_string(port, vendor_id, 8);
    cdu31a_read_string(port, product_id, 16);
    cdu31a_read_string(port, product_rev, 8);
    config1 = cdu31a_read_result(port);
    config2 = cdu31a_read_result(port);

    struct isadev *dev = alloc_isadev();
    setisadevname(dev, "CDU31A interface");
    setisadevport(dev, (int16_t)port);
    add_isadevproperty(dev, "Vendor", vendor_id);
    add_isadevproperty(dev, "Product", product_id);
    add_isadevproperty(dev, "Revison", product_rev);
    add_isadevproperty(dev, "Loading", load_mech[config1 & 3]);
    add_isadevproperty(dev, "Speed", (config1 & 0x10) ? "2x" : "1x");
    add_isadevproperty(dev, "LED support", (config1 & 0x08) ? "Yes" : "No");
    add_isadevproperty(dev, "Eject", (config1 & 0x04) ? "Yes" : "No");
    add_isadevpropertyf(dev, "Buffer size", "%u", (unsigned)((config1 & 0xC0) >> 6));
    add_isadevproperty(dev, "Audio", (config2 & 0x01) ? "Yes" : "No");
    add_isadevproperty(dev, "Volume", (config2 & 0x08) ? "Yes" : "No");
    /* The drive reports volume control with the eject bit. */
    add_isadevproperty(dev, "Volume ctrl", (config1 & 0x04) ? "Yes" : "No");
    addisadev(dev);
    return 1;
}
