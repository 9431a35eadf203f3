// HP PC LAN Adapter Plus: the board model and the probe that reads it.
#include "harness.h"
#include "port_accesses.h"

#include "sim/models/hp_plus.h"
#include "sim/models/smc_ultra.h"
#include "src/net/hp-plus.h"

#include <gtest/gtest.h>

namespace {

using sim::HpPlus;

HpPlus::Settings board(uint16_t port, int irq, uint32_t mem, uint16_t card_id = 0x0534,
                       bool bad_checksum = false) {
    HpPlus::Settings s;
    s.port = port;
    s.irq = irq;
    s.mem = mem;
    s.mac = {0x08, 0x00, 0x09, 0xAB, 0xCD, 0xEF};
    s.card_id = card_id;
    s.bad_checksum = bad_checksum;
    return s;
}

struct Found {
    const char *name;
    HpPlus::Settings s;
    const char *line1;
};

class HpFound : public ::testing::TestWithParam<Found> {};

// Lower-case port and card ID, upper-case memory and address bytes.
TEST_P(HpFound, PrintsTwoLines) {
    const Found &c = GetParam();
    test::Pc pc;
    pc.add<HpPlus>(c.s);
    int rc = 0;
    std::string out = pc.call([&] { rc = hpplus_probe(c.s.port); });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out, std::string(c.line1) + "\nhpplus_probe: MAC Address: 08:00:09:AB:CD:EF\n");
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, HpFound,
    ::testing::Values(
        Found{"SharedMemory", board(0x2C0, 12, 0xD0000, 0xBEEF),
              "hpplus_probe: Found HP+ NIC at 0x2c0, using IRQ 12, ID beef, Memory 0xD000"},
        Found{"ProgrammedIo", board(0x200, 3, 0),
              "hpplus_probe: Found HP+ NIC at 0x200, using IRQ 3, ID 0534, Programmed I/O"},
        Found{"IrqTwoIsNine", board(0x340, 2, 0xCA000, 0x0007),
              "hpplus_probe: Found HP+ NIC at 0x340, using IRQ 9, ID 0007, Memory 0xCA00"}),
    [](const auto &info) { return info.param.name; });

