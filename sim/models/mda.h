// IBM's Monochrome Display Adapter and the base of the cards that copy it.
//
// 4 KB of text memory at 0xB0000, seen eight times over through 0xB7FFF;
// a Motorola 6845 at 0x3B0-0x3B7 (the address register on the even ports,
// the data register on the odd ones, 0x3B4/0x3B5 being the customary pair);
// the write-only mode control register 0x3B8; the status port 0x3BA, whose
// bit 0 is the horizontal drive and bit 3 the video dot stream (blank here),
// bits 7-4 not driven and reading 1, so that bit 7 never changes; and the
// card's printer port at 0x3BC-0x3BE, which a board may come without (the
// printer port's ports then read 0xFF like the others). The ports that hold
// nothing readable (the address register, the mode register, the unused
// ones) read 0xFF.
//
// The registers come up as the BIOS leaves them after setting the 80x25
// monochrome mode; the raster follows whatever the 6845 is programmed with.
//
// Address decoding: A0-A9. IBM's technical reference for the PC gives the
// I/O space of its bus as the ten-bit range 0x000-0x3FF, and its adapters
// decode only those lines: the card also answers at every port above 0x3FF
// that agrees with one of its own in the low ten bits.
#pragma once

#include "sim/crtc6845.h"
#include "sim/device.h"
#include "sim/memory.h"
#include "sim/models/parallel.h"

#include <vector>

namespace sim {

class Mda : public Device {
  public:
    explicit Mda(bool printer = true) : Mda(Crtc6845::Kind::Motorola, 0x1000, 16257000, printer) {}
    std::string describe() const override { return "mda"; }
    std::vector<IoRange> io_ranges() const override { return {{0x3B0, 16}}; }
    MemRanges mem_ranges() const override { return {{0xB0000, 0x8000}}; }
    uint8_t mem_read(uint32_t addr) override { return mem_[(addr - 0xB0000) % mem_.size()]; }
    void mem_write(uint32_t addr, uint8_t v) override { mem_[(addr - 0xB0000) % mem_.size()] = v; }
    uint8_t *mem_direct(uint32_t addr) override { return &mem_[(addr - 0xB0000) % mem_.size()]; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void reset() override;

    const Crtc6845 &crtc() const { return crtc_; }
    uint8_t mode() const { return mode_; }

  protected:
    Mda(Crtc6845::Kind kind, size_t memory, int64_t dot_hz, bool printer)
        : mem_(memory), crtc_(kind), printer_(printer), dot_hz_(dot_hz) {}
    // The status port as it reads now.
    virtual uint8_t status();
    // Dots per character clock in the current mode.
    virtual int char_dots() const { return 9; }
    // A write to the ports that the plain adapter leaves unused.
    virtual void out_extra(uint16_t /*port*/, uint8_t /*value*/) {}
    Crtc6845::Beam beam();

    Memory mem_;
    uint8_t mode_ = 0;

  private:
    Crtc6845 crtc_;
    bool printer_;
    Parallel lpt_{0x3BC, 0, 0};
    int64_t dot_hz_;
};

} // namespace sim
