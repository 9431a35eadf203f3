// SMC Ultra and EtherEZ: the board model and the probe that reads it.
#include "harness.h"
#include "port_accesses.h"

#include "sim/models/smc_ultra.h"
#include "src/net/smc.h"

#include <gtest/gtest.h>

namespace {

using sim::SmcUltra;

const sim::Mac kMac = {0x00, 0x00, 0xC0, 0x1A, 0x2B, 0x3C};

SmcUltra::Settings board(uint16_t port, int irq, uint32_t mem, int pages, bool pio = false,
                         bool etherez = false) {
    SmcUltra::Settings s;
    s.etherez = etherez;
    s.port = port;
    s.irq = irq;
    s.mem = mem;
    s.pages = pages;
    s.mac = kMac;
    s.pio = pio;
    return s;
}

// Sixteen byte registers that keep what is written: stands in for boards the
// model cannot be set to be.
struct Latches : sim::Device {
    uint16_t base;
    uint8_t r[16];
    Latches(uint16_t b, std::initializer_list<std::pair<int, uint8_t>> v) : base(b) {
        for (uint8_t &x : r)
            x = 0;
        for (auto [off, val] : v)
            r[off] = val;
    }
    std::string describe() const override { return "latches"; }
    std::vector<sim::IoRange> io_ranges() const override { return {{base, 16}}; }
    uint8_t in8(uint16_t p) override { return r[p - base]; }
    void out8(uint16_t p, uint8_t v) override { r[p - base] = v; }
};

struct Found {
    const char *name;
    SmcUltra::Settings s;
    uint8_t irqreg, addr; // the configuration registers the settings give
    const char *line1, *line2;
};

class SmcFound : public ::testing::TestWithParam<Found> {};

TEST_P(SmcFound, PrintsIdentityConfigurationAndAddress) {
    const Found &c = GetParam();
    test::Pc pc;
    auto &smc = pc.add<SmcUltra>(c.s);
    EXPECT_EQ(smc.config_reg(0x0D), c.irqreg);
    EXPECT_EQ(smc.config_reg(0x0B), c.addr);
    int rc = 0;
    std::string out = pc.call([&] { rc = smc_probe(c.s.port); });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out, std::string(c.line1) + "\n" + c.line2 + "\n" +
                       "smc_probe: MAC Address:  00 00 c0 1a 2b 3c\n");
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, SmcFound,
    ::testing::Values(Found{"UltraRegion0", board(0x240, 0, 0xC6000, 32), 0x00, 0x03,
                            "smc_probe: SMC Ultra found at 0x240, using IRQ 0 ",
                            "smc_probe: Memory: 32 pages at 0xC600"},
                      Found{"UltraBelow16MB", board(0x3E0, 10, 0xFCA000, 64), 0x44, 0x95,
                            "smc_probe: SMC Ultra found at 0x3e0, using IRQ 10 ",
                            "smc_probe: Memory: 64 pages at 0xFCA00"},
                      Found{"EtherEZTopRegion", board(0x200, 15, 0xFE0000, 255, false, true), 0x4C,
                            0xF0, "smc_probe: SMC EtherEZ found at 0x200, using IRQ 15 ",
                            "smc_probe: Memory: 255 pages at 0xFE000"},
                      Found{"EtherEZPio", board(0x300, 5, 0xEE000, 128, true, true), 0x0C, 0x67,
                            "smc_probe: SMC EtherEZ found at 0x300, using IRQ 5 (pio mode)",
                            "smc_probe: Memory: 128 pages at 0xEE00"},
                      Found{"IrqTwoIsNine", board(0x280, 2, 0xD8000, 32), 0x04, 0x0C,
                            "smc_probe: SMC Ultra found at 0x280, using IRQ 9 ",
                            "smc_probe: Memory: 32 pages at 0xD800"}),
    [](const auto &info) { return info.param.name; });

// The port accesses in their order, and what they leave behind: the
// station-address set selected, the interrupt enable set.
TEST(SmcProbe, AccessOrderAndStateLeft) {
    test::Pc pc;
    auto &smc = pc.add<SmcUltra>(board(0x240, 11, 0xD8000, 32));
    pc.start();
    pc.m.out8(0x244, 0x15); // the latch bits of base+0x04 are kept
    auto got = test::texts(test::accesses(pc, 0x240, [] { smc_probe(0x240); }));
    std::vector<std::string> want = {"in8 247 21", "in8 244 15", "out8 244 15"};
    const uint8_t station[8] = {0x00, 0x00, 0xC0, 0x1A, 0x2B, 0x3C, 0x20, 0x9E};
    for (int i = 0; i < 8; i++) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "in8 %X %02X", 0x248 + i, station[i]);
        want.push_back(buf);
    }
    for (int i = 0; i < 6; i++)
        want.push_back(want[3 + i]);
    want.insert(want.end(), {"out8 244 95", "in8 24C 00", "out8 24C 80", "in8 248 00", "in8 24B 0C",
                             "in8 24D 48", "out8 244 15"});
    EXPECT_EQ(got, want);
    EXPECT_EQ(smc.reg(0x04), 0x15);
    EXPECT_EQ(smc.config_reg(0x0C), 0x80);
}

// What is not an SMC board: nothing written, nothing printed.
struct Absent {
    const char *name;
    int idreg; // -1: no board at all
};

class SmcAbsent : public ::testing::TestWithParam<Absent> {};

