#include "vga.h"

#include "sim/machine.h"
#include "sim/model_registry.h"

namespace sim {

namespace {
constexpr uint16_t kAttrAddress = 0x3C0, kAttrRead = 0x3C1, kMiscWrite = 0x3C2, kSeqIndex = 0x3C4,
                   kSeqData = 0x3C5, kPelMask = 0x3C6, kDacReadAddress = 0x3C7,
                   kDacWriteAddress = 0x3C8, kDacData = 0x3C9, kFeatureRead = 0x3CA,
                   kMiscRead = 0x3CC, kGcIndex = 0x3CE, kGcData = 0x3CF, kCrtcIndex = 0x3D4,
                   kCrtcData = 0x3D5, kStatus = 0x3DA;

// 70 Hz frames of 449 lines at 31.5 kHz, the last 2 lines of each frame
// in vertical retrace.
constexpr Time kLine = 31778;
constexpr Time kFrame = 449 * kLine;
constexpr Time kVerticalRetrace = 2 * kLine;
constexpr Time kHorizontalRetrace = 3800;

// The register contents of the BIOS's mode 3 table (80x25 text, 9-dot
// characters of 16 scan lines, 720x400 at 70 Hz), and the bits each
// register has: writes to the others are lost and they read 0.
constexpr std::array<uint8_t, Vga::kAttributeRegisters> kAttrMode3 = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
constexpr std::array<uint8_t, Vga::kAttributeRegisters> kAttrBits = {
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xEF, 0xFF, 0x3F, 0x0F, 0x0F};
constexpr std::array<uint8_t, Vga::kSequencerRegisters> kSeqMode3 = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr std::array<uint8_t, Vga::kSequencerRegisters> kSeqBits = {0x03, 0x3D, 0x0F, 0x3F, 0x0E};
constexpr std::array<uint8_t, Vga::kGraphicsRegisters> kGcMode3 = {0x00, 0x00, 0x00, 0x00, 0x00,
                                                                   0x10, 0x0E, 0x00, 0xFF};
constexpr std::array<uint8_t, Vga::kGraphicsRegisters> kGcBits = {0x0F, 0x0F, 0x0F, 0x1F, 0x03,
                                                                  0x7B, 0x0F, 0x0F, 0xFF};
constexpr std::array<uint8_t, Vga::kCrtcRegisters> kCrtcMode3 = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr uint8_t kMiscMode3 = 0x67; // colour I/O addresses, 28 MHz clock, 400 lines

// Bit 5 of the attribute address: the palette is shown (set) or open to
// the processor (clear). The palette registers 0x00-0x0F take writes only
// while it is clear.
constexpr uint8_t kPaletteAddressSource = 0x20;
constexpr uint8_t kPaletteRegisters = 0x10;
// Bit 7 of CRT controller register 0x11 protects registers 0-7, all but
// the line-compare bit 8 in bit 4 of register 7.
constexpr int kOverflow = 0x07, kVerticalRetraceEnd = 0x11;
constexpr uint8_t kProtect = 0x80, kLineCompare8 = 0x10;
} // namespace

void Vga::reset() {
    mem_.fill_pairs(' ', 0x07);

    // The BIOS reads 0x3DA and writes 0x20 to 0x3C0 last, to show the
    // palette: the flip-flop is left at data.
    attr_ = kAttrMode3;
    attr_address_ = kPaletteAddressSource;
    attr_data_next_ = true;
    misc_ = kMiscMode3;
    decoding_changed();
    feature_ = 0;
    seq_ = kSeqMode3;
    seq_index_ = 0; // the sequencer reset register, written last
    gc_ = kGcMode3;
    gc_index_ = kGraphicsRegisters - 1;
    crtc_ = kCrtcMode3;
    crtc_index_ = 0x0F; // cursor address low, written last

    // The 64 colours of the EGA in entries 0-63, each of red, green, blue
    // at two thirds (bits 2, 1, 0) plus one third (bits 5, 4, 3) of full
    // scale; the rest black. They are loaded as one run of 256 writes from
    // address 0, so the address has wrapped round to 0 in write mode.
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) {
            int bit = 2 - c;
            dac_[i][c] = i < 64 ? uint8_t((i >> bit & 1) * 0x2A + (i >> (bit + 3) & 1) * 0x15) : 0;
        }
    dac_hold_ = dac_[255];
    dac_address_ = 0;
    dac_component_ = 0;
    dac_reading_ = false;
    pel_mask_ = 0xFF;
}

uint16_t Vga::local(uint16_t port) const {
    if (port >= 0x3C0 && port <= 0x3CF) return port;
    uint16_t block = misc_ & 0x01 ? 0x3D0 : 0x3B0;
    uint16_t offset = port - block;
    if (port >= block && (offset == 0x4 || offset == 0x5 || offset == 0xA)) return 0x3D0 + offset;
    return 0;
}

