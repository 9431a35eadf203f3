#include "bios.h"

#include "machine.h"

namespace sim {

namespace {
// Where the simulated BIOS keeps its interrupt handlers.
constexpr uint16_t kBiosSeg = 0xF000;
constexpr uint16_t kTimerHandler = 0xFEA5;    // INT 08h
constexpr uint16_t kKeyboardHandler = 0xE987; // INT 09h
constexpr uint16_t kDefaultHandlers = 0xE800; // IRQ n: kDefaultHandlers + 8 * n
constexpr uint16_t kIrq9Redirect = 0xE9DD;    // INT 71h, IRQ 9 passed on to INT 0Ah
constexpr uint16_t kDummyIret = 0xFF53;       // every other vector
constexpr uint32_t kTickWord = 0x46C;
} // namespace

void Bios::power_on() {
    // Both controllers initialized as the AT BIOS leaves them: IRQ 0-7 on
    // vectors 08h-0Fh, IRQ 8-15 on 70h-77h, the slave on the master's input
    // 2; timer, keyboard, cascade and floppy enabled on the master, IRQ 9,
    // 13 and 14 on the slave.
    m_.master_pic().bios_init(0x08, 0x04, 0xB8);
    m_.slave_pic().bios_init(0x70, 0x02, 0x9D);

    for (int v = 0; v < 256; v++)
        m_.set_vector(v, far(kBiosSeg, kDummyIret));
    m_.install_code(far(kBiosSeg, kDummyIret), [] {});

    m_.set_vector(0x08, far(kBiosSeg, kTimerHandler));
    m_.install_code(far(kBiosSeg, kTimerHandler), [this] { timer_tick(); });
    // IRQ 1: take the byte from the keyboard controller, end of interrupt.
    m_.set_vector(0x09, far(kBiosSeg, kKeyboardHandler));
    m_.install_code(far(kBiosSeg, kKeyboardHandler), [this] {
        m_.in8(0x60);
        m_.out8(0x20, 0x20);
    });
    // Every other line: end of interrupt to the controllers that own it.
    for (int line = 2; line < 16; line++) {
        farptr_t addr = far(kBiosSeg, uint16_t(kDefaultHandlers + 8 * line));
        m_.set_vector(line < 8 ? 0x08 + line : 0x70 + line - 8, addr);
        m_.install_code(addr, [this, line] {
            if (line >= 8) m_.out8(0xA0, 0x20);
            m_.out8(0x20, 0x20);
        });
    }
    // IRQ 9 as the AT BIOS fields it: end of interrupt at the slave, then
    // IRQ 2's handler, which ends the cascade's interrupt at the master.
    m_.install_code(far(kBiosSeg, kIrq9Redirect), [this] {
        m_.out8(0xA0, 0x20);
        m_.call_interrupt_handler(m_.vector(0x0A));
    });
    set_irq9_redirect(true);
}

void Bios::set_irq9_redirect(bool redirect) {
    m_.set_vector(0x71,
                  far(kBiosSeg, redirect ? kIrq9Redirect : uint16_t(kDefaultHandlers + 8 * 9)));
}

// IRQ 0: advance the tick count at 0040:006C, call the user timer tick
// (INT 1Ch, whose vector programs may take), then end of interrupt.
void Bios::timer_tick() {
    uint32_t t = ticks() + 1;
    if (t >= 0x1800B0) { // midnight
        t = 0;
        m_.mem_write8(0x470, 1);
    }
    for (int i = 0; i < 4; i++)
        m_.mem_write8(kTickWord + i, uint8_t(t >> (8 * i)));
    m_.call_interrupt_handler(m_.vector(0x1C));
    m_.out8(0x20, 0x20);
}

uint16_t Bios::set_video_mode(bool colour) {
    // Equipment word: initial video mode 80x25 colour or monochrome.
    uint16_t equipment = colour ? 0x0020 : 0x0030;
    m_.mem_write16(0x410, equipment);
    m_.mem_write8(0x449, colour ? 3 : 7); // video mode
    m_.mem_write16(0x44A, 80);            // columns
    m_.mem_write16(0x463, colour ? 0x3D4 : 0x3B4);
    return colour ? 0xB800 : 0xB000;
}

uint32_t Bios::ticks() {
    uint32_t t = 0;
    for (int i = 3; i >= 0; i--)
        t = t << 8 | m_.mem_read8(kTickWord + i);
    return t;
}

} // namespace sim