TEST_P(SmcAbsent, NothingWritten) {
    test::Pc pc;
    if (GetParam().idreg >= 0)
        pc.add<Latches>(0x260, std::initializer_list<std::pair<int, uint8_t>>{
                                   {7, uint8_t(GetParam().idreg)}, {0x0F, 0xFF}});
    int rc = 1;
    auto t = test::accesses(pc, 0x260, [&] { rc = smc_probe(0x260); });
    EXPECT_EQ(pc.out.find("smc_probe"), std::string::npos);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(test::writes(t).empty());
    EXPECT_EQ(t.size(), 2u); // base+0x07 and base+0x04 only
}

INSTANTIATE_TEST_SUITE_P(Boards, SmcAbsent,
                         ::testing::Values(Absent{"EmptySlot", -1}, Absent{"Id30", 0x30},
                                           Absent{"Id00", 0x00}),
                         [](const auto &info) { return info.param.name; });

// A bad checksum stops the probe right after it selected the station set.
TEST(SmcProbe, ChecksumFailureLeavesStationSetSelected) {
    test::Pc pc;
    auto &b = pc.add<Latches>(0x2A0, std::initializer_list<std::pair<int, uint8_t>>{
                                         {4, 0x85}, {7, 0x41}, {8, 0x10}, {15, 0xEE}});
    int rc = 1;
    auto w = test::writes(test::accesses(pc, 0x2A0, [&] { rc = smc_probe(0x2A0); }));
    EXPECT_EQ(pc.out.find("smc_probe"), std::string::npos);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].port, 0x2A4u);
    EXPECT_EQ(b.r[4], 0x05);
}

// The board drives its line only once the interrupt enable is set.
TEST(SmcModel, InterruptLineFollowsEnableAndConfiguration) {
    test::Pc pc;
    pc.add<SmcUltra>(board(0x240, 11, 0xD8000, 32));
    pc.start();
    sim::Machine &m = pc.m;
    m.out8(0x250 + 0x0F, 0x40); // IMR: remote DMA complete
    m.out8(0x250 + 0x0A, 0);
    m.out8(0x250 + 0x0B, 0);
    m.out8(0x250, 0x0A); // zero-length remote read: complete at once
    EXPECT_FALSE(m.irq_level(11));
    pc.call([] { smc_probe(0x240); });
    EXPECT_TRUE(m.irq_level(11));
    m.out8(0x244, 0x80); // configuration set: move the board to IRQ 3
    m.out8(0x24D, 0x08);
    EXPECT_FALSE(m.irq_level(11));
    EXPECT_TRUE(m.irq_level(3));
}

// Bit 7 of the control register holds the controller in reset for as long
// as it is set: it takes no register writes meanwhile and reports the reset
// once released.
TEST(SmcModel, ResetBitHoldsTheController) {
    test::Pc pc;
    pc.add<SmcUltra>(board(0x240, 11, 0xD8000, 32));
    pc.start();
    sim::Machine &m = pc.m;
    m.out8(0x250, 0x22); // start: the reset status clears
    ASSERT_EQ(m.in8(0x257), 0x00);
    m.out8(0x240, 0x80 | 0x2C);
    EXPECT_EQ(m.in8(0x257), 0x00) << "not reported while held";
    m.out8(0x250, 0x22);
    m.out8(0x25F, 0x40);
    EXPECT_EQ(m.in8(0x250), 0x21);
    m.out8(0x240, 0x2C);
    EXPECT_EQ(m.in8(0x257), 0x80);
    m.out8(0x250, 0xA1); // page 2: the mask stayed clear
    EXPECT_EQ(m.in8(0x25F), 0x80);
}

// The shared memory answers at its configured address and size once the
// control register enables it.
TEST(SmcModel, SharedMemoryWindow) {
    test::Pc pc;
    pc.add<SmcUltra>(board(0x240, 11, 0xD8000, 32));
    pc.start();
    sim::Machine &m = pc.m;
    m.mem_write8(0xD8010, 0x5A);
    EXPECT_EQ(m.mem_read8(0xD8010), 0xFF);
    m.out8(0x240, 0x40 | 0x2C); // memory enable
    m.mem_write8(0xD8010, 0x5A);
    EXPECT_EQ(m.mem_read8(0xD8010), 0x5A);
    EXPECT_EQ(m.mem_read8(0xD9FFF), 0x00);
    EXPECT_EQ(m.mem_read8(0xDA000), 0xFF); // 32 pages end here
}

struct Refused {
    const char *key;
    int64_t value;
};

class SmcRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(SmcRefused, NamesTheKey) {
    const char keys[] =
        "port = 0x240\nirq = 10\nmem = 0xD0000\npages = 32\nmac = \"00:00:C0:1A:2B:3C\"\n";
    std::string msg =
        test::board_refusal("smc-ultra", test::with_last(keys, GetParam().key, GetParam().value));
    EXPECT_EQ(msg.rfind("m.toml:8: smc-ultra: '" + std::string(GetParam().key) + "'", 0), 0u)
        << msg;
}

INSTANTIATE_TEST_SUITE_P(Values, SmcRefused,
                         ::testing::Values(Refused{"irq", 4}, Refused{"irq", 12}, Refused{"irq", 1},
                                           Refused{"mem", 0xD1000},  // not at an 8 KB step
                                           Refused{"mem", 0xA0000},  // below the first region
                                           Refused{"mem", 0x100000}, // between the regions
                                           Refused{"mem", 0xFBE000}, Refused{"pages", 16},
                                           Refused{"pages", 256}, Refused{"port", 0x250}));

} // namespace
