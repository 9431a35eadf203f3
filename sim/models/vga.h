// A VGA colour adapter in 80x25 colour text mode (BIOS mode 3): 32 KB of
// text memory at 0xB8000 and the registers of the VGA's five parts as the
// BIOS leaves them after setting the mode.
//
//   0x3C0       attribute controller, address and data written in turn; a
//               read gives the address (with the palette-address-source bit)
//   0x3C1       attribute controller data, read
//   0x3C2       input status 0 (read), miscellaneous output (write)
//   0x3C4/0x3C5 sequencer address and data
//   0x3C6       DAC pel mask
//   0x3C7       DAC read address (write), DAC state (read)
//   0x3C8       DAC write address, readable
//   0x3C9       DAC colour data: red, green, blue in turn for each entry
//   0x3CA       feature control (read)
//   0x3CC       miscellaneous output (read)
//   0x3CE/0x3CF graphics controller address and data
//   0x3D4/0x3D5 CRT controller address and data
//   0x3DA       input status 1 (read: retrace bits; resets the attribute
//               controller to its address), feature control (write)
//
// 0x3C3, 0x3CB, 0x3CD and the rest of 0x3D0..0x3DF are not decoded: reads
// float to 0xFF. Bit 0 of the miscellaneous output moves the CRT controller
// and 0x3DA to 0x3B4/0x3B5 and 0x3BA when cleared, as on the real card; the
// BIOS leaves it set.
//
// Address decoding: A0-A9 for these ports, as the ISA display adapters of
// its time (the video subsystem enable port at 0x46E8 of IBM's adapter
// card, the one port it decodes in full, is not modelled).
#pragma once

#include "sim/device.h"
#include "sim/memory.h"

#include <array>

namespace sim {

class Vga : public Device {
  public:
    std::string describe() const override { return "vga"; }
    std::vector<IoRange> io_ranges() const override {
        return {{0x3C0, 16}, {0x3D4, 2}, {0x3DA, 1}};
    }
    // Its ports in either block: bit 0 of the miscellaneous output moves
    // the CRT controller and input status 1.
    std::vector<IoRange> decode_ranges() const override {
        return {{0x3B4, 2}, {0x3BA, 1}, {0x3C0, 16}, {0x3D4, 2}, {0x3DA, 1}};
    }
    bool decodes(uint16_t port, Dir dir) const override;
    MemRanges mem_ranges() const override { return {{0xB8000, 0x8000}}; }
    uint8_t mem_read(uint32_t addr) override { return mem_[addr - 0xB8000]; }
    void mem_write(uint32_t addr, uint8_t v) override { mem_[addr - 0xB8000] = v; }
    uint8_t *mem_direct(uint32_t addr) override { return &mem_[addr - 0xB8000]; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void reset() override;

    static constexpr int kAttributeRegisters = 0x15, kSequencerRegisters = 5,
                         kGraphicsRegisters = 9, kCrtcRegisters = 0x19;

  private:
    // The port in the 0x3C0..0x3DF block that `port` reaches, or 0 when the
    // card does not decode it at the present I/O address setting.
    uint16_t local(uint16_t port) const;
    uint8_t dac_read();
    void dac_write(uint8_t v);

    Memory mem_{0x8000};

    std::array<uint8_t, kAttributeRegisters> attr_{};
    uint8_t attr_address_ = 0;    // index in bits 0-4, palette address source in bit 5
    bool attr_data_next_ = false; // the flip-flop: the next 0x3C0 write is data

    uint8_t misc_ = 0, feature_ = 0;
    std::array<uint8_t, kSequencerRegisters> seq_{};
    uint8_t seq_index_ = 0;
    std::array<uint8_t, kGraphicsRegisters> gc_{};
    uint8_t gc_index_ = 0;
    std::array<uint8_t, kCrtcRegisters> crtc_{};
    uint8_t crtc_index_ = 0;

    // The DAC: one address register for reading and writing, a three-byte
    // holding register and a counter of the colour component next in turn.
    std::array<std::array<uint8_t, 3>, 256> dac_{};
    std::array<uint8_t, 3> dac_hold_{};
    uint8_t dac_address_ = 0, dac_component_ = 0, pel_mask_ = 0;
    bool dac_reading_ = false;
};

} // namespace sim
