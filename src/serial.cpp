/* Serial ports. A UART is recognised by its interrupt enable register,
 * which holds a 0 written to it; the FIFO bits of the interrupt
 * identification and the scratch register tell the family members apart,
 * loopback checks the modem lines, and the line it interrupts on is found
 * by making it interrupt with every IRQ hooked. */
#include "serial.h"

#include "dev.h"
#include "irqprobe.h"
#include "machine/machine.h"

static const uint8_t uart_data = 0; /* receive buffer / transmit holding */
static const uint8_t uart_ier = 1;  /* interrupt enable */
static const uint8_t uart_iir = 2;  /* read: interrupt identification; write: FIFO control */
static const uint8_t uart_lcr = 3;  /* line control */
static const uint8_t uart_mcr = 4;  /* modem control */
static const uint8_t uart_lsr = 5;  /* line status */
static const uint8_t uart_msr = 6;  /* modem status */
static const uint8_t uart_scr = 7;  /* scratch */

static const uint16_t post_port = 0x80;

/* Modem control: DTR, RTS, OUT1, OUT2 (which connects the UART to its IRQ
 * line on a PC card), loopback. */
static const uint8_t mcr_dtr = 0x01, mcr_rts = 0x02, mcr_out1 = 0x04, mcr_out2 = 0x08;
static const uint8_t mcr_loop = 0x10;

/* The kinds, by the FIFO code of the interrupt identification: 0 is the
 * 8250 or 16450 (told apart by the scratch register), 2 the 16550, 3 the
 * 16550A; 1 is nothing this probe knows. */
enum { kind_8250, kind_16450, kind_16550, kind_16550a };
static const char *const serial_names[4] = {"Serial port 8250", "Serial port 16450",
                                            "Serial port 16550", "Serial port 16550A"};
static const unsigned serial_fifo_size[4] = {0, 0, 0, 16};

volatile int16_t serial_probe_port;
volatile int16_t serial_probe_irq;

static uint16_t reg(int port, uint8_t offset) {
    return (uint16_t)(port + offset);
}

/* The first interrupt that finds this UART with an interrupt pending is
 * its line. Reading the identification acknowledges a pending
 * transmitter-empty interrupt. */
void serial_probeirq(int irq) {
    if (irq == irqprobe_timer_irq || serial_probe_irq != -1) return;
    if (!(inb(reg(serial_probe_port, uart_iir)) & 0x01)) serial_probe_irq = (int16_t)irq;
}

/* A scratch register holds both patterns; the 8250 has none. */
static int serial_has_scratch(int port) {
    uint8_t saved = inb(reg(port, uart_scr));
    outb(reg(port, uart_scr), 0xA5);
    uint8_t a = inb(reg(port, uart_scr));
    outb(reg(port, uart_scr), 0x5A);
    uint8_t b = inb(reg(port, uart_scr));
    outb(reg(port, uart_scr), saved);
    return a == 0xA5 && b == 0x5A;
}

/* In loopback the modem status inputs follow the modem control outputs:
 * with OUT2 and RTS set, DCD and CTS must be on and DSR and RI off. */
static int serial_async_test(int port) {
    uint8_t mcr = inb(reg(port, uart_mcr));
    outb(reg(port, uart_mcr), (uint8_t)(mcr | mcr_loop));
    outb(reg(port, uart_mcr), (uint8_t)(mcr_loop | mcr_out2 | mcr_rts));
    uint8_t status = inb(reg(port, uart_msr)) & 0xF0;
    outb(reg(port, uart_mcr), mcr);
    return status == 0x90;
}

/* With every IRQ hooked, the UART is made to interrupt: all sources
 * enabled with OUT2 on, the pending states read away, and one byte sent so
 * that the transmitter empties. */
static void serial_find_irq(int port) {
    uint8_t save_mcr = inb(reg(port, uart_mcr));
    uint8_t save_ier = inb(reg(port, uart_ier));
    outb(reg(port, uart_mcr), (uint8_t)(mcr_out1 | mcr_out2));
    serial_probe_irq = -1;
    serial_probe_port = (int16_t)port;
    init_irqprobe(serial_probeirq);
    outb(reg(port, uart_mcr), 0x00);
    delay(1);
    outb(reg(port, uart_mcr), (uint8_t)(mcr_dtr | mcr_rts | mcr_out2));
    outb(reg(port, uart_ier), 0x0F);
    inb(reg(port, uart_lsr));
    inb(reg(port, uart_data));
    inb(reg(port, uart_iir));
    inb(reg(port, uart_msr));
    outb(reg(port, uart_data), 0xFF);
    delay(2);
    done_irqprobe();
    outb(reg(port, uart_mcr), save_mcr);
    outb(reg(port, uart_ier), save_ier);
}

int serial_probe(int port) {
    if (!ask_for_probe("RS232 Serial port", (int16_t)port)) return 0;

    /* The interrupt enable register holds a 0; an empty port reads 0xFF. */
    uint8_t ier = inb(reg(port, uart_ier));
    outb(reg(port, uart_ier), 0x00);
    outb(post_port, 0xFF); /* drives the data lines away from the 0 just written */
    uint8_t got = inb(reg(port, uart_ier));
    outb(reg(port, uart_ier), ier);
    if (got != 0) return 0;

    /* FIFOs off, then on; the FIFO control register stays at 0x01. */
    uint8_t lcr = inb(reg(port, uart_lcr));
    outb(reg(port, uart_lcr), 0xBF);
    outb(reg(port, uart_iir), 0x00);
    outb(reg(port, uart_lcr), 0x00);
    outb(reg(port, uart_iir), 0x01);
    int fifo = inb(reg(port, uart_iir)) >> 6;
    outb(reg(port, uart_lcr), lcr);

    int kind;
    if (fifo == 0)
        kind = serial_has_scratch(port) ? kind_16450 : kind_8250;
    else if (fifo == 2)
        kind = kind_16550;
    else if (fifo == 3)
        kind = kind_16550a;
    else
        return 0;

    int passed = serial_async_test(port);
    serial_find_irq(port);

    struct isadev *dev = alloc_isadev();
    setisadevname(dev, serial_names[kind]);
    setisadevport(dev, (int16_t)port);
    if (serial_probe_irq != -1) allocisadevirq(dev, serial_probe_irq);
    if (serial_fifo_size[kind])
        add_isadevpropertyf(dev, "FIFO", "%u bytes", serial_fifo_size[kind]);
    add_isadevproperty(dev, "Async test", passed ? "passed" : "failed");
    addisadev(dev);
    return 1;
}
