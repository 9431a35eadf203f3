#include "hercules.h"

#include "sim/model_registry.h"

namespace sim {

namespace {
constexpr uint16_t kConfig = 0x3BF;
constexpr uint8_t kHorizontalSync = 0x01, kNotVerticalSync = 0x80;
} // namespace

std::string Hercules::describe() const {
    switch (model_) {
    case Model::Plus:
        return "hercules plus";
    case Model::InColor:
        return "hercules incolor";
    default:
        return "hercules";
    }
}

MemRanges Hercules::mem_ranges() const {
    return {{0xB0000, uint32_t(config_ & kUpperPage ? 0x10000 : 0x8000)}};
}

void Hercules::reset() {
    Mda::reset();
    config_ = 0;
    memory_map_changed();
}

uint8_t Hercules::status() {
    static constexpr uint8_t kId[] = {0x00, 0x10, 0x50};
    Crtc6845::Beam b = beam();
    return uint8_t(kId[int(model_)] | (b.vsync ? 0 : kNotVerticalSync) |
                   (b.hsync ? kHorizontalSync : 0));
}

void Hercules::out_extra(uint16_t port, uint8_t v) {
    if (port == kConfig) {
        config_ = v & (kAllowGraphics | kUpperPage);
        memory_map_changed();
    }
}

static const ModelRegistration hercules_model("hercules", [](const DeviceConfig &c) {
    return std::make_unique<Hercules>(Hercules::Model(c.choice("model", Hercules::kModelNames)),
                                      c.boolean("printer"));
});

} // namespace sim
