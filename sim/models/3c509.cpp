/*
 * Models a card that ignores ID-port reads until a program has written the ID sequence, then gives
 * out EEPROM words bit by bit and can be activated at a base address. out8 feeds ID-port writes to
 * sequence_byte while the card waits and to command once it is in its ID state. in8 drives a bit,
 * and bus_read_done then compares it with the bus to decide whether the card stays in contention.
 * After activation in16 and out16 serve the windowed registers. The EEPROM contents survive
 * reset().
 */
#include "3c509.h"

#include <cstdio>

namespace sim {

namespace {
constexpr int kSequenceLength = 2 + 255;

// The two zero bytes and the 255 bytes of the shift register.
struct IdSequence {
    uint8_t bytes[kSequenceLength];
    IdSequence() {
        bytes[0] = bytes[1] = 0;
        // The register shifts left, and a bit falling out of the top feeds back 0xCF: 0xFF becomes
        // 0x1FE, then 0x31, and 0x62 and 0xC4 follow.
        unsigned lfsr = 0xFF;
        for (int i = 0; i < 255; i++) {
            bytes[2 + i] = uint8_t(lfsr);
            lfsr <<= 1;
            if (lfsr & 0x100) lfsr = (lfsr ^ 0xCF) & 0xFF;
        }
    }
};
const IdSequence kSequence;

// EEPROM words.
constexpr int kAddressWord = 0, kProductWord = 3, kManufacturerWord = 7, kAddressConfigWord = 8,
              kResourceConfigWord = 9, kOemAddressWord = 10;
constexpr uint16_t kManufacturer = 0x6D50, kProduct = 0x9050;

// Registers of an activated card, as offsets from its base.
constexpr uint16_t kManufacturerReg = 0x00, kProductReg = 0x02, kConfigControlReg = 0x04,
                   kAddressConfigReg = 0x06, kResourceConfigReg = 0x08, kEepromCommandReg = 0x0A,
                   kEepromDataReg = 0x0C, kCommandReg = 0x0E;
constexpr int kSelectWindow = 1;
} // namespace

El3c509::El3c509(uint16_t port, int irq, const Mac &mac, int media) : port_(port) {
    for (int i = 0; i < 3; i++) {
        // The first byte of each pair is the high one: 00:00:E8:1A:2B:3C is stored as 0x0000,
        // 0xE81A, 0x2B3C.
        uint16_t w = uint16_t(mac[2 * i] << 8 | mac[2 * i + 1]);
        eeprom_[kAddressWord + i] = w;
        eeprom_[kOemAddressWord + i] = w;
    }
    eeprom_[kProductWord] = kProduct;
    eeprom_[kManufacturerWord] = kManufacturer;
    // The low five bits are the same k that command 0xE0 + k takes. BNC (3) at port 0x300 gives
    // 0xC000 | 0x10 = 0xC010.
    eeprom_[kAddressConfigWord] = uint16_t(media << 14 | ((port - 0x200) >> 4 & 0x1F));
    eeprom_[kResourceConfigWord] = uint16_t(irq << 12 | 0x0F00);
}

std::string El3c509::describe() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "3c509 at 0x%X", port_);
    return buf;
}

void El3c509::reset() {
    machine().clock().cancel(fetch_);
    fetch_ = 0;
    id_state_ = false;
    sequence_pos_ = 0;
    tag_ = 0;
    id_shift_ = 0;
    if (activated_) decoding_changed(); // its registers leave the bus
    activated_ = false;
    base_ = 0;
    window_ = 0;
    config_control_ = 0;
    eeprom_data_ = 0;
}

std::vector<IoRange> El3c509::decode_ranges() const {
    std::vector<IoRange> r;
    for (uint16_t p = 0x100; p <= 0x1F0; p += 0x10)
        r.push_back({p, 1});
    if (activated_) r.push_back({base_, 16});
    return r;
}

bool El3c509::decodes(uint16_t port, Dir dir) const {
    // A waiting card takes writes only, so it drives nothing while other cards contend on an
    // ID-port read.
    if (id_port(port)) return dir == Dir::Write || id_state_;
    return active_range(port);
}

void El3c509::to_waiting() {
    id_state_ = false;
    sequence_pos_ = 0;
    // Without the cancel, a fetch still under way would load id_shift_ after the card has left its
    // ID state. The tag and the activation are kept, unlike in reset().
    machine().clock().cancel(fetch_);
    fetch_ = 0;
}

