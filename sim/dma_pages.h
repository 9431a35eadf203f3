// The AT's DMA page registers at 0x80..0x8F: sixteen plain byte latches.
// Port 0x80 belongs to no channel; POST code writes its progress there, and
// programs read or write it as a harmless pause of one bus cycle.
#pragma once

#include "device.h"

namespace sim {

class DmaPages : public Device {
  public:
    std::string describe() const override { return "DMA page registers at 0x80"; }
    std::vector<IoRange> io_ranges() const override { return {{0x80, 16}}; }
    // The system board's decoder selects the latches at these ports only.
    int decoded_lines() const override { return 16; }
    uint8_t in8(uint16_t port) override { return page_[port & 15]; }
    void out8(uint16_t port, uint8_t value) override { page_[port & 15] = value; }
    void reset() override {
        for (auto &p : page_)
            p = 0;
    }

  private:
    uint8_t page_[16] = {};
};

} // namespace sim
