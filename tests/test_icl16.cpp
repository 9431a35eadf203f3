// ICL EtherTeam boards and their probe: port check, signature, the serial
// EEPROM read bit by bit, and the lines printed.
#include "harness.h"

#include "sim/models/3c509.h"
#include "sim/models/icl16i.h"
#include "src/net/icl16.h"

#include <gtest/gtest.h>

namespace {

using sim::Icl16i;

using test::mac;

// The trace without the timer's interrupts, which are not the probe's doing.
std::vector<test::TraceLine> probe_trace(test::Pc &pc) {
    std::vector<test::TraceLine> v;
    for (const test::TraceLine &t : pc.trace())
        if (t.op != "int" && t.port != 0x20) v.push_back(t);
    return v;
}

std::string sweep(test::Pc &pc) {
    return pc.call([] {
        for (int port = 0x200; port <= 0x300; port += 0x10)
            icl16_probe(port);
    });
}

struct SweepCase {
    int port, irq, media;
    const char *mac;
    const char *out; // "" when the sweep does not find the board
};

class Sweep : public ::testing::TestWithParam<SweepCase> {};

// Of the board's eight ports the sweep reaches five.
TEST_P(Sweep, FindsBoardsAtReachablePorts) {
    const SweepCase &c = GetParam();
    test::Pc pc;
    pc.add<Icl16i>(c.port, c.irq, mac(c.mac), c.media);
    EXPECT_EQ(sweep(pc), c.out);
    if (!*c.out) {
        int found = 0;
        pc.call([&] { found = icl16_probe(c.port); });
        EXPECT_EQ(found, 1) << "the board itself answers at its port";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Sweep,
    ::testing::Values(
        SweepCase{0x260, 9, 1, "00:00:4B:0A:BC:0D",
                  "icl16_probe: Found ICL EtherTeam 16i at 0x260, using IRQ 9, Interface DIX\n"
                  "icl16_probe: Mac address: 00:00:4B:0A:BC:0D\n"},
        SweepCase{0x280, 10, 2, "00:00:4B:00:00:01",
                  "icl16_probe: Found ICL EtherTeam 16i at 0x280, using IRQ 10, Interface TP\n"
                  "icl16_probe: Mac address: 00:00:4B:00:00:01\n"},
        SweepCase{0x2A0, 5, 3, "00:00:4B:FE:DC:BA",
                  "icl16_probe: Found ICL EtherTeam 16i at 0x2A0, using IRQ 5, Interface AUTO\n"
                  "icl16_probe: Mac address: 00:00:4B:FE:DC:BA\n"},
        SweepCase{0x240, 15, 4, "00:00:4B:12:34:56",
                  "icl16_probe: Found ICL EtherTeam 16i at 0x240, using IRQ 15, Interface "
                  "FROM_EPROM\n"
                  "icl16_probe: Mac address: 00:00:4B:12:34:56\n"},
        SweepCase{0x300, 10, 0, "00:00:4B:A0:0B:C0",
                  "icl16_probe: Found ICL EtherTeam 16i at 0x300, using IRQ 10, Interface BNC\n"
                  "icl16_probe: Mac address: 00:00:4B:A0:0B:C0\n"},
        SweepCase{0x320, 9, 0, "00:00:4B:00:00:01", ""},
        SweepCase{0x340, 9, 0, "00:00:4B:00:00:01", ""},
        SweepCase{0x380, 9, 0, "00:00:4B:00:00:01", ""}));

// Every candidate but the board's own reads base+0x13 once and writes
// nothing; at 0x300 the empty bus reads 0xFF, whose bits 0-2 name 0x300
// itself, so there the signature registers are read too.
TEST(Icl16Probe, PortCheckCostsOneReadAndNoWrite) {
    test::Pc pc;
    pc.add<Icl16i>(0x280, 10, mac("00:00:4B:00:00:01"), 0);
    pc.start();
    for (int port = 0x200; port <= 0x300; port += 0x10) {
        if (port == 0x280) continue;
        size_t before = probe_trace(pc).size();
        int found = 1;
        pc.call([&] { found = icl16_probe(port); });
        auto t = probe_trace(pc);
        EXPECT_EQ(found, 0);
        std::vector<unsigned> reads;
        for (size_t i = before; i < t.size(); i++) {
            EXPECT_EQ(t[i].op, "in8") << std::hex << port;
            reads.push_back(t[i].port - unsigned(port));
        }
        std::vector<unsigned> want = {0x13};
        if (port == 0x300) want = {0x13, 4, 5, 6, 7};
        EXPECT_EQ(reads, want) << std::hex << port;
    }
}

struct Access {
    std::string op;
    unsigned port;
    int value; // -1: a read, any value
};

// The accesses of one EEPROM word read: select, start bit and command
// clocked in, then sixteen bits clocked out, each step with its pauses.
void eeprom_read(std::vector<Access> &v, unsigned base, int offset) {
    auto out = [&](unsigned reg, int value) { v.push_back({"out8", base + reg, value}); };
    auto pause = [&] {
        for (int i = 0; i < 39; i++)
            v.push_back({"in8", 0x80, -1});
    };
    out(0x10, 0x00);
    out(0x11, 0x00);
    out(0x10, 0x20);
    out(0x11, 0x80);
    out(0x10, 0x60);
    unsigned command = 0x80 | unsigned(offset);
    for (int i = 7; i >= 0; i--) {
        out(0x11, command >> i & 1 ? 0x80 : 0x00);
        out(0x10, 0x20);
        pause();
        out(0x10, 0x60);
        pause();
    }
    out(0x10, 0x20);
    for (int i = 0; i < 16; i++) {
        out(0x10, 0x20);
        pause();
        out(0x10, 0x60);
        pause();
        v.push_back({"in8", base + 0x11, -1});
        pause();
    }
    out(0x10, 0x00);
}

TEST(Icl16Probe, AccessOrderOfAFoundBoard) {
    test::Pc pc;
    pc.add<Icl16i>(0x300, 10, mac("00:00:4B:12:34:56"), 0);
    pc.call([] { EXPECT_EQ(icl16_probe(0x300), 1); });

    std::vector<Access> want = {{"in8", 0x313, -1},
                                {"in8", 0x304, -1},
                                {"in8", 0x305, -1},
                                {"in8", 0x306, -1},
                                {"in8", 0x307, -1}};
    for (int word : {2, 3, 2, 3, 4})
        eeprom_read(want, 0x300, word);
    want.push_back({"in8", 0x313, -1});
    eeprom_read(want, 0x300, 20);

    auto got = probe_trace(pc);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        ASSERT_EQ(got[i].op, want[i].op) << "access " << i;
        ASSERT_EQ(got[i].port, want[i].port) << "access " << i;
        if (want[i].value >= 0) {
            ASSERT_EQ(got[i].value, unsigned(want[i].value)) << "access " << i;
        }
    }
}

struct SignatureCase {
    uint8_t reg6, reg7;
    bool found;
};

class Signature : public ::testing::TestWithParam<SignatureCase> {};

// Accepted: 0x36/0xE0 with bit 7 of base+0x06 ignored, or bit 6 of base+0x06
// set with bits 0-1 of base+0x07 clear. A refused board is never written.
TEST_P(Signature, DecidesBeforeAnyWrite) {
    const SignatureCase &c = GetParam();
    test::Pc pc;
    pc.add<Icl16i>(0x2A0, 5, mac("00:00:4B:00:00:01"), 0, c.reg6, c.reg7);
    int found = -1;
    pc.call([&] { found = icl16_probe(0x2A0); });
    EXPECT_EQ(found, c.found ? 1 : 0);
    if (!c.found) {
        for (const test::TraceLine &t : probe_trace(pc))
            EXPECT_NE(t.op, "out8");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Signature,
    ::testing::Values(SignatureCase{0xB6, 0xE0, true}, SignatureCase{0x36, 0xE0, true},
                      SignatureCase{0x40, 0x00, true}, SignatureCase{0xFF, 0xFC, true},
                      SignatureCase{0x36, 0xE1, false}, SignatureCase{0x76, 0x01, false},
                      SignatureCase{0x76, 0x02, false}, SignatureCase{0x80, 0x00, false},
                      SignatureCase{0xB6, 0xE2, false}));

TEST(Icl16Probe, StationAddressMustBeginWithTheIclPrefix) {
    struct Case {
        const char *mac;
        int found;
    };
    for (const Case &c :
         {Case{"01:00:4B:00:00:01", 0}, Case{"00:01:4B:00:00:01", 0}, Case{"00:00:4C:00:00:01", 0},
          Case{"00:00:CB:00:00:01", 0}, Case{"00:00:4B:FF:FF:FF", 1}}) {
        test::Pc pc;
        pc.add<Icl16i>(0x240, 15, mac(c.mac), 0);
        int found = -1;
        std::string out = pc.call([&] { found = icl16_probe(0x240); });
        EXPECT_EQ(found, c.found) << c.mac;
        EXPECT_EQ(out.empty(), !c.found) << c.mac;
    }
}

TEST(Icl16Probe, InterfaceNames) {
    struct Case {
        uint16_t word;
        const char *name;
    };
    for (const Case &c :
         {Case{0, "BNC"}, Case{1, "DIX"}, Case{2, "TP"}, Case{3, "AUTO"}, Case{4, "FROM_EPROM"},
          Case{5, "Unknown"}, Case{0x8000, "Unknown"}, Case{0xFFFF, "Unknown"}}) {
        test::Pc pc;
        auto &board = pc.add<Icl16i>(0x300, 9, mac("00:00:4B:00:00:01"), 0);
        board.eeprom().set_word(20, c.word);
        std::string out = pc.call([] { icl16_probe(0x300); });
        EXPECT_EQ(test::lines(out).at(0),
                  std::string("icl16_probe: Found ICL EtherTeam 16i at 0x300, using IRQ 9, "
                              "Interface ") +
                      c.name)
            << c.word;
    }
}

// The byte an EISA board shows at base+0xC89.
class EisaIrqBits : public sim::Device {
  public:
    EisaIrqBits(uint16_t port, uint8_t bits) : port_(port), bits_(bits) {}
    std::string describe() const override { return "EISA IRQ bits"; }
    std::vector<sim::IoRange> io_ranges() const override { return {{port_, 1}}; }
    int decoded_lines() const override { return 16; } // as EISA boards do
    uint8_t in8(uint16_t) override { return bits_; }

  private:
    uint16_t port_;
    uint8_t bits_;
};

// At an EISA slot address the port check is skipped and the IRQ is the
// lowest set bit of base+0xC89; with no bit set it is reported as 0.
TEST(Icl16Probe, EisaBoardTakesItsIrqFromTheLowestSetBit) {
    struct Case {
        uint8_t bits;
        int irq;
    };
    for (const Case &c : {Case{0x01, 3}, Case{0x02, 5}, Case{0x0C, 7}, Case{0x28, 9},
                          Case{0x80, 15}, Case{0x00, 0}}) {
        test::Pc pc;
        pc.add<Icl16i>(0x1000, 9, mac("00:00:4B:00:00:01"), 0);
        pc.add<EisaIrqBits>(0x1C89, c.bits);
        std::string out = pc.call([] { icl16_probe(0x1000); });
        EXPECT_EQ(test::lines(out).at(0),
                  "icl16_probe: Found ICL EtherTeam 32 at 0x1000, using IRQ " +
                      std::to_string(c.irq) + ", Interface BNC")
            << int(c.bits);
    }
}

TEST(Icl16iModel, RefusesSettingsTheBoardCannotTake) {
    struct Case {
        int64_t port, irq;
        const char *media, *key;
    };
    for (const Case &c : {Case{0x310, 10, "BNC", "port"}, Case{0x2C0, 10, "BNC", "port"},
                          Case{0x300, 3, "BNC", "irq"}, Case{0x300, 2, "BNC", "irq"},
                          Case{0x300, 10, "10baseT", "media"}, Case{0x380, 15, "TP", nullptr}}) {
        std::string msg = test::board_refusal(
            "icl16i", "port = " + std::to_string(c.port) + "\nirq = " + std::to_string(c.irq) +
                          "\nmac = \"00:00:4B:00:00:01\"\nmedia = \"" + c.media + "\"\n");
        if (c.key)
            EXPECT_NE(msg.find(std::string("'") + c.key + "'"), std::string::npos) << msg;
        else
            EXPECT_EQ(msg, "");
    }
}

// The whole census: the ICL board is printed at once, before the report;
// the 3c509 found at the end shows in the report, above the DMA entry.
TEST(Census, IclPrintedDuringTheRunAnd3c509InTheReport) {
    test::Pc pc;
    pc.add<Icl16i>(0x2A0, 15, mac("00:00:4B:01:02:03"), 2);
    pc.add<sim::El3c509>(0x210, 10, mac("00:60:8C:12:34:56"), sim::El3c509::k10baseT);
    auto l = test::lines(pc.run());
    // The keyboard is filed whether or not it answers; it is not this test's.
    std::erase_if(l, [](const std::string &s) { return s.rfind("PC Keyboard", 0) == 0; });
    std::vector<std::string> tail(l.end() - 7, l.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{
                  "icl16_probe: Found ICL EtherTeam 16i at 0x2A0, using IRQ 15, Interface TP",
                  "icl16_probe: Mac address: 00:00:4B:01:02:03", "", "Other probed ISA devices:",
                  "--------------------------------------------------------------",
                  "3com 509 NIC         port=0x210;IRQ=10;Configuration=Jumperless;"
                  "MAC Address=00:60:8C:12:34:56;NIC Port=10baseT;",
                  "DMA channels         port=0x00;"}));
}

} // namespace
