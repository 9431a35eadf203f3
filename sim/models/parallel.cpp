#include "parallel.h"

#include "sim/model_registry.h"

#include <cstdio>

namespace sim {

namespace {
constexpr uint16_t kData = 0, kStatus = 1, kControl = 2;
// No printer attached: the status inputs float high, BUSY (bit 7) is
// inverted on the card, bits 0-2 are not connected.
constexpr uint8_t kStatusNoPrinter = 0x7F;
// Control bits that are latched and read back; the direction bit only on
// a bidirectional port.
constexpr uint8_t kControlLatched = 0x1F, kDirectionIn = 0x20;
// The data lines with nothing on the cable to drive them.
constexpr uint8_t kLinesUndriven = 0xFF;
} // namespace

std::string Parallel::describe() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "parallel at 0x%X", port_);
    return buf;
}

// The port at 0x3BC (the monochrome adapter's) decodes four addresses, the
// others eight.
std::vector<IoRange> Parallel::io_ranges() const {
    return {{port_, uint16_t(port_ == 0x3BC ? 4 : 8)}};
}

bool Parallel::input_mode() const {
    return bidirectional_ && (control_ & kDirectionIn);
}

uint8_t Parallel::in8(uint16_t port) {
    switch (port - port_) {
    case kData: {
        uint8_t lines = input_mode() ? kLinesUndriven : data_;
        return uint8_t((lines | stuck_high_) & ~stuck_low_);
    }
    case kStatus:
        return kStatusNoPrinter;
    case kControl: {
        uint8_t latched = bidirectional_ ? kControlLatched | kDirectionIn : kControlLatched;
        return uint8_t((control_ & latched) | ~latched);
    }
    default:
        return 0xFF;
    }
}

void Parallel::out8(uint16_t port, uint8_t v) {
    if (port - port_ == kData)
        data_ = v;
    else if (port - port_ == kControl)
        control_ = v;
}

static const ModelRegistration parallel_model("parallel", [](const DeviceConfig &c) {
    return std::make_unique<Parallel>(uint16_t(c.integer("port")), uint8_t(c.integer("stuck_high")),
                                      uint8_t(c.integer("stuck_low")), c.boolean("bidirectional"));
});

} // namespace sim