// The order of the accesses: nothing is written before both identification
// registers match, and the card is left on page 2.
TEST(HpProbe, AccessOrder) {
    test::Pc pc;
    auto &hp = pc.add<HpPlus>(board(0x2C0, 12, 0xD0000));
    auto got = test::texts(test::accesses(pc, 0x2C0, [] { hpplus_probe(0x2C0); }));
    std::vector<std::string> want = {
        "in16 2C0 4850", "in16 2C2 5300", "out16 2C2 01", "in8 2C8 08", "in8 2C9 00",
        "in8 2CA 09",    "in8 2CB AB",    "in8 2CC CD",   "in8 2CD EF", "in8 2CE 87",
        "out16 2C2 06",  "in16 2CC 534",  "out16 2C2 02", "in8 2CD 0C", "in16 2C4 40",
        "in8 2C9 D0",    "in8 2CA 00", // a word read at an odd port is two byte cycles
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(hp.page(), 2);
}

// The memory base is the low byte of the word at base+0x09, moved up: a
// zero low byte means programmed I/O even with bit 6 set, and the high byte
// does not matter.
TEST(HpProbe, MemoryFromLowByteOnly) {
    test::Pc pc;
    pc.add<HpPlus>(board(0x2C0, 12, 0xD0000));
    pc.start();
    pc.m.out16(0x2C2, 2);
    pc.m.out8(0x2CA, 0x77);
    EXPECT_NE(pc.call([] { hpplus_probe(0x2C0); }).find("ID 0534, Memory 0xD000\n"),
              std::string::npos);
    pc.m.out8(0x2C9, 0x00);
    EXPECT_NE(pc.call([] { hpplus_probe(0x2C0); }).find("ID 0534, Programmed I/O\n"),
              std::string::npos);
}

TEST(HpProbe, BadChecksumPrintsOneLineAndStaysOnPage1) {
    test::Pc pc;
    auto &hp = pc.add<HpPlus>(board(0x2E0, 5, 0, 0x0534, true));
    int rc = 1;
    auto w = test::writes(test::accesses(pc, 0x2E0, [&] { rc = hpplus_probe(0x2E0); }));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(pc.out.substr(pc.out.find("hpplus")), "hpplus_probe: Invalid checksum at 0x2e0\n");
    EXPECT_EQ(test::texts(w), std::vector<std::string>{"out16 2E2 01"});
    EXPECT_EQ(hp.page(), 1);
}

// Stand-in for boards that show other identification values: a 16-bit
// register file keeping what is written.
struct Words : sim::Device {
    uint8_t r[16] = {};
    Words(uint16_t id, uint16_t paging) {
        r[0] = uint8_t(id), r[1] = uint8_t(id >> 8);
        r[2] = uint8_t(paging), r[3] = uint8_t(paging >> 8);
    }
    std::string describe() const override { return "words"; }
    std::vector<sim::IoRange> io_ranges() const override { return {{0x260, 16}}; }
    bool decodes16(uint16_t p) const override { return p % 2 == 0; }
    uint8_t in8(uint16_t p) override { return r[p - 0x260]; }
    void out8(uint16_t p, uint8_t v) override { r[p - 0x260] = v; }
    uint16_t in16(uint16_t p) override { return uint16_t(in8(p) | in8(uint16_t(p + 1)) << 8); }
    void out16(uint16_t p, uint16_t v) override {
        out8(p, uint8_t(v)), out8(uint16_t(p + 1), uint8_t(v >> 8));
    }
};

// Only bits 4-15 of the paging register identify the card. A register file
// that passes reads zeros on page 1, so its checksum fails: the line shows
// that identification passed.
struct Ident {
    uint16_t id, paging;
    bool passes;
};

class HpIdent : public ::testing::TestWithParam<Ident> {};

TEST_P(HpIdent, PagingLowBitsIgnored) {
    const Ident &c = GetParam();
    test::Pc pc;
    pc.add<Words>(c.id, c.paging);
    auto t = test::accesses(pc, 0x260, [] { hpplus_probe(0x260); });
    if (c.passes) {
        EXPECT_NE(pc.out.find("hpplus_probe: Invalid checksum at 0x260\n"), std::string::npos);
    } else {
        EXPECT_EQ(pc.out.find("hpplus_probe"), std::string::npos);
        EXPECT_TRUE(test::writes(t).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Values, HpIdent,
                         ::testing::Values(Ident{0x4850, 0x5300, true}, Ident{0x4850, 0x5307, true},
                                           Ident{0x4850, 0x530F, true},
                                           Ident{0x4850, 0x5310, false},
                                           Ident{0x4850, 0x5200, false},
                                           Ident{0x5048, 0x5300, false},
                                           Ident{0x4851, 0x5300, false}));

// An empty slot reads 0xFFFF (nobody answers the word cycle, so the bus
// makes it two byte cycles): no write.
TEST(HpProbe, EmptySlotOneRead) {
    test::Pc pc;
    auto t = test::accesses(pc, 0x300, [] { EXPECT_EQ(hpplus_probe(0x300), 0); });
    EXPECT_EQ(test::texts(t), (std::vector<std::string>{"in8 300 FF", "in8 301 FF"}));
}

// The board follows its hardware page: the IRQ register moves the line.
TEST(HpModel, InterruptLineFollowsHardwarePage) {
    test::Pc pc;
    pc.add<HpPlus>(board(0x2C0, 12, 0));
    pc.start();
    sim::Machine &m = pc.m;
    m.out8(0x2D0 + 0x0F, 0x40); // IMR: remote DMA complete
    m.out8(0x2D0 + 0x0A, 0);
    m.out8(0x2D0 + 0x0B, 0);
    m.out8(0x2D0, 0x0A);
    EXPECT_TRUE(m.irq_level(12));
    m.out16(0x2C2, 2);
    m.out8(0x2CD, 10);
    EXPECT_FALSE(m.irq_level(12));
    EXPECT_TRUE(m.irq_level(10));
}

struct Refused {
    const char *key;
    int64_t value;
};

class HpRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(HpRefused, NamesTheKey) {
    const char keys[] = "port = 0x2C0\nirq = 12\nmem = 0\nmac = \"08:00:09:AB:CD:EF\"\n";
    std::string msg =
        test::board_refusal("hp-plus", test::with_last(keys, GetParam().key, GetParam().value));
    EXPECT_EQ(msg.rfind("m.toml:7: hp-plus: '" + std::string(GetParam().key) + "'", 0), 0u) << msg;
}

INSTANTIATE_TEST_SUITE_P(Values, HpRefused,
                         ::testing::Values(Refused{"irq", 6}, Refused{"irq", 1}, Refused{"irq", 14},
                                           Refused{"mem", 0xD0800}, Refused{"mem", 0x100000},
                                           Refused{"card_id", 0x10000}, Refused{"port", 0x2C8}));

} // namespace

// In a whole run each board is found once, by its own probe, SMC first;
// neither probe takes the other's board for its own.
TEST(SmcHpRun, EachBoardFoundOnce) {
    test::Pc pc;
    sim::SmcUltra::Settings smc;
    smc.port = 0x240, smc.irq = 11, smc.mem = 0xD8000, smc.pages = 32;
    smc.mac = {0x00, 0x00, 0xC0, 0x1A, 0x2B, 0x3C};
    pc.add<sim::SmcUltra>(smc);
    pc.add<HpPlus>(board(0x2C0, 12, 0));
    std::vector<std::string> found;
    for (auto &l : test::lines(pc.run()))
        if (l.rfind("smc_probe", 0) == 0 || l.rfind("hpplus_probe", 0) == 0) found.push_back(l);
    EXPECT_EQ(
        found,
        (std::vector<std::string>{
            "smc_probe: SMC Ultra found at 0x240, using IRQ 11 ",
            "smc_probe: Memory: 32 pages at 0xD800", "smc_probe: MAC Address:  00 00 c0 1a 2b 3c",
            "hpplus_probe: Found HP+ NIC at 0x2c0, using IRQ 12, ID 0534, Programmed I/O",
            "hpplus_probe: MAC Address: 08:00:09:AB:CD:EF"}));
}
