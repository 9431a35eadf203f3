// A colour text adapter: 32 KB of text memory at 0xB8000, the 6845-style
// CRT controller at 0x3D4/0x3D5 and the status port 0x3DA, whose bits 0
// and 3 follow the display's horizontal and vertical retrace.
#pragma once

#include "sim/device.h"

#include <array>

namespace sim {

class Vga : public Device {
  public:
    std::string describe() const override { return "vga"; }
    std::vector<IoRange> io_ranges() const override { return {{0x3C0, 32}}; }
    std::vector<MemRange> mem_ranges() const override { return {{0xB8000, 0x8000}}; }
    uint8_t mem_read(uint32_t addr) override { return mem_[addr - 0xB8000]; }
    void mem_write(uint32_t addr, uint8_t v) override { mem_[addr - 0xB8000] = v; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void reset() override;

  private:
    std::array<uint8_t, 0x8000> mem_{};
    std::array<uint8_t, 32> crtc_{};
    uint8_t index_ = 0;
};

} // namespace sim
