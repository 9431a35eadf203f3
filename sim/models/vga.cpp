#include "vga.h"

#include "sim/machine.h"
#include "sim/model_registry.h"

namespace sim {

namespace {
constexpr uint16_t kCrtcIndex = 0x3D4, kCrtcData = 0x3D5, kStatus = 0x3DA;
// 70 Hz frames of 449 lines at 31.5 kHz, the last 2 lines of each frame
// in vertical retrace.
constexpr Time kLine = 31778;
constexpr Time kFrame = 449 * kLine;
constexpr Time kVerticalRetrace = 2 * kLine;
constexpr Time kHorizontalRetrace = 3800;
} // namespace

void Vga::reset() {
    mem_.fill(0);
    for (size_t i = 0; i < mem_.size(); i += 2)
        mem_[i] = ' ', mem_[i + 1] = 0x07;
    crtc_.fill(0);
    index_ = 0;
}

uint8_t Vga::in8(uint16_t port) {
    switch (port) {
    case kCrtcIndex:
        return index_;
    case kCrtcData:
        return index_ < crtc_.size() ? crtc_[index_] : 0xFF;
    case kStatus: {
        Time t = machine().now();
        bool vertical = t % kFrame >= kFrame - kVerticalRetrace;
        bool horizontal = t % kLine >= kLine - kHorizontalRetrace;
        return uint8_t((vertical ? 0x08 : 0) | (vertical || horizontal ? 0x01 : 0));
    }
    default:
        return 0xFF;
    }
}

void Vga::out8(uint16_t port, uint8_t v) {
    if (port == kCrtcIndex)
        index_ = v & 0x1F;
    else if (port == kCrtcData && index_ < crtc_.size())
        crtc_[index_] = v;
}

static const ModelRegistration vga_model("vga", [](const DeviceConfig &) {
    return std::make_unique<Vga>();
});

} // namespace sim
