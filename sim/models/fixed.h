// Ports that something other than a card decodes with a constant answer: a
// motherboard's or a chipset's registers that the simulated PC does not
// otherwise model, or what an emulator answers at ports where no device of
// its own sits. Every read of the ports gives the same byte; writes are
// taken and have no effect.
//
// Address decoding: all sixteen lines, at these ports only, as the system
// board decodes its own chips and an emulator every port; the machine's
// address_bits, which is about the boards in the slots, does not apply.
#pragma once

#include "sim/device.h"

namespace sim {

class Fixed : public Device {
  public:
    Fixed(uint16_t port, uint16_t count, uint8_t value)
        : port_(port), count_(count), value_(value) {}
    std::string describe() const override;
    std::vector<IoRange> io_ranges() const override { return {{port_, count_}}; }
    int decoded_lines() const override { return 16; }
    uint8_t in8(uint16_t) override { return value_; }

  private:
    uint16_t port_, count_;
    uint8_t value_;
};

} // namespace sim
