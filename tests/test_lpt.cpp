// Parallel ports.
#include "harness.h"
#include "port_accesses.h"

#include "sim/models/parallel.h"
#include "src/dev.h"
#include "src/lpt.h"

#include <gtest/gtest.h>

namespace {

struct LptCase {
    int port;
    uint8_t stuck_high, stuck_low;
    const char *line; // report line, null when not found
};

class LptProbe : public ::testing::TestWithParam<LptCase> {};

TEST_P(LptProbe, FoundOnlyWhenEveryPatternHolds) {
    const LptCase &c = GetParam();
    test::Pc pc;
    auto &lpt = pc.add<sim::Parallel>(uint16_t(c.port), c.stuck_high, c.stuck_low);
    int found = 0;
    std::string report = pc.call([&] {
        init_dev();
        found = lpt_probe(c.port);
        dump_devices();
    });
    auto l = test::lines(report);
    if (c.line) {
        EXPECT_EQ(found, 1);
        ASSERT_EQ(l.size(), 4u);
        EXPECT_EQ(l[3], c.line);
        EXPECT_EQ(lpt.data_latch(), 0x00);
    } else {
        EXPECT_EQ(found, 0);
        EXPECT_EQ(l.size(), 3u);
    }
    EXPECT_EQ(lpt.control(), 0x00);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LptProbe,
    ::testing::Values(LptCase{0x3BC, 0, 0, "PC Parallel port     port=0x3BC;Mode=Polling;"},
                      LptCase{0x378, 0, 0, "PC Parallel port     port=0x378;IRQ=7;Mode=IRQ;"},
                      LptCase{0x278, 0, 0, "PC Parallel port     port=0x278;IRQ=5;Mode=IRQ;"},
                      // One stuck data line fails its walking pattern.
                      LptCase{0x378, 0x10, 0, nullptr}, LptCase{0x378, 0, 0x80, nullptr},
                      LptCase{0x278, 0x01, 0, nullptr}));

// The control register cleared, then the eighteen patterns in their order,
// each read back after 1 ms, and the latch cleared last.
TEST(LptProbe, PatternsInTheirOrder) {
    test::Pc pc;
    pc.add<sim::Parallel>(0x378, 0, 0);
    auto got = test::steps(
        pc, [] { lpt_probe(0x378); }, [](unsigned p) { return p >= 0x378 && p < 0x37B; });
    std::vector<std::string> want = {"out8 37A 00"};
    for (const char *p : {"55", "AA", "FE", "FD", "FB", "F7", "EF", "DF", "BF", "7F", "01", "02",
                          "04", "08", "10", "20", "40", "80"})
        want.insert(want.end(), {std::string("out8 378 ") + p, "delay 1", "in8 378"});
    want.push_back("out8 378 00");
    EXPECT_EQ(got, want);
}

// Nothing at the port: the bus floats 0xFF, the first pattern fails after
// ten reads, 1 ms apart.
TEST(LptProbe, EmptyPortCostsTenReadsOfTheFirstPattern) {
    test::Pc pc;
    pc.call([] { EXPECT_EQ(lpt_probe(0x378), 0); });
    int reads = 0, delays = 0;
    for (auto &t : pc.trace()) {
        if (t.op == "in8" && t.port == 0x378) {
            reads++;
            EXPECT_EQ(t.value, 0xFFu);
        }
        if (t.op == "delay") delays++;
        if (t.op == "out8" && t.port == 0x378) {
            EXPECT_EQ(t.value, 0x55u);
        }
    }
    EXPECT_EQ(reads, 10);
    EXPECT_EQ(delays, 10);
}

// A latch that settles late still passes if it shows the pattern within
// the ten tries.
struct SlowLatch : sim::Device {
    std::string describe() const override { return "slow latch"; }
    std::vector<sim::IoRange> io_ranges() const override { return {{0x278, 8}}; }
    void out8(uint16_t port, uint8_t v) override {
        if (port == 0x278) data = v, reads_since_write = 0;
    }
    uint8_t in8(uint16_t port) override {
        if (port != 0x278) return 0xFF;
        return ++reads_since_write < 9 ? uint8_t(~data) : data;
    }
    uint8_t data = 0;
    int reads_since_write = 0;
};

TEST(LptProbe, PatternShowingOnTheNinthReadPasses) {
    test::Pc pc;
    pc.add<SlowLatch>();
    pc.call([] { EXPECT_EQ(lpt_probe(0x278), 1); });
}

// --- the port's registers -----------------------------------------------------

struct RegisterCase {
    const char *name;
    bool bidirectional;
    uint8_t control;      // written to base+2
    uint8_t control_read; // base+2 read back
    uint8_t data_read;    // base+0 with 0x5A in the latch
};

class LptRegisters : public ::testing::TestWithParam<RegisterCase> {};

// The IBM adapter reads its control bits 0-4 back with the rest high and
// the data latch always drives the lines; a bidirectional port reads its
// direction bit back too, and with it set lets go of the lines, which
// nothing on the cable drives. The status register shows no printer.
TEST_P(LptRegisters, ReadBackAsTheAdapterDoes) {
    const RegisterCase &c = GetParam();
    test::Pc pc;
    pc.add<sim::Parallel>(0x378, 0, 0, c.bidirectional);
    pc.start();
    pc.m.out8(0x378, 0x5A);
    pc.m.out8(0x37A, c.control);
    EXPECT_EQ(pc.m.in8(0x37A), c.control_read);
    EXPECT_EQ(pc.m.in8(0x378), c.data_read);
    EXPECT_EQ(pc.m.in8(0x379), 0x7F);
    pc.m.out8(0x37A, 0x0C);
    EXPECT_EQ(pc.m.in8(0x378), 0x5A) << "the latch kept its byte";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LptRegisters,
    ::testing::Values(RegisterCase{"ibm_cleared", false, 0x00, 0xE0, 0x5A},
                      RegisterCase{"ibm_all_set", false, 0xFF, 0xFF, 0x5A},
                      RegisterCase{"ibm_bit5_ignored", false, 0x25, 0xE5, 0x5A},
                      RegisterCase{"bidir_output", true, 0x0C, 0xCC, 0x5A},
                      RegisterCase{"bidir_input", true, 0x2C, 0xEC, 0xFF},
                      RegisterCase{"bidir_top_bits_high", true, 0xC4, 0xC4, 0x5A}),
    [](const auto &info) { return std::string(info.param.name); });

// A bidirectional port left in input mode is still found: the probe clears
// the control register, direction bit included, before its patterns.
TEST(LptProbe, BidirectionalPortLeftInInputModeIsFound) {
    test::Pc pc;
    pc.add<sim::Parallel>(0x278, 0, 0, true);
    pc.start();
    pc.m.out8(0x27A, 0x20);
    pc.call([] { EXPECT_EQ(lpt_probe(0x278), 1); });
}

} // namespace
