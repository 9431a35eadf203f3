// A 93C46 serial EEPROM organised as 64 words of 16 bits, as boards carry
// it for their station address and configuration.
//
// The board drives chip select (CS), clock (SK) and data in (DI) and reads
// data out (DO). While CS is high, every rising edge of SK shifts DI in.
// An instruction is a start bit of 1 (leading zeros are ignored), two
// opcode bits and six address bits, most significant first:
//   10 aaaaaa        READ: DO gives a dummy 0, then on each further rising
//                    edge the word's bits from bit 15 down; clocking on
//                    reads the following words in turn
//   01 aaaaaa d*16   WRITE the word
//   11 aaaaaa        ERASE the word (to 0xFFFF)
//   00 11xxxx        EWEN: enable writing and erasing
//   00 00xxxx        EWDS: disable them again (the power-on state)
//   00 10xxxx        ERAL: erase every word
//   00 01xxxx d*16   WRAL: write every word
// Programming starts when CS falls after the instruction and completes at
// once here, so the ready status a real chip shows on DO afterwards is
// always "ready". Dropping CS ends any instruction.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

class Eeprom93c46 {
  public:
    static constexpr int kWords = 64;

    Eeprom93c46() { words_.fill(0xFFFF); }

    uint16_t word(int n) const { return words_[n & (kWords - 1)]; }
    void set_word(int n, uint16_t value) { words_[n & (kWords - 1)] = value; }

    // The levels the board drives on CS, SK and DI.
    void set_pins(bool cs, bool sk, bool di);
    // The level on DO. While the chip does not drive DO the board's pull-up
    // makes it read 1.
    bool data_out() const { return driving_ ? dout_ : true; }

    // Power-on: no instruction under way, writing disabled. The contents
    // are kept.
    void power_on();

  private:
    enum class State { Idle, Instruction, Reading, Data, Done };
    void rising_edge(bool di);
    void end_instruction();

    std::array<uint16_t, kWords> words_;
    State state_ = State::Idle;
    bool cs_ = false, sk_ = false;
    bool write_enabled_ = false;
    bool driving_ = false, dout_ = false;
    int bits_ = 0; // bits shifted in for the current field
    uint16_t shift_ = 0;
    int opcode_ = 0, address_ = 0;
    int out_bit_ = 0; // next bit of the word being read, 15 down to 0
};

} // namespace sim
