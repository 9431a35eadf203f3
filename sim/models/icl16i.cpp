#include "icl16i.h"

#include <cstdio>

namespace sim {

namespace {
constexpr uint16_t kPorts[8] = {0x260, 0x280, 0x2A0, 0x240, 0x340, 0x320, 0x380, 0x300};
constexpr int kIrqs[4] = {9, 10, 5, 15};

constexpr uint16_t kTxStatus = 0x00, kRxStatus = 0x01, kConfig0 = 0x06, kConfig1 = 0x07;
constexpr uint16_t kEepromControl = 0x10, kEepromData = 0x11, kJumpers = 0x13;
constexpr uint8_t kSelect = 0x20, kClock = 0x40, kData = 0x80;
constexpr int kAddressWord = 2, kMediaWord = 20;
} // namespace

int Icl16i::port_index(int port) {
    for (int i = 0; i < 8; i++)
        if (kPorts[i] == port) return i;
    return -1;
}

int Icl16i::irq_index(int irq) {
    for (int i = 0; i < 4; i++)
        if (kIrqs[i] == irq) return i;
    return -1;
}

Icl16i::Icl16i(uint16_t port, int irq, const Mac &mac, int media, uint8_t reg6, uint8_t reg7)
    : port_(port), reg6_(reg6), reg7_(reg7) {
    int pi = port_index(port), ii = irq_index(irq);
    config_ = uint8_t((ii < 0 ? 0 : ii) << 6 | (pi < 0 ? 0 : pi));
    for (int i = 0; i < 3; i++)
        eeprom_.set_word(kAddressWord + i, uint16_t(mac[2 * i] << 8 | mac[2 * i + 1]));
    eeprom_.set_word(kMediaWord, uint16_t(media));
}

std::string Icl16i::describe() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "icl16i at 0x%X", port_);
    return buf;
}

void Icl16i::reset() {
    regs_.fill(0);
    eeprom_control_ = 0;
    eeprom_di_ = false;
    eeprom_.power_on();
}

uint8_t Icl16i::in8(uint16_t port) {
    uint16_t off = uint16_t(port - port_);
    switch (off) {
    case kTxStatus:
    case kRxStatus:
        return 0x00; // nothing sent or received
    case kConfig0:
        return reg6_;
    case kConfig1:
        return reg7_;
    case kEepromControl:
        return eeprom_control_;
    case kEepromData:
        return eeprom_.data_out() ? kData : 0x00;
    case kJumpers:
        return config_;
    default:
        return off < 16 ? regs_[off] : 0x00;
    }
}

void Icl16i::out8(uint16_t port, uint8_t value) {
    uint16_t off = uint16_t(port - port_);
    switch (off) {
    case kTxStatus:
    case kRxStatus:
    case kConfig0:
    case kConfig1:
        break;
    case kEepromControl:
        eeprom_control_ = value;
        eeprom_.set_pins(value & kSelect, value & kClock, eeprom_di_);
        break;
    case kEepromData:
        eeprom_di_ = value & kData;
        eeprom_.set_pins(eeprom_control_ & kSelect, eeprom_control_ & kClock, eeprom_di_);
        break;
    default:
        if (off < 16) regs_[off] = value;
    }
}

// The machine-file reader has checked the port and the line against the
// bases and lines of the configuration register.
static const ModelRegistration icl16i_model("icl16i", [](const DeviceConfig &c) {
    return std::make_unique<Icl16i>(uint16_t(c.integer("port")), int(c.integer("irq")),
                                    c.mac("mac"), c.choice("media", Icl16i::kMediaNames));
});

} // namespace sim
