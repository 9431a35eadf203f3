#include "hp_plus.h"

#include "sim/machine.h"

#include <cstdio>
#include <stdexcept>

namespace sim {

namespace {
constexpr unsigned kId = 0x00, kPaging = 0x02, kOptions = 0x04;
constexpr uint16_t kIdValue = 0x4850, kPagingHigh = 0x5300;
constexpr uint16_t kMemEnable = 0x0040;
constexpr int kStationPage = 1, kHardwarePage = 2, kIdPage = 6;
constexpr unsigned kMemBase = 0x09, kIrq = 0x0D, kChecksum = 0x0E, kCardId = 0x0C;
constexpr uint32_t kBuffer = 0x8000;
} // namespace

bool HpPlus::irq_ok(int irq) {
    switch (irq) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 15:
        return true;
    default:
        return false;
    }
}

// The hardware page holds bits 12-19 of the shared memory address.
bool HpPlus::mem_ok(int64_t mem) {
    return mem == 0 || (mem >= 0x1000 && mem < 0x100000 && mem % 0x1000 == 0);
}

HpPlus::HpPlus(const Settings &s)
    : s_(s), ram_(kBuffer), nic_(Dp8390::buffer_hooks(
                                     ram_,
                                     [this](bool level) {
                                         nic_int_ = level;
                                         update_irq();
                                     },
                                     clock_hook()),
                                 *s.chip) {
    if (!irq_ok(s.irq)) throw std::invalid_argument("IRQ the board cannot use");
    if (!mem_ok(s.mem)) throw std::invalid_argument("memory address the board cannot express");
}

std::string HpPlus::describe() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "hp-plus at 0x%X", s_.port);
    return buf;
}

void HpPlus::reset() {
    page_ = 0;
    options_ = s_.mem ? kMemEnable : 0;
    for (auto &p : pages_)
        for (uint8_t &r : p)
            r = 0;

    uint8_t *station = pages_[kStationPage];
    uint8_t sum = 0;
    for (int i = 0; i < 6; i++)
        sum = uint8_t(sum + (station[i] = s_.mac[i]));
    station[kChecksum - 8] = uint8_t(0xFF - sum + (s_.bad_checksum ? 1 : 0));

    pages_[kHardwarePage][kMemBase - 8] = uint8_t(s_.mem >> 12);
    pages_[kHardwarePage][kIrq - 8] = uint8_t(s_.irq == 2 ? 9 : s_.irq);

    pages_[kIdPage][kCardId - 8] = uint8_t(s_.card_id);
    pages_[kIdPage][kCardId - 7] = uint8_t(s_.card_id >> 8);

    nic_.reset();
    update_irq();
}

bool HpPlus::decodes16(uint16_t port) const {
    unsigned off = unsigned(port - s_.port);
    return off < 0x10 && off % 2 == 0;
}

uint8_t HpPlus::in8(uint16_t port) {
    unsigned off = unsigned(port - s_.port);
    if (off >= 0x10) return nic_.read(off - 0x10);
    if (off >= 8) return latch(off);
    switch (off) {
    case kId:
        return uint8_t(kIdValue);
    case kId + 1:
        return uint8_t(kIdValue >> 8);
    case kPaging:
        return uint8_t(kPagingHigh | page_);
    case kPaging + 1:
        return uint8_t(kPagingHigh >> 8);
    case kOptions:
        return uint8_t(options_);
    case kOptions + 1:
        return uint8_t(options_ >> 8);
    default:
        return 0;
    }
}

void HpPlus::out8(uint16_t port, uint8_t v) {
    unsigned off = unsigned(port - s_.port);
    if (off >= 0x10) {
        nic_.write(off - 0x10, v);
        return;
    }
    if (off >= 8) {
        bool read_only = page_ == kStationPage
                             ? off <= kChecksum
                             : page_ == kIdPage && (off == kCardId || off == kCardId + 1);
        if (!read_only) latch(off) = v;
        if (page_ == kHardwarePage) update_irq();
        return;
    }
    if (off == kPaging)
        page_ = v & 7;
    else if (off == kOptions)
        options_ = uint16_t((options_ & 0xFF00) | v);
    else if (off == kOptions + 1)
        options_ = uint16_t((options_ & 0x00FF) | v << 8);
}

uint16_t HpPlus::in16(uint16_t port) {
    return uint16_t(in8(port) | in8(uint16_t(port + 1)) << 8);
}

void HpPlus::out16(uint16_t port, uint16_t v) {
    out8(port, uint8_t(v));
    out8(uint16_t(port + 1), uint8_t(v >> 8));
}

void HpPlus::update_irq() {
    int irq = pages_[kHardwarePage][kIrq - 8] & 0x0F;
    int line = nic_int_ && irq_ok(irq) ? irq : -1;
    if (line == driven_line_) return;
    if (driven_line_ >= 0) set_irq(driven_line_, false);
    driven_line_ = line;
    if (line >= 0) set_irq(line, true);
}

static const ModelRegistration hp_plus_model("hp-plus", [](const DeviceConfig &c) {
    HpPlus::Settings s;
    // The machine-file reader has checked every value against the board's
    // settings.
    s.port = uint16_t(c.integer("port"));
    s.irq = int(c.integer("irq"));
    s.mem = uint32_t(c.integer("mem"));
    s.card_id = uint16_t(c.integer("card_id"));
    s.mac = c.mac("mac");
    s.bad_checksum = c.boolean("bad_checksum");
    s.chip = &Dp8390::configured_chip(c);
    return std::make_unique<HpPlus>(s);
});

} // namespace sim
