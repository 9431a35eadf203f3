// Novell NE1000 (8-bit) and NE2000 (16-bit) Ethernet boards and their
// clones: a DP8390 at base+0x00..0x0F, the data port at base+0x10..0x17
// through which the controller's remote DMA reaches the board's local
// memory, and the reset port at base+0x18..0x1F (the board decodes address
// line 3 to tell the two apart, so each answers on eight ports).
//
// Local memory: the station address PROM at the bottom, the buffer RAM
// above it (NE1000: 8 KB at 0x2000, NE2000: 16 KB at 0x4000), the higher
// address lines not decoded. The NE2000's PROM sits on the low data lines
// and answers both bytes of every word, so in byte-wide transfers every
// PROM byte comes twice; the NE1000's PROM gives 32 distinct bytes.
//
// Any access to the reset port starts the board's reset one-shot, which
// holds the controller's RESET input for about 1.5 ms (retriggered by each
// access); the controller reports the reset when the pulse ends.
//
// Novell's NE1000 and NE2000 carry National's DP8390 (with its DP8391 and
// DP8392 for the cable), as their boards' parts lists show; the clones of
// the mid-1990s mostly carry Realtek's RTL8019AS, chosen in the machine
// file.
//
// Address decoding: A0-A9. The board compares A5-A9 with its base jumpers
// (Novell's installation guide lists bases from 0x200 to 0x3E0 only), so it
// also answers at every port above 0x3FF that agrees with one of its 32
// ports in the low ten bits.
#pragma once

#include "sim/device.h"
#include "sim/memory.h"
#include "sim/dp8390.h"
#include "sim/model_registry.h"

#include <array>
#include <vector>

namespace sim {

class Ne2000 : public Device {
  public:
    enum class Model { Ne1000, Ne2000 };

    Ne2000(Model model, uint16_t port, int irq, const Mac &mac, bool signature,
           const Dp8390::Chip &chip = Dp8390::kDp8390);
    std::string describe() const override;
    std::vector<IoRange> io_ranges() const override { return {{port_, 0x20}}; }
    bool decodes16(uint16_t port) const override;
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    uint16_t in16(uint16_t port) override;
    void out16(uint16_t port, uint16_t value) override;
    void reset() override;

    const Dp8390 &controller() const { return nic_; }
    static constexpr Time kResetPulse = 1500 * kMicrosecond;

  private:
    bool wide() const { return model_ == Model::Ne2000; }
    uint8_t read_local(uint16_t addr) const;
    void write_local(uint16_t addr, uint8_t value);
    void pulse_reset();

    Model model_;
    uint16_t port_;
    int irq_;
    std::array<uint8_t, 32> prom_{};
    Memory ram_;
    Dp8390 nic_;
    uint64_t reset_event_ = 0;
};

} // namespace sim
