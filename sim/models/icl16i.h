// The ICL EtherTeam 16i: an ISA Ethernet board that decodes 32 ports at its
// base. base+0x00..0x0F are the network controller's registers, of which
// base+0x06 and base+0x07 hold its configuration and identification bits;
// base+0x13 reports the jumpered base port (bits 0-2, an index into
// 0x260, 0x280, 0x2A0, 0x240, 0x340, 0x320, 0x380, 0x300) and IRQ (bits 6-7,
// an index into 9, 10, 5, 15). A 93C46 serial EEPROM holds the station
// address in words 2..4 (high byte first) and the media interface in word
// 20; the board drives its select and clock lines from bits 5 and 6 of
// base+0x10 and its data input from bit 7 of base+0x11, and shows its data
// output in bit 7 of base+0x11.
//
// Address decoding: A0-A9, as the ISA boards of its time; the eight bases
// its configuration register selects all lie in the ten-bit I/O space. At
// a base above 0x3FF the model stands for the EtherTeam 32 in an EISA slot,
// whose slot-specific addresses (0xz000-0xzFFF in slot z) only a decoder of
// all sixteen lines tells apart, as every EISA board has.
#pragma once

#include "sim/device.h"
#include "sim/eeprom93c46.h"
#include "sim/model_registry.h"

#include <array>

namespace sim {

class Icl16i : public Device {
  public:
    // The media interfaces as machine files name them, by the index kept
    // in EEPROM word 20.
    static constexpr const char *kMediaNames[] = {"BNC", "DIX", "TP", "AUTO", "FROM_EPROM"};
    // `media` is the interface index kept in EEPROM word 20. `reg6` and `reg7` are what the
    // controller shows at base+0x06 and base+0x07.
    Icl16i(uint16_t port, int irq, const Mac &mac, int media, uint8_t reg6 = 0xB6,
           uint8_t reg7 = 0xE0);
    std::string describe() const override;
    std::vector<IoRange> io_ranges() const override { return {{port_, 32}}; }
    int decoded_lines() const override { return port_ > 0x3FF ? 16 : 10; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void reset() override;

    Eeprom93c46 &eeprom() { return eeprom_; }

    // Index of a base port or IRQ in the board's configuration register
    // encoding, or -1 when the board cannot be set to it.
    static int port_index(int port);
    static int irq_index(int irq);

  private:
    uint16_t port_;
    uint8_t config_;
    uint8_t reg6_, reg7_;
    std::array<uint8_t, 16> regs_{};
    uint8_t eeprom_control_ = 0;
    bool eeprom_di_ = false;
    Eeprom93c46 eeprom_;
};

} // namespace sim
