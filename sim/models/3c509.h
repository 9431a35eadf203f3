// The 3c509 EtherLink III ISA card. After power-on it decodes no I/O range
// of its own: it listens to writes on the ID ports 0x100, 0x110, ... 0x1F0
// and waits for the ID sequence (two zero bytes, then the 255 bytes of an
// 8-bit shift register with feedback 0xCF starting at 0xFF). A byte out of
// turn ends the sequence. After the sequence the card is in its ID state and
// takes commands on the ID ports:
//   0x80 + n  read EEPROM word n; the word is fetched after a while, then
//             every read of an ID port shifts out one bit in bit 0, most
//             significant first
//   0xC0      global reset: back to the power-on state
//   0xD0 + t  set the card's tag to t (0..7)
//   0xD8 + t  test tag: a card whose tag is not t goes back to waiting
//   0xE0 + k  activate at I/O base 0x200 + 0x10 k; the card leaves its ID
//             state but keeps listening for the ID sequence
// Reads of an ID port are contention reads: every card in its ID state
// drives its own bit on data line 0, the line reads 0 when any card drives
// 0, and a card that drives 1 while the line reads 0 has lost and goes back
// to waiting. So reading the three station-address words leaves in its ID
// state only the card with the lowest station address.
//
// Once activated the card decodes 16 ports at its base as 16-bit registers
// in windows; base+0x0E is the command register (command 1, 0x0800 + w,
// selects window w) and the status register, whose bits 13-15 show the
// window. Window 0 holds the manufacturer code 0x6D50 at base+0x00, the
// product code at base+0x02 and the address and resource configuration
// words at base+0x06 and base+0x08.
//
// Address decoding: A0-A9. 3Com's technical reference for the card gives
// its ID ports (0x100-0x1F0) and I/O bases (0x200-0x3F0) in the ten-bit I/O
// space of the ISA boards of its time, so the card also answers at every
// port above 0x3FF that agrees with one of them in its low ten bits.
#pragma once

#include "sim/device.h"
#include "sim/machine.h"
#include "sim/model_registry.h"

#include <array>

namespace sim {

class El3c509 : public Device {
  public:
    // Media interface codes, as kept in bits 14-15 of EEPROM word 8.
    enum Media { k10baseT = 0, kAui = 1, kBnc = 3 };
    // The connectors as machine files name them, and their codes.
    static constexpr const char *kMediaNames[] = {"10baseT", "AUI", "BNC"};
    static constexpr Media kMediaCodes[] = {k10baseT, kAui, kBnc};

    El3c509(uint16_t port, int irq, const Mac &mac, int media);
    std::string describe() const override;
    // The range the card goes to work at once activated.
    std::vector<IoRange> io_ranges() const override { return {{port_, 16}}; }
    // The ID ports, and once activated the card's registers.
    std::vector<IoRange> decode_ranges() const override;
    bool decodes(uint16_t port, Dir dir) const override;
    bool decoding_changes() const override { return true; }
    bool decodes16(uint16_t port) const override { return active_range(port); }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    uint16_t in16(uint16_t port) override;
    void out16(uint16_t port, uint16_t value) override;
    void bus_read_done(uint16_t port, uint8_t bus_value) override;
    void reset() override;

    uint16_t eeprom(int n) const { return eeprom_[n & 63]; }
    void set_eeprom(int n, uint16_t value) { eeprom_[n & 63] = value; }
    bool in_id_state() const { return id_state_; }
    bool activated() const { return activated_; }
    uint16_t active_base() const { return base_; }
    int tag() const { return tag_; }

    // The time the card takes to fetch an EEPROM word for the ID port.
    static constexpr Time kEepromFetch = 2 * kMillisecond;

  private:
    static bool id_port(uint16_t port) { return port >= 0x100 && port <= 0x1F0 && !(port & 0xF); }
    bool active_range(uint16_t port) const {
        return activated_ && port >= base_ && port - base_ < 16;
    }
    void sequence_byte(uint8_t value);
    void command(uint8_t value);
    void to_waiting();
    uint16_t window_register(uint16_t offset) const;

    uint16_t port_;
    std::array<uint16_t, 64> eeprom_{};

    bool id_state_ = false;
    int sequence_pos_ = 0; // bytes of the ID sequence seen so far
    int tag_ = 0;
    uint16_t id_shift_ = 0; // EEPROM word being shifted out to the ID port
    bool driven_bit_ = false;
    Clock::EventId fetch_ = 0;

    bool activated_ = false;
    uint16_t base_ = 0;
    int window_ = 0;
    uint16_t config_control_ = 0;
    uint16_t eeprom_data_ = 0;
};

} // namespace sim