// A byte out of turn ends the sequence; a zero may begin the next one.
void El3c509::sequence_byte(uint8_t value) {
    if (value == kSequence.bytes[sequence_pos_]) {
        if (++sequence_pos_ == kSequenceLength) {
            sequence_pos_ = 0;
            id_state_ = true;
            id_shift_ = 0;
        }
    } else if (value == 0) {
        // After two zeros a third one still leaves two zeros as the latest bytes, so the position
        // stays at 2 and 0xFF may follow. Elsewhere the zero counts as the first byte.
        sequence_pos_ = sequence_pos_ == 2 ? 2 : 1;
    } else {
        sequence_pos_ = 0;
    }
}

void El3c509::command(uint8_t value) {
    if ((value & 0xC0) == 0x80) {
        int n = value & 0x3F;
        machine().clock().cancel(fetch_);
        // Until the fetch ends, ID-port reads shift out zeros, so a program has to wait
        // kEepromFetch before it reads the 16 bits.
        id_shift_ = 0;
        fetch_ = machine().clock().after(kEepromFetch, [this, n] {
            id_shift_ = eeprom_[n];
            fetch_ = 0;
        });
    } else if (value == 0xC0) {
        reset();
    } else if ((value & 0xF8) == 0xD0) {
        tag_ = value & 7;
    } else if ((value & 0xF8) == 0xD8) {
        if (tag_ != (value & 7)) to_waiting();
    } else if ((value & 0xE0) == 0xE0) {
        activated_ = true;
        base_ = uint16_t(0x200 + 0x10 * (value & 0x1F));
        decoding_changed();
        to_waiting();
    }
}

void El3c509::out8(uint16_t port, uint8_t value) {
    if (!id_port(port)) return; // the card's own registers take word writes
    if (id_state_)
        command(value);
    else
        sequence_byte(value);
}

uint8_t El3c509::in8(uint16_t port) {
    if (id_port(port)) {
        // The shift waits for bus_read_done, because only the settled bus value tells whether this
        // card lost.
        driven_bit_ = id_shift_ >> 15;
        return uint8_t(0xFE | driven_bit_);
    }
    uint16_t w = window_register(uint16_t((port - base_) & ~1));
    // An odd port gives the high byte: in window 0, base+0 reads 0x50 and base+1 reads 0x6D.
    return uint8_t(port & 1 ? w >> 8 : w);
}

void El3c509::bus_read_done(uint16_t port, uint8_t bus_value) {
    if (!id_port(port) || !id_state_) return;
    // With words 0x1A2B and 0x1A3C on two cards, bit 4 is the first to differ; the second card
    // drives 1, reads 0 and drops out.
    if (driven_bit_ && !(bus_value & 1))
        to_waiting();
    else
        id_shift_ = uint16_t(id_shift_ << 1);
}

uint16_t El3c509::window_register(uint16_t offset) const {
    // Tested before the window check, so the status can be read in every window; window 3 shows as
    // 0x6000.
    if (offset == kCommandReg) return uint16_t(window_ << 13);
    if (window_ != 0) return 0x0000;
    switch (offset) {
    case kManufacturerReg:
        return kManufacturer;
    case kProductReg:
        return eeprom_[kProductWord];
    case kConfigControlReg:
        return config_control_;
    case kAddressConfigReg:
        return eeprom_[kAddressConfigWord];
    case kResourceConfigReg:
        return eeprom_[kResourceConfigWord];
    case kEepromCommandReg:
        return 0x0000; // never busy: words are read at once
    case kEepromDataReg:
        return eeprom_data_;
    default:
        return 0x0000;
    }
}

uint16_t El3c509::in16(uint16_t port) {
    return window_register(uint16_t((port - base_) & ~1));
}

void El3c509::out16(uint16_t port, uint16_t value) {
    uint16_t offset = uint16_t((port - base_) & ~1);
    if (offset == kCommandReg) {
        // The top five bits are the command number: 0x0803 >> 11 is 1, and the low three bits
        // select window 3.
        if (value >> 11 == kSelectWindow) window_ = value & 7;
        return;
    }
    if (window_ != 0) return;
    if (offset == kConfigControlReg) config_control_ = value;
    if (offset == kEepromCommandReg && (value & 0xC0) == 0x80) eeprom_data_ = eeprom_[value & 0x3F];
}

// The machine-file reader has checked the port and the line against the
// card's settings.
static const ModelRegistration el3c509_model("3c509", [](const DeviceConfig &c) {
    // choice() returns an index into kMediaNames that is then used in kMediaCodes, so both lists
    // must keep the same order: "BNC" is index 2, code 3.
    return std::make_unique<El3c509>(uint16_t(c.integer("port")), int(c.integer("irq")),
                                     c.mac("mac"),
                                     El3c509::kMediaCodes[c.choice("media", El3c509::kMediaNames)]);
});

} // namespace sim
