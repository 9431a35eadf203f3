#include "ne2000.h"

#include "sim/machine.h"

#include <cstdio>

namespace sim {

namespace {
constexpr uint16_t kDataPort = 0x10;  // 0x10..0x17
constexpr uint16_t kResetPort = 0x18; // 0x18..0x1F
constexpr uint8_t kSignature = 0x57;
} // namespace

Ne2000::Ne2000(Model model, uint16_t port, int irq, const Mac &mac, bool signature,
               const Dp8390::Chip &chip)
    : model_(model), port_(port), irq_(irq), ram_(model == Model::Ne2000 ? 0x4000 : 0x2000),
      nic_({[this](uint16_t a) { return read_local(a); },
            [this](uint16_t a, uint8_t v) { write_local(a, v); },
            [this](bool level) { set_irq(irq_, level); }, clock_hook()},
           chip) {
    // The bytes after the station address: on the NE1000 no two of a pair
    // agree, so its PROM never reads like a 16-bit board's.
    for (int i = 0; i < 32; i++)
        prom_[i] = i < 6 ? mac[i] : wide() ? 0x00 : uint8_t(0x20 + i);
    if (signature) prom_[14] = prom_[15] = kSignature;
}

std::string Ne2000::describe() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s at 0x%X", wide() ? "ne2000" : "ne1000", port_);
    return buf;
}

void Ne2000::reset() {
    if (reset_event_) machine().clock().cancel(reset_event_);
    reset_event_ = 0;
    nic_.reset();
}

void Ne2000::pulse_reset() {
    auto &clock = machine().clock();
    if (reset_event_) clock.cancel(reset_event_);
    nic_.set_reset(true);
    reset_event_ = clock.after(kResetPulse, [this] {
        reset_event_ = 0;
        nic_.set_reset(false);
    });
}

uint8_t Ne2000::read_local(uint16_t addr) const {
    if (wide()) {
        addr &= 0x7FFF;
        if (addr < 0x4000) return prom_[(addr >> 1) & 0x0F];
        return ram_[addr - 0x4000];
    }
    addr &= 0x3FFF;
    if (addr < 0x2000) return prom_[addr & 0x1F];
    return ram_[addr - 0x2000];
}

void Ne2000::write_local(uint16_t addr, uint8_t value) {
    addr &= wide() ? 0x7FFF : 0x3FFF;
    uint16_t ram_start = wide() ? 0x4000 : 0x2000;
    if (addr >= ram_start) ram_[addr - ram_start] = value;
}

// The NE2000 answers word cycles on its data port while the controller
// moves words; otherwise a word access is two byte cycles.
bool Ne2000::decodes16(uint16_t port) const {
    uint16_t off = uint16_t(port - port_);
    return wide() && off >= kDataPort && off < kResetPort && nic_.word_transfers();
}

uint8_t Ne2000::in8(uint16_t port) {
    uint16_t off = uint16_t(port - port_);
    if (off < kDataPort) return nic_.read(off);
    if (off < kResetPort) {
        // A byte cycle while the controller moves words takes the low half.
        if (wide() && nic_.word_transfers()) return uint8_t(nic_.dma_read16());
        return nic_.dma_read8();
    }
    pulse_reset();
    return 0xFF; // nothing drives the data lines
}

void Ne2000::out8(uint16_t port, uint8_t value) {
    uint16_t off = uint16_t(port - port_);
    if (off < kDataPort)
        nic_.write(off, value);
    else if (off < kResetPort)
        if (wide() && nic_.word_transfers())
            nic_.dma_write16(value);
        else
            nic_.dma_write8(value);
    else
        pulse_reset();
}

uint16_t Ne2000::in16(uint16_t) {
    return nic_.dma_read16();
}

void Ne2000::out16(uint16_t, uint16_t value) {
    nic_.dma_write16(value);
}

// The machine-file reader has checked the port and the line against the
// board's jumpers (or an emulator's NE2000).
static std::unique_ptr<Device> make_ne(Ne2000::Model model, const DeviceConfig &c) {
    return std::make_unique<Ne2000>(model, uint16_t(c.integer("port")), int(c.integer("irq")),
                                    c.mac("mac"), c.boolean("signature"),
                                    Dp8390::configured_chip(c));
}

static const ModelRegistration ne1000_model("ne1000", [](const DeviceConfig &c) {
    return make_ne(Ne2000::Model::Ne1000, c);
});
static const ModelRegistration ne2000_model("ne2000", [](const DeviceConfig &c) {
    return make_ne(Ne2000::Model::Ne2000, c);
});

} // namespace sim
