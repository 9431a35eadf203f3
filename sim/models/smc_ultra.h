// SMC Ultra and SMC EtherEZ (83C790 board logic) with a DP8390-compatible
// controller. The 83C790 carries the controller on the same chip. What it
// answers where the DP8390 leaves a read reserved is not documented here
// and no independent machine carries the chip, so it answers as
// National's does unless the machine file names another chip.
//
// The board register block takes base+0x00..0x0F:
//   0x00      control: bit 7 holds the controller in reset, bit 6 enables
//             the shared memory, bits 0-5 hold address bits 13-18 (loaded
//             from the setup at power-on, as a WD8003-style memory select
//             register)
//   0x01      interface configuration: bit 0 reads 1 (a 16-bit board),
//             the other bits are a latch
//   0x02-0x03 reserved, read 0
//   0x04      hardware support register: bit 7 switches 0x08..0x0F to the
//             configuration set, bits 0-6 are a latch
//   0x05      bits 0-4 address bits 19-23 (loaded at power-on), bits 5-7 a
//             latch
//   0x06      a latch
//   0x07      identification: 0x20 (Ultra) or 0x40 (EtherEZ) with the chip
//             revision in the low nibble; read only
// and, switched by bit 7 of 0x04, either the station-address set at
// 0x08..0x0F (address at 8..13, board ID at 14, checksum at 15 so that the
// eight bytes sum to 0xFF; read only) or the configuration set:
//   0x08      programmed-I/O mode (non-zero when the board runs without
//             shared memory)
//   0x0B      memory: bits 0-3 address bits 13-16 within the region, bits 4-5
//             the size (32, 64, 128, 255 pages of 256 bytes), bits 6-7 the
//             region (0xC0000, 0xE0000, 0xFC0000, 0xFE0000)
//   0x0C      bit 7 enables the interrupt line
//   0x0D      IRQ: bits 2-3 and bit 6 form the index into
//             0 (none), 9, 3, 5, 7, 10, 11, 15
//   0x09, 0x0A, 0x0E, 0x0F latches
// The configuration registers are loaded from the setup at power-on and can
// be rewritten; the interrupt line and the shared memory follow them. The
// controller sits at base+0x10..0x1F and its local memory is the shared
// memory.
//
// Address decoding: A0-A9, as the ISA boards of its time; SMC's
// documentation of the card sets its base in 0x200-0x3E0 only.
#pragma once

#include "sim/dp8390.h"
#include "sim/model_registry.h"

#include <vector>

namespace sim {

class SmcUltra : public Device {
  public:
    struct Settings {
        bool etherez = false;
        uint16_t port = 0;
        int irq = 0;      // 0 for none; 2 is the same line as 9
        uint32_t mem = 0; // physical address of the shared memory
        int pages = 0;    // 32, 64, 128 or 255
        Mac mac{};
        bool pio = false;
        const Dp8390::Chip *chip = &Dp8390::kDp8390;
    };

    // The configuration register values for an IRQ or a memory position and
    // size, or -1 when the board cannot be set to it.
    static int irq_config(int irq);
    static int mem_config(uint32_t mem, int pages);

    // Throws std::invalid_argument for settings the board cannot take.
    explicit SmcUltra(const Settings &s);

    std::string describe() const override;
    std::vector<IoRange> io_ranges() const override { return {{s_.port, 32}}; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    MemRanges mem_ranges() const override;
    uint8_t *mem_direct(uint32_t addr) override;
    uint8_t mem_read(uint32_t addr) override;
    void mem_write(uint32_t addr, uint8_t value) override;
    void reset() override;

    Dp8390 &controller() { return nic_; }
    uint8_t reg(unsigned offset) const { return regs_[offset & 0x07]; }
    uint8_t config_reg(unsigned offset) const { return alt_[offset & 0x07]; }

  private:
    int irq_line() const;
    uint32_t mem_base() const;
    uint32_t mem_size() const;
    void update_irq();

    Settings s_;
    Memory ram_; // before the controller, whose hooks refer to it
    Dp8390 nic_;
    uint8_t regs_[8] = {};    // 0x00..0x07
    uint8_t station_[8] = {}; // 0x08..0x0F, station-address set
    uint8_t alt_[8] = {};     // 0x08..0x0F, configuration set
    bool nic_int_ = false;
    int driven_line_ = -1;
};

} // namespace sim
