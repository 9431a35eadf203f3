// Address decoding: boards that compare only A0-A9 answer at every alias
// of their ports, boards set to decode all sixteen lines (as an emulator's)
// do not, and the system board's chips answer at their own ports only.
#include "harness.h"
#include "host/machine_file.h"

#include <gtest/gtest.h>

namespace {

// Builds the machine file `text` into the test machine.
void build(test::Pc &pc, const std::string &text) {
    vantorel::build_machine(vantorel::parse_machine(text, "test.toml"), pc.m);
}

std::string with_bits(const char *bits) {
    return bits ? std::string("address_bits = ") + bits + "\n" : "";
}

struct AliasCase {
    const char *machine_bits, *board_bits; // null: key left out
    uint16_t port;
    bool reached;
};

void PrintTo(const AliasCase &c, std::ostream *os) {
    *os << "machine " << (c.machine_bits ? c.machine_bits : "-") << ", board "
        << (c.board_bits ? c.board_bits : "-") << ", port 0x" << std::hex << c.port;
}

class Alias : public ::testing::TestWithParam<AliasCase> {};

// A parallel port at 0x230: its data latch, written at the port under test,
// holds the value (and reads it back there) only when the board's decoder
// sees that port as 0x230.
TEST_P(Alias, ReachesTheBoardOnlyThroughItsDecodedLines) {
    const AliasCase &c = GetParam();
    test::Pc pc;
    build(pc, with_bits(c.machine_bits) + "[[device]]\ntype = \"parallel\"\nport = 0x230\n" +
                  with_bits(c.board_bits));
    pc.m.out8(c.port, 0x5A);
    EXPECT_EQ(pc.m.in8(0x230), c.reached ? 0x5A : 0x00);
    EXPECT_EQ(pc.m.in8(c.port), c.reached ? 0x5A : 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Cases, Alias,
                         ::testing::Values(AliasCase{nullptr, nullptr, 0x230, true},
                                           AliasCase{nullptr, nullptr, 0x630, true},
                                           AliasCase{nullptr, nullptr, 0x1E30, true},
                                           AliasCase{nullptr, nullptr, 0xFE30, true},
                                           AliasCase{nullptr, nullptr, 0x330, false}, // A8 differs
                                           AliasCase{"10", nullptr, 0xA30, true},
                                           AliasCase{"16", nullptr, 0x230, true},
                                           AliasCase{"16", nullptr, 0x630, false},
                                           AliasCase{"16", nullptr, 0x1E30, false},
                                           AliasCase{nullptr, "16", 0x630, false},
                                           AliasCase{"16", "10", 0x1E30, true},
                                           AliasCase{"10", "16", 0x1E30, false}));

// The system board decodes its chips' ports exactly, whatever the boards do:
// the aliases of the interrupt mask, the timer and the keyboard controller
// float.
TEST(Alias, SystemBoardChipsAnswerAtTheirOwnPortsOnly) {
    test::Pc pc;
    build(pc, "[[device]]\ntype = \"keyboard\"\n");
    uint8_t mask = pc.m.in8(0x21);
    pc.m.out8(0x421, uint8_t(~mask));
    EXPECT_EQ(pc.m.in8(0x21), mask);
    for (uint16_t port : {0x421, 0x443, 0x481, 0x460, 0x464, 0x8A1})
        EXPECT_EQ(pc.m.in8(port), 0xFF) << std::hex << port;
}

// A board that decodes all sixteen lines at a port above 0x3FF (the CD-ROM
// interface of a Media Vision card at 0x1F88) is not reached at the 10-bit
// port below it.
TEST(Alias, SixteenLineBoardAboveTheTenBitSpace) {
    test::Pc pc;
    build(pc, "[[device]]\ntype = \"cdu31a\"\nport = 0x1F88\n");
    EXPECT_NE(pc.m.in8(0x1F88), 0xFF);
    EXPECT_EQ(pc.m.in8(0x388), 0xFF);
}

std::string census(const std::string &text, std::vector<test::TraceLine> *trace = nullptr,
                   sim::Time *took = nullptr) {
    test::Pc pc;
    build(pc, text);
    std::string out = pc.run();
    if (trace) *trace = pc.trace();
    if (took) *took = pc.m.now();
    return out;
}

bool wrote(const std::vector<test::TraceLine> &t, unsigned port, unsigned value) {
    for (const test::TraceLine &l : t)
        if (l.op == "out8" && l.port == port && l.value == value) return true;
    return false;
}

std::string report(const std::string &out) {
    return out.substr(out.find("Other probed ISA devices"));
}

// Network cards at 0x220 and 0x240 hold the CD-ROM probe's candidates 0x634
// and 0x654 at 0x234 and 0x254, where their controllers' transmit status
// reads 0: on a real bus the probe resets the "drive" there and waits its
// second for the attention bit. Nothing answers as a drive, so the census
// is the one a full decoder gives; only the time it takes grows.
TEST(Alias, CdromCandidatesAboveTheTenBitSpaceLandOnNetworkCards) {
    const std::string boards = "[[device]]\ntype = \"vga\"\n"
                               "[[device]]\ntype = \"smc-ultra\"\nport = 0x220\nirq = 11\n"
                               "mem = 0xD8000\nmac = \"00:00:C0:4E:21:7A\"\n"
                               "[[device]]\ntype = \"wd8013\"\nport = 0x240\nirq = 15\n"
                               "mem = 0xD0000\nmac = \"00:00:C0:4E:21:7D\"\n";
    std::vector<test::TraceLine> real_trace, emulated_trace;
    sim::Time real_time, emulated_time;
    std::string real = census(boards, &real_trace, &real_time);
    std::string emulated = census("address_bits = 16\n" + boards, &emulated_trace, &emulated_time);

    EXPECT_EQ(real, emulated);
    EXPECT_NE(real.find("SMC Ultra found at 0x220"), std::string::npos) << real;
    EXPECT_NE(real.find("WD8013 at 0x240"), std::string::npos) << real;
    EXPECT_EQ(real.find("CDU31A"), std::string::npos) << real;
    // The reset of the drive, at each candidate's control port.
    EXPECT_TRUE(wrote(real_trace, 0x637, 0x80));
    EXPECT_TRUE(wrote(real_trace, 0x657, 0x80));
    EXPECT_FALSE(wrote(emulated_trace, 0x637, 0x80));
    EXPECT_FALSE(wrote(emulated_trace, 0x657, 0x80));
    EXPECT_GE(real_time - emulated_time, 2 * 1000 * sim::kMillisecond);
}

// A drive interface at 0x234, which the probe does not try, answers at its
// alias 0x634, which it does: on a real bus the census finds it there.
TEST(Alias, DriveAtAnAliasOfACandidateIsFoundThere) {
    const std::string drive = "[[device]]\ntype = \"vga\"\n"
                              "[[device]]\ntype = \"cdu31a\"\nport = 0x234\n";
    EXPECT_NE(report(census(drive)).find("CDU31A interface     port=0x634;"), std::string::npos);
    EXPECT_EQ(census("address_bits = 16\n" + drive).find("CDU31A"), std::string::npos);
}

} // namespace
