#include "crtc6845.h"

namespace sim {

namespace {
constexpr int kStartHigh = 12, kStartLow = 13, kCursorHigh = 14, kCursorLow = 15,
              kLightPenHigh = 16, kLightPenLow = 17;

// The bits each register has; writes to the others are lost.
constexpr uint8_t width(Crtc6845::Kind kind, int n) {
    bool hitachi = kind == Crtc6845::Kind::Hitachi;
    constexpr uint8_t kMasks[Crtc6845::kRegisters] = {0xFF, 0xFF, 0xFF, 0x0F, 0x7F, 0x1F,
                                                      0x7F, 0x7F, 0x03, 0x1F, 0x7F, 0x1F,
                                                      0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF};
    if (hitachi && n == 3) return 0xFF; // vertical sync width in the high nibble
    if (hitachi && n == 8) return 0xF3; // display and cursor skew
    return kMasks[n];
}

// The Motorola chip's vertical sync is always 16 scan lines long.
constexpr int kVsyncLines = 16;
} // namespace

void Crtc6845::load(const Registers &regs) {
    index_ = 0;
    for (int n = 0; n < kRegisters; n++)
        regs_[n] = regs[n] & width(kind_, n);
}

uint8_t Crtc6845::read() const {
    switch (index_) {
    case kStartHigh:
    case kStartLow:
        return kind_ == Kind::Hitachi ? regs_[index_] : 0x00;
    case kCursorHigh:
    case kCursorLow:
    case kLightPenHigh:
    case kLightPenLow:
        return regs_[index_];
    default:
        return 0x00;
    }
}

void Crtc6845::write(uint8_t value) {
    if (index_ < kLightPenHigh) regs_[index_] = value & width(kind_, index_);
}

Crtc6845::Beam Crtc6845::beam(Time t, int dots, int64_t dot_hz) const {
    // Picoseconds, so that a character of 9 dots at 16 MHz comes out whole.
    Raster &r = last_;
    if (dots != r.dots || dot_hz != r.dot_hz) {
        r = {dots, dot_hz, int64_t(dots) * 1000000000000 / dot_hz, 0, 0};
    }
    const int64_t char_ps = r.char_ps;
    const uint32_t per_line = regs_[0] + 1u;
    const int scan = regs_[9] + 1;
    const int lines = (regs_[4] + 1) * scan + regs_[5];
    const int64_t frame_ps = per_line * char_ps * lines, t_ps = t * 1000;
    if (frame_ps != r.frame_ps || t_ps < r.frame_start || t_ps - r.frame_start >= frame_ps) {
        r.frame_ps = frame_ps;
        r.frame_start = t_ps - t_ps % frame_ps;
    }
    // Characters since the frame began: whole lines of them, then the column.
    const uint32_t chars = uint32_t((t_ps - r.frame_start) / char_ps);
    const int line = int(chars / per_line);
    const int column = int(chars % per_line);

    const int hsync_width = regs_[3] & 0x0F;
    int vsync_width = kVsyncLines;
    if (kind_ == Kind::Hitachi && regs_[3] >> 4) vsync_width = regs_[3] >> 4;
    const int vsync_start = regs_[7] * scan;

    Beam b;
    b.hsync = column >= regs_[2] && column < regs_[2] + hsync_width;
    b.vsync = line >= vsync_start && line < vsync_start + vsync_width;
    return b;
}

} // namespace sim
