#include "fixed.h"

#include "sim/model_registry.h"

#include <cstdio>

namespace sim {

std::string Fixed::describe() const {
    char buf[48];
    if (count_ == 1)
        std::snprintf(buf, sizeof buf, "fixed at 0x%X", port_);
    else
        std::snprintf(buf, sizeof buf, "fixed at 0x%X-0x%X", port_, port_ + count_ - 1);
    return buf;
}

static const ModelRegistration fixed_model("fixed", [](const DeviceConfig &c) {
    int64_t port = c.integer("port"), count = c.integer("count");
    if (port + count > 0x10000) c.fail("count", "the ports would run past 0xFFFF");
    return std::make_unique<Fixed>(uint16_t(port), uint16_t(count), uint8_t(c.integer("value")));
});

} // namespace sim
