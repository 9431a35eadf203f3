/*
 * Decodes the instructions clocked into the EEPROM bit by bit and carries them out on its words.
 * set_pins turns pin levels into events: a rising SK while CS is high steps the state machine in
 * rising_edge, and a falling CS runs end_instruction. Reads and the write-enable switch act during
 * clocking, while programming waits for CS to fall.
 */
#include "eeprom93c46.h"

namespace sim {

namespace {
constexpr int kRead = 2, kWrite = 1, kErase = 3, kExtended = 0;
// The extended instructions, told apart by the two address bits after the
// opcode.
constexpr int kEwds = 0, kWral = 1, kEral = 2, kEwen = 3;
} // namespace

void Eeprom93c46::power_on() {
    state_ = State::Idle;
    cs_ = sk_ = false;
    write_enabled_ = false;
    driving_ = false;
}

void Eeprom93c46::set_pins(bool cs, bool sk, bool di) {
    if (!cs) {
        if (cs_) end_instruction();
        cs_ = false;
        // SK is followed even while deselected, so a clock already high when CS rises is not taken
        // for an edge.
        sk_ = sk;
        return;
    }
    if (!cs_) {
        cs_ = true;
        state_ = State::Idle;
        driving_ = false;
    }
    if (sk && !sk_) rising_edge(di);
    sk_ = sk;
}

void Eeprom93c46::rising_edge(bool di) {
    switch (state_) {
    case State::Idle:
        if (di) {
            state_ = State::Instruction;
            bits_ = 0;
            shift_ = 0;
        }
        break;
    case State::Instruction:
        shift_ = uint16_t(shift_ << 1 | di);
        if (++bits_ < 8) break;
        // The start bit is not in shift_: 0x85 (10 000101) gives opcode 2, a read, of word 5.
        opcode_ = shift_ >> 6 & 3;
        address_ = shift_ & (kWords - 1);
        bits_ = 0;
        shift_ = 0;
        if (opcode_ == kRead) {
            state_ = State::Reading;
            driving_ = true;
            dout_ = false; // the dummy bit before the data
            out_bit_ = 15;
        } else if (opcode_ == kWrite || (opcode_ == kExtended && address_ >> 4 == kWral)) {
            state_ = State::Data;
        } else {
            if (opcode_ == kExtended && address_ >> 4 == kEwen) write_enabled_ = true;
            if (opcode_ == kExtended && address_ >> 4 == kEwds) write_enabled_ = false;
            state_ = State::Done;
        }
        break;
    case State::Reading:
        dout_ = word(address_) >> out_bit_ & 1;
        // After bit 0 the next word follows without a dummy bit, word 63 wrapping to 0.
        if (out_bit_-- == 0) {
            out_bit_ = 15;
            address_ = (address_ + 1) & (kWords - 1);
        }
        break;
    case State::Data:
        shift_ = uint16_t(shift_ << 1 | di);
        if (++bits_ == 16) state_ = State::Done;
        break;
    case State::Done:
        break;
    }
}

// CS has fallen: a complete write or erase instruction is carried out.
void Eeprom93c46::end_instruction() {
    // An instruction cut short has not reached Done, so it changes nothing; EWEN and EWDS reach it
    // but match no case below.
    if (state_ == State::Done && write_enabled_) {
        if (opcode_ == kWrite) words_[address_] = shift_;
        if (opcode_ == kErase) words_[address_] = 0xFFFF;
        if (opcode_ == kExtended && address_ >> 4 == kEral) words_.fill(0xFFFF);
        if (opcode_ == kExtended && address_ >> 4 == kWral) words_.fill(shift_);
    }
    state_ = State::Idle;
    driving_ = false;
}

} // namespace sim
