// A PC parallel port as the IBM printer adapter has it, with no printer on
// its cable:
//   base+0  data: a latch that drives the data lines; a read gives the
//           lines (a line that is stuck reads the same whatever was
//           written)
//   base+1  status, read only: the printer's BUSY, ACK, PE, SLCT and ERROR
//           inputs in bits 7-3 (BUSY inverted on the card). With no printer
//           the inputs float high and bits 0-2 are not connected: 0x7F.
//   base+2  control: bits 0-4 drive STROBE, AUTOFD, INIT, SLCTIN and the
//           interrupt enable and read back as written; bits 5-7 are not
//           there and read 1.
// A bidirectional port (the PS/2's, and the later chipsets' "PS/2 mode")
// has a direction bit in control bit 5, which reads back too: set, the
// data latch lets go of the lines and a read of base+0 gives what the
// cable drives, which with nothing attached is all lines high.
//
// Address decoding: A0-A9, as IBM's parallel printer adapter, whose ports
// IBM's technical reference places in the PC's ten-bit I/O space.
#pragma once

#include "sim/device.h"

namespace sim {

class Parallel : public Device {
  public:
    Parallel(uint16_t port, uint8_t stuck_high, uint8_t stuck_low, bool bidirectional = false)
        : port_(port), stuck_high_(stuck_high), stuck_low_(stuck_low),
          bidirectional_(bidirectional) {}
    std::string describe() const override;
    std::vector<IoRange> io_ranges() const override;
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void reset() override { data_ = 0, control_ = 0x0C; }

    uint8_t data_latch() const { return data_; }
    uint8_t control() const { return control_; }

  private:
    bool input_mode() const;

    uint16_t port_;
    uint8_t stuck_high_, stuck_low_;
    bool bidirectional_;
    uint8_t data_ = 0, control_ = 0x0C;
};

} // namespace sim
