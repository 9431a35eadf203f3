// The 6845 CRT controller of the PC's display adapters.
//
// Eighteen registers behind a five-bit address register: the card puts the
// address register on its even port and the selected register on the odd
// one. R0-R11 (timing and cursor shape) are write-only; R14/R15 (cursor
// address) are read/write; R16/R17 (light pen address) are read-only. The
// start address R12/R13 is write-only on Motorola's MC6845 and readable on
// Hitachi's HD6845S. A read of a register the chip does not let one read
// (the write-only ones and the unused numbers 18-31) gives 0x00: the chip
// drives the data lines low for it. Each register keeps only the bits it
// has, so R12, R14 and R16 read back at most six bits.
//
// The chip also generates the raster: from its timing registers and the
// card's character clock, `beam` tells whether horizontal or vertical sync
// is on at a moment of virtual time.
#pragma once

#include "device.h"

#include <array>
#include <cstdint>

namespace sim {

class Crtc6845 {
  public:
    enum class Kind { Motorola, Hitachi };
    static constexpr int kRegisters = 18;
    using Registers = std::array<uint8_t, kRegisters>;

    explicit Crtc6845(Kind kind) : kind_(kind) {}

    // Address and registers as the BIOS leaves them after setting a mode.
    void load(const Registers &regs);

    // The card's even port: selects a register (only five bits are kept).
    void select(uint8_t index) { index_ = index & 0x1F; }
    // The card's odd port.
    uint8_t read() const;
    void write(uint8_t value);

    uint8_t reg(int n) const { return regs_[n]; }

    struct Beam {
        bool hsync; // horizontal sync pulse
        bool vsync; // vertical sync pulse
    };
    // The beam at time t, for a character of `dots` dots at a dot clock of
    // `dot_hz`. The raster runs freely from power-on.
    Beam beam(Time t, int dots, int64_t dot_hz) const;

  private:
    Kind kind_;
    uint8_t index_ = 0;
    Registers regs_{};
    // What beam() worked out last, so that a program polling the status
    // (a read every microsecond or so) costs no division by the character
    // clock or by the frame while they stay the same and time stays within
    // the frame: the character for `dots` at `dot_hz`, and where the frame
    // of `frame_ps` that holds the last time began.
    struct Raster {
        int dots = 0;
        int64_t dot_hz = 0, char_ps = 0, frame_ps = 0, frame_start = 0;
    };
    mutable Raster last_;
};

// The 80x25 monochrome text mode (BIOS mode 7): 98 characters a line of
// which 80 shown, 14 scan lines a row, 25 rows shown of 26 and 6 extra
// lines, the vertical sync at line 350: about 50 frames a second with the
// monochrome adapters' 9-dot characters on a dot clock of about 16 MHz.
constexpr Crtc6845::Registers kMonochromeText80x25 = {
    0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C, 0, 0, 0, 0, 0, 0};

} // namespace sim