bool Vga::decodes(uint16_t port, Dir) const {
    return local(port) != 0;
}

// A read of the colour data gives the component next in turn from the
// holding register; after the third the holding register is loaded from
// the entry at the address and the address steps on.
uint8_t Vga::dac_read() {
    uint8_t v = dac_hold_[dac_component_];
    if (++dac_component_ == 3) {
        dac_component_ = 0;
        dac_hold_ = dac_[dac_address_++];
    }
    return v;
}

// A write fills the holding register; the third stores it at the address
// and steps the address on.
void Vga::dac_write(uint8_t v) {
    dac_hold_[dac_component_] = v & 0x3F;
    if (++dac_component_ == 3) {
        dac_component_ = 0;
        dac_[dac_address_++] = dac_hold_;
    }
}

uint8_t Vga::in8(uint16_t port) {
    switch (local(port)) {
    case kAttrAddress:
        return attr_address_;
    case kAttrRead: {
        uint8_t index = attr_address_ & 0x1F;
        return index < kAttributeRegisters ? attr_[index] : 0x00;
    }
    case kMiscWrite: // input status 0: no retrace interrupt pending, sense low
        return 0x00;
    case kSeqIndex:
        return seq_index_;
    case kSeqData:
        return seq_index_ < kSequencerRegisters ? seq_[seq_index_] : 0x00;
    case kPelMask:
        return pel_mask_;
    case kDacReadAddress:
        return dac_reading_ ? 0x03 : 0x00;
    case kDacWriteAddress:
        return dac_address_;
    case kDacData:
        return dac_read();
    case kFeatureRead:
        return feature_;
    case kMiscRead:
        return misc_;
    case kGcIndex:
        return gc_index_;
    case kGcData:
        return gc_index_ < kGraphicsRegisters ? gc_[gc_index_] : 0x00;
    case kCrtcIndex:
        return crtc_index_;
    case kCrtcData:
        return crtc_index_ < kCrtcRegisters ? crtc_[crtc_index_] : 0x00;
    case kStatus: {
        attr_data_next_ = false;
        Time t = machine().now();
        bool vertical = t % kFrame >= kFrame - kVerticalRetrace;
        bool horizontal = t % kLine >= kLine - kHorizontalRetrace;
        return uint8_t((vertical ? 0x08 : 0) | (vertical || horizontal ? 0x01 : 0));
    }
    default: // 0x3C3, 0x3CB, 0x3CD: not decoded
        return 0xFF;
    }
}

void Vga::out8(uint16_t port, uint8_t v) {
    switch (local(port)) {
    case kAttrAddress:
        if (!attr_data_next_) {
            attr_address_ = v & 0x3F;
        } else {
            uint8_t index = attr_address_ & 0x1F;
            bool open = index >= kPaletteRegisters || !(attr_address_ & kPaletteAddressSource);
            if (index < kAttributeRegisters && open) attr_[index] = v & kAttrBits[index];
        }
        attr_data_next_ = !attr_data_next_;
        break;
    case kMiscWrite:
        if ((misc_ ^ v) & 0x01) decoding_changed(); // the other block of ports
        misc_ = v;
        break;
    case kSeqIndex:
        seq_index_ = v & 0x07;
        break;
    case kSeqData:
        if (seq_index_ < kSequencerRegisters) seq_[seq_index_] = v & kSeqBits[seq_index_];
        break;
    case kPelMask:
        pel_mask_ = v;
        break;
    case kDacReadAddress:
        dac_address_ = v;
        dac_component_ = 0;
        dac_reading_ = true;
        dac_hold_ = dac_[dac_address_++];
        break;
    case kDacWriteAddress:
        dac_address_ = v;
        dac_component_ = 0;
        dac_reading_ = false;
        break;
    case kDacData:
        dac_write(v);
        break;
    case kGcIndex:
        gc_index_ = v & 0x0F;
        break;
    case kGcData:
        if (gc_index_ < kGraphicsRegisters) gc_[gc_index_] = v & kGcBits[gc_index_];
        break;
    case kCrtcIndex:
        crtc_index_ = v & 0x1F;
        break;
    case kCrtcData:
        if (crtc_index_ >= kCrtcRegisters) break;
        if (crtc_index_ <= kOverflow && (crtc_[kVerticalRetraceEnd] & kProtect)) {
            if (crtc_index_ == kOverflow)
                crtc_[kOverflow] =
                    uint8_t((crtc_[kOverflow] & ~kLineCompare8) | (v & kLineCompare8));
            break;
        }
        crtc_[crtc_index_] = v;
        break;
    case kStatus: // feature control
        feature_ = v & 0x0B;
        break;
    default: // 0x3C1, 0x3C3, 0x3CA, 0x3CB, 0x3CC, 0x3CD: no register to write
        break;
    }
}

static const ModelRegistration vga_model("vga", [](const DeviceConfig &) {
    return std::make_unique<Vga>();
});

} // namespace sim
