// National Semiconductor DP8390 network interface controller (and the
// compatible controllers of NE2000 clones and SMC boards).
//
// Sixteen registers in three pages selected by the command register, the
// interrupt status and mask registers and the interrupt output, the data
// configuration register's byte/word transfers, remote DMA between the
// board's local memory and its data port, transmission with its completion
// interrupt, the tally counters, the physical and multicast address
// registers on page 1, and the RESET input. The board supplies its local
// memory (buffer RAM, address PROM) and its ISA line through the hooks.
//
// The compatible controllers answer every register that National's DP8390
// defines the same way; they differ in the reads it leaves reserved, and
// those differences are the data of a Chip:
//   National DP8390 (DP8390C and D): page 0 0x0A and 0x0B and page 2
//     0x08-0x0B are reserved, and page 3 is kept for National's tests and
//     not to be accessed; the datasheet leaves these reads undefined.
//     Bochs's NE2000, which answers as a DP8390, reads 0xFF on pages 0 and
//     2 and 0x00 on page 3, and these are taken.
//   Realtek RTL8019AS (the ISA Plug and Play NE2000 chip of most clones from
//     1995 on): page 0 0x0A and 0x0B are its identification registers
//     8019ID0 and 8019ID1, reading 0x50 ('P') and 0x70 ('p'). Its page 3
//     holds the EEPROM interface and the configuration registers, which
//     mirror the board's jumpers and EEPROM; these boards do not model them
//     and no independent machine carries the chip, so they read 0xFF, as
//     page 2 0x08-0x0B, which the datasheet leaves unassigned.
//   Realtek RTL8029AS (its PCI sibling, and what QEMU's NE2000 answers
//     as): page 0 0x0A and 0x0B are 8029ID0 and 8029ID1, reading 0x50 and
//     0x43 ('C'). Page 2 0x08-0x0B are unassigned, and page 3's
//     configuration registers hold what the board's EEPROM set; both are
//     taken as QEMU answers them (0x00, and 0x40 in CONFIG2 and CONFIG3).
#pragma once

#include "device.h"
#include "memory.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace sim {

class DeviceConfig;

class Dp8390 {
  public:
    // What a compatible controller answers where National's leaves the
    // read reserved.
    struct Chip {
        const char *name;  // as a machine file names it
        uint8_t id0, id1;  // page 0, 0x0A and 0x0B
        uint8_t page2;     // page 2, 0x08-0x0B
        uint8_t page3[16]; // page 3; the command register at 0x00 reads as such
    };
    static const Chip kDp8390, kRtl8019as, kRtl8029as;
    // The chip a machine file names, or null.
    static const Chip *find_chip(std::string_view name);
    // The chip of a board's machine-file entry, by its key "controller".
    static const Chip &configured_chip(const DeviceConfig &config);

    struct Hooks {
        std::function<uint8_t(uint16_t)> read_local;            // local memory
        std::function<void(uint16_t, uint8_t)> write_local;     // local memory
        std::function<void(bool)> interrupt;                    // the INT output
        std::function<void(Time, std::function<void()>)> after; // virtual clock
    };

