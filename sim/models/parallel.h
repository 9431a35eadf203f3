// A PC parallel port: the data latch at base+0 holds what was last written
// and reads it back through the data lines (a line that is stuck reads the
// same whatever was written), the status register at base+1, and the
// control register at base+2, which this port takes but does not read back.
//
// Address decoding: A0-A9, as IBM's parallel printer adapter, whose ports
// IBM's technical reference places in the PC's ten-bit I/O space.
#pragma once

#include "sim/device.h"

namespace sim {

class Parallel : public Device {
  public:
    Parallel(uint16_t port, uint8_t stuck_high, uint8_t stuck_low)
        : port_(port), stuck_high_(stuck_high), stuck_low_(stuck_low) {}
    std::string describe() const override;
    std::vector<IoRange> io_ranges() const override;
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void reset() override { data_ = 0, control_ = 0x0C; }

    uint8_t data_latch() const { return data_; }
    uint8_t control() const { return control_; }

  private:
    uint16_t port_;
    uint8_t stuck_high_, stuck_low_;
    uint8_t data_ = 0, control_ = 0x0C;
};

} // namespace sim
