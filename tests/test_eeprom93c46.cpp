// The 93C46 serial EEPROM chip, driven pin by pin.
#include "sim/eeprom93c46.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using sim::Eeprom93c46;

// Bit-bangs the chip through set_pins, whose arguments are used here as chip select, clock and
// data in. It keeps only a reference, so the chip must outlive it.
class Pins {
  public:
    explicit Pins(Eeprom93c46 &chip) : chip_(chip) {}
    void select() { chip_.set_pins(true, false, false); }
    void deselect() { chip_.set_pins(false, false, false); }
    // One bit in on the rising edge of the clock.
    void clock_in(bool di) {
        // Clock goes low with the data bit already in place, so the next call is a rising edge
        // even when the previous bit left the clock high.
        chip_.set_pins(true, false, di);
        chip_.set_pins(true, true, di);
    }
    // Highest bit first: send(2, 2) clocks in 1, then 0.
    void send(unsigned bits, int n) {
        for (int i = n - 1; i >= 0; i--)
            clock_in(bits >> i & 1);
    }
    // A whole instruction: start bit, opcode, address, optional data.
    void instruction(unsigned opcode, unsigned address, int data = -1) {
        // A negative `data` sends no data bits, so 0 remains a value that can be written.
        select();
        send(1, 1);
        send(opcode, 2);
        send(address, 6);
        if (data >= 0) send(unsigned(data), 16);
        deselect();
    }
    // Samples the output after each rising edge, first bit into the highest place.
    unsigned read_out(int n) {
        unsigned w = 0;
        for (int i = 0; i < n; i++) {
            clock_in(false);
            w = w << 1 | chip_.data_out();
        }
        return w;
    }

  private:
    Eeprom93c46 &chip_;
};

TEST(Eeprom93c46, ReadGivesDummyZeroThenTheWordsInTurn) {
    Eeprom93c46 chip;
    // Neighbouring words differ, so a wrong address shows: word 62 is 0x2222 + 62 = 0x2260, word
    // 63 is 0x3372, word 0 is 0.
    for (int i = 0; i < Eeprom93c46::kWords; i++)
        chip.set_word(i, uint16_t(0x1111 * (i % 15) + i));
    chip.power_on();
    Pins p(chip);
    EXPECT_TRUE(chip.data_out()) << "not driven before an instruction";
    p.select();
    p.send(0, 3); // leading zeros before the start bit are ignored
    p.send(1, 1);
    p.send(2, 2);
    p.send(62, 6);
    // The dummy bit is out after the last address bit without a further clock, so read_out starts
    // at the word's top bit.
    EXPECT_FALSE(chip.data_out()) << "dummy bit";
    EXPECT_EQ(p.read_out(16), chip.word(62));
    EXPECT_EQ(p.read_out(16), chip.word(63));
    EXPECT_EQ(p.read_out(16), chip.word(0)) << "the address wraps";
    p.deselect();
    EXPECT_TRUE(chip.data_out());
}

struct Instruction {
    unsigned opcode, address;
    int data;
};

struct ProgramCase {
    const char *what;
    std::vector<Instruction> instructions;
    std::map<int, uint16_t> want; // words changed
    int others = 0x1234;          // what every other word holds
};

class Programming : public ::testing::TestWithParam<ProgramCase> {};

// All four go out with opcode 0; the top two of the six address bits tell them apart: 11, 00, 10
// and 01.
constexpr unsigned kEwen = 0x30, kEwds = 0x00, kEral = 0x20, kWral = 0x10;

TEST_P(Programming, ChangesOnlyWhatAnEnabledInstructionNames) {
    Eeprom93c46 chip;
    for (int i = 0; i < Eeprom93c46::kWords; i++)
        chip.set_word(i, 0x1234);
    chip.power_on();
    Pins p(chip);
    for (const Instruction &in : GetParam().instructions)
        p.instruction(in.opcode, in.address, in.data);
    // Every word is compared, so a write that strays to another address fails too.
    for (int i = 0; i < Eeprom93c46::kWords; i++) {
        auto it = GetParam().want.find(i);
        EXPECT_EQ(chip.word(i), it == GetParam().want.end() ? GetParam().others : it->second)
            << "word " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Programming,
    ::testing::Values(
        ProgramCase{"write protected at power-on", {{1, 5, 0xBEEF}}, {}},
        ProgramCase{"write after enable", {{0, kEwen, -1}, {1, 5, 0xBEEF}}, {{5, 0xBEEF}}},
        ProgramCase{"erase", {{0, kEwen, -1}, {3, 9, -1}}, {{9, 0xFFFF}}},
        ProgramCase{"disable again", {{0, kEwen, -1}, {0, kEwds, -1}, {1, 5, 0xBEEF}}, {}},
        ProgramCase{"erase all", {{0, kEwen, -1}, {0, kEral, -1}}, {}, 0xFFFF},
        ProgramCase{"write all", {{0, kEwen, -1}, {0, kWral, 0x0F0F}}, {}, 0x0F0F}),
    [](const auto &info) {
        std::string s = info.param.what;
        // GoogleTest parameter names allow only letters, digits and underscores.
        for (char &c : s)
            if (!isalnum(c)) c = '_';
        return s;
    });

TEST(Eeprom93c46, WriteCutShortByDeselectChangesNothing) {
    Eeprom93c46 chip;
    chip.set_word(7, 0x1234);
    chip.power_on();
    Pins p(chip);
    // With writes enabled first, protection cannot be why word 7 keeps its value.
    p.instruction(0, kEwen);
    p.select();
    p.send(1, 1);
    p.send(1, 2);
    p.send(7, 6);
    p.send(0xAB, 8); // half the data
    p.deselect();
    EXPECT_EQ(chip.word(7), 0x1234);
}

} // namespace
