/*
 * Sorts each port cycle by address between the 6845, the printer port and the card's own mode and
 * status registers. Nothing ticks here: status is worked out at the moment of the read, from the
 * machine's clock, the 6845 and the dot rate. Cards derived from this one alter it through the
 * virtual status(), char_dots() and out_extra().
 */
#include "mda.h"

#include "sim/machine.h"
#include "sim/model_registry.h"

namespace sim {

namespace {
constexpr uint16_t kCrtcFirst = 0x3B0, kCrtcLast = 0x3B7;
constexpr uint16_t kMode = 0x3B8, kStatus = 0x3BA;
constexpr uint16_t kPrinterFirst = 0x3BC, kPrinterLast = 0x3BE;
// Mode 7 as the BIOS sets it: high resolution clock, video on, blinking.
constexpr uint8_t kBiosMode = 0x29;
constexpr uint8_t kHorizontalDrive = 0x01;
constexpr uint8_t kUndriven = 0xF0;
} // namespace

void Mda::reset() {
    mem_.fill_pairs(' ', 0x07);
    crtc_.load(kMonochromeText80x25);
    mode_ = kBiosMode;
    lpt_.reset();
}

Crtc6845::Beam Mda::beam() {
    return crtc_.beam(machine().now(), char_dots(), dot_hz_);
}

uint8_t Mda::status() {
    return uint8_t(kUndriven | (beam().hsync ? kHorizontalDrive : 0));
}

uint8_t Mda::in8(uint16_t port) {
    if (port >= kCrtcFirst && port <= kCrtcLast) return port & 1 ? crtc_.read() : 0xFF;
    // Without the printer port, reads give 0xFF and out8() drops the writes.
    if (port >= kPrinterFirst && port <= kPrinterLast) return printer_ ? lpt_.in8(port) : 0xFF;
    if (port == kStatus) return status();
    return 0xFF;
}

void Mda::out8(uint16_t port, uint8_t v) {
    if (port >= kCrtcFirst && port <= kCrtcLast) {
        if (port & 1)
            crtc_.write(v);
        else
            crtc_.select(v);
    } else if (port >= kPrinterFirst && port <= kPrinterLast) {
        if (printer_) lpt_.out8(port, v);
    } else if (port == kMode) {
        mode_ = v;
    } else {
        // Writes to the status port 0x3BA land here too.
        out_extra(port, v);
    }
}

static const ModelRegistration mda_model("mda", [](const DeviceConfig &c) {
    return std::make_unique<Mda>(c.boolean("printer"));
});

} // namespace sim
