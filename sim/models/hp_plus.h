// HP PC LAN Adapter Plus (HP+) with a DP8390 controller: National's, as
// on HP's board, unless the machine file names another chip.
//
// The board registers take base+0x00..0x0F and are 16 bits wide: they
// answer word cycles at even ports as well as byte cycles.
//   0x00  identification, reads 0x4850 ("PH")
//   0x02  paging register: bits 4-15 read 0x530, bits 0-2 the page shown at
//         0x08..0x0F (written)
//   0x04  option register, a latch; bit 6 set selects shared-memory mode
//   0x06  reserved, reads 0
//   0x08..0x0F, by page:
//     page 1  station address at 0x08..0x0D, checksum at 0x0E (the six
//             address bytes and it sum to 0xFF); read only
//     page 2  0x09: bits 12-19 of the shared memory address, 0x0D bits 0-3:
//             the IRQ line; loaded at power-on, writable, and the board
//             follows them
//     page 6  card ID at 0x0C (16 bits); read only
//   every other page register is a latch.
// The controller sits at base+0x10..0x1F; its local memory is the board's
// 32 KB buffer. The shared-memory window itself is not put on the bus.
//
// Address decoding: A0-A9, as the ISA boards of its time; its base is set
// in 0x200-0x3E0, within the ten-bit I/O space of HP's documentation.
#pragma once

#include "sim/dp8390.h"
#include "sim/model_registry.h"

#include <vector>

namespace sim {

class HpPlus : public Device {
  public:
    struct Settings {
        uint16_t port = 0;
        int irq = 0;      // 3, 4, 5, 7, 9 (or 2), 10, 11, 12 or 15
        uint32_t mem = 0; // physical address of the shared memory, 0 for programmed I/O
        Mac mac{};
        uint16_t card_id = 0x0534;
        bool bad_checksum = false;
        const Dp8390::Chip *chip = &Dp8390::kDp8390;
    };

    static bool irq_ok(int irq);
    static bool mem_ok(int64_t mem);

    // Throws std::invalid_argument for settings the board cannot take.
    explicit HpPlus(const Settings &s);

    std::string describe() const override;
    std::vector<IoRange> io_ranges() const override { return {{s_.port, 32}}; }
    bool decodes16(uint16_t port) const override;
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    uint16_t in16(uint16_t port) override;
    void out16(uint16_t port, uint16_t value) override;
    void reset() override;

    Dp8390 &controller() { return nic_; }
    int page() const { return page_; }

  private:
    uint8_t &latch(unsigned off) { return pages_[page_][off - 8]; }
    void update_irq();

    Settings s_;
    Memory ram_; // before the controller, whose hooks refer to it
    Dp8390 nic_;
    int page_ = 0;
    uint16_t options_ = 0;
    uint8_t pages_[8][8] = {};
    bool nic_int_ = false;
    int driven_line_ = -1;
};

} // namespace sim