    // Register offsets.
    enum : uint8_t {
        CR = 0x00,
        // page 0
        CLDA0 = 0x01,
        PSTART = 0x01,
        CLDA1 = 0x02,
        PSTOP = 0x02,
        BNRY = 0x03,
        TSR = 0x04,
        TPSR = 0x04,
        NCR = 0x05,
        TBCR0 = 0x05,
        FIFO = 0x06,
        TBCR1 = 0x06,
        ISR = 0x07,
        CRDA0 = 0x08,
        RSAR0 = 0x08,
        CRDA1 = 0x09,
        RSAR1 = 0x09,
        RBCR0 = 0x0A,
        RBCR1 = 0x0B,
        ID0 = 0x0A, // reads: reserved, or a compatible chip's identification
        ID1 = 0x0B,
        RSR = 0x0C,
        RCR = 0x0C,
        CNTR0 = 0x0D,
        TCR = 0x0D,
        CNTR1 = 0x0E,
        DCR = 0x0E,
        CNTR2 = 0x0F,
        IMR = 0x0F,
        // page 1
        PAR0 = 0x01,
        CURR = 0x07,
        MAR0 = 0x08,
    };
    // Command register bits and remote DMA commands.
    enum : uint8_t {
        CR_STP = 0x01,
        CR_STA = 0x02,
        CR_TXP = 0x04,
        CR_RD_MASK = 0x38,
        CR_PS_MASK = 0xC0,
        RD_READ = 0x08,
        RD_WRITE = 0x10,
        RD_SEND = 0x18,
        RD_ABORT = 0x20
    };
    // Interrupt status bits.
    enum : uint8_t {
        ISR_PRX = 0x01,
        ISR_PTX = 0x02,
        ISR_RXE = 0x04,
        ISR_TXE = 0x08,
        ISR_OVW = 0x10,
        ISR_CNT = 0x20,
        ISR_RDC = 0x40,
        ISR_RST = 0x80,
    };
    enum : uint8_t { DCR_WTS = 0x01 };

    // Hooks for a controller whose local memory is a plain buffer on the
    // board: addresses beyond the buffer read 0xFF and take no writes.
    static Hooks buffer_hooks(Memory &buffer, std::function<void(bool)> interrupt,
                              std::function<void(Time, std::function<void()>)> after);

    explicit Dp8390(Hooks hooks, const Chip &chip = kDp8390)
        : hooks_(std::move(hooks)), chip_(&chip) {
        reset();
    }

    uint8_t read(unsigned reg);
    void write(unsigned reg, uint8_t value);

    // A bus cycle on the board's data port, served by remote DMA. A word
    // cycle moves two bytes, low byte first.
    uint8_t dma_read8();
    uint16_t dma_read16();
    void dma_write8(uint8_t value);
    void dma_write16(uint16_t value);

    // The RESET input: stopped, remote DMA aborted, interrupts masked, the
    // reset status bit set.
    void reset();
    // The RESET input held by the board for a while (a board's reset pulse).
    // While it is held the controller sits in its reset state, takes no
    // register writes and moves no data, and its status reads 0; it reports
    // the reset (ISR RST) once the input is released.
    void set_reset(bool held);

    bool word_transfers() const { return dcr_ & DCR_WTS; }
    bool interrupt_output() const { return (isr_ & imr_ & 0x7F) != 0; }
    uint8_t imr() const { return imr_; }
    uint16_t remote_count() const { return rbcr_; }

  private:
    int page() const { return cr_ >> 6; }
    void write_command(uint8_t v);
    void set_isr(uint8_t bits);
    void update_interrupt();
    void remote_step(int bytes);

    Hooks hooks_;
    const Chip *chip_;
    uint8_t cr_ = CR_STP | RD_ABORT;
    uint8_t isr_ = ISR_RST, imr_ = 0;
    uint8_t dcr_ = 0, tcr_ = 0, rcr_ = 0;
    uint8_t pstart_ = 0, pstop_ = 0, bnry_ = 0, tpsr_ = 0, curr_ = 0;
    uint8_t tsr_ = 0, ncr_ = 0, rsr_ = 0;
    uint16_t tbcr_ = 0;
    uint16_t rsar_ = 0, rbcr_ = 0;      // remote start address and byte count as written
    uint16_t crda_ = 0, remaining_ = 0; // remote DMA in progress
    bool remote_active_ = false;
    uint16_t clda_ = 0;
    uint8_t par_[6] = {}, mar_[8] = {};
    uint8_t cntr_[3] = {};
    bool out_ = false;
    bool transmitting_ = false;
    bool reset_held_ = false;
    uint32_t resets_ = 0; // counts resets, so that a frame cut short reports nothing
};

} // namespace sim
