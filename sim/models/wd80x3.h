// Western Digital WD8003 (8-bit) and WD8013 (16-bit) Ethernet boards and
// the PDI8023 family of the same layout: a board register block at
// base+0x00..0x0F, a DP8390 at base+0x10..0x1F, and the packet buffer as
// shared memory in the processor's address space.
//
// Bytes 8..15 of the block are the station address ROM: the address in
// 8..13, the board type in 14 and a checksum in 15 that makes the eight
// bytes sum to 0xFF.
//
// WD8003 and WD8013 registers below the ROM:
//   0  memory select: bits 0-5 shared memory address bits 13-18, bit 6
//      memory enable, bit 7 holds the controller in reset
//   1  WD8013: bit 0 is the bus width, hard-wired to the board's 16-bit
//      connector: it reads 1 in a 16-bit slot and 0 in an 8-bit one,
//      whatever is written; bit 2 is bit 2 of the IRQ index. WD8003: a
//      plain latch
//   4  bits 5-6: bits 0-1 of the IRQ index into 9, 3, 5, 7, 10, 11, 15, 4
//   5  WD8013 only: bits 0-4 shared memory address bits 19-23; the 8-bit
//      WD8003 has no such register (it decodes its memory above 512 KB)
// The IRQ bits come from the board's configuration and read back as set;
// the other bits hold what was last written, the memory address bits from
// the configuration at power-on.
//
// The old WD8003 decodes only address lines 0-2 for its ROM, so registers
// 0..7 mirror 8..15; it has no configuration registers, its IRQ is
// jumpered and its 8 KB of memory sit at 0xD0000.
//
// The PDI8023 reads 'P' 'D' in registers 0 and 1 and its model code in 2;
// register 5 is its configuration: bits 2-4 memory position (0xC0000 in
// steps of 16 KB), bits 5-7 the IRQ (0..6 for IRQ 1..7, 7 for IRQ 10).
//
// Registers that a board does not have leave the bus floating (0xFF).
//
// The WD8003 and WD8013 carry National's DP8390 (the later ones Western
// Digital's 83C690, which answers the same reads), as does the PDI8023.
//
// Address decoding: A0-A9 on all three boards, whose bases the jumpers or
// the configuration EEPROM set in 0x200-0x3E0, the ten-bit I/O space of
// the ISA boards of their time.
#pragma once

#include "sim/device.h"
#include "sim/memory.h"
#include "sim/dp8390.h"
#include "sim/model_registry.h"

#include <array>
#include <optional>
#include <vector>

namespace sim {

class Wd80x3 : public Device {
  public:
    enum class Model { Wd8003, Wd8013, Pdi8023 };
    struct Config {
        Model model;
        uint16_t port;
        int irq;
        uint32_t mem;
        Mac mac;
        bool old = false;          // WD8003 only
        uint8_t model_code = 0x0A; // PDI8023 only
        int slot = 16;             // WD8013 only: the width of the slot it sits in
        const Dp8390::Chip *chip = &Dp8390::kDp8390;
    };
    // What a board's registers or jumpers cannot express.
    struct Refusal {
        const char *key;
        std::string what;
    };
    static std::optional<Refusal> check(const Config &c);

    explicit Wd80x3(const Config &c);
    std::string describe() const override;
    std::vector<IoRange> io_ranges() const override { return {{c_.port, 0x20}}; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    MemRanges mem_ranges() const override;
    uint8_t *mem_direct(uint32_t addr) override { return &ram_[addr - mem_base()]; }
    uint8_t mem_read(uint32_t addr) override;
    void mem_write(uint32_t addr, uint8_t value) override;
    void reset() override;

    const Dp8390 &controller() const { return nic_; }

  private:
    uint8_t read_register(unsigned reg) const;
    void write_register(unsigned reg, uint8_t value);
    uint32_t mem_base() const;

    Config c_;
    std::array<uint8_t, 8> rom_{};
    uint8_t irq_index_ = 0;
    Memory ram_;
    Dp8390 nic_;
    uint8_t msr_ = 0, icr_ = 0, irr_ = 0, laar_ = 0;
};

} // namespace sim
