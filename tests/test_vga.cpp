// The VGA's registers in mode 3, and what the network probes that sweep
// 0x3C0 find there.
#include "harness.h"
#include "port_accesses.h"

#include "sim/models/vga.h"
#include "src/dev.h"
#include "src/net/ne.h"
#include "src/net/smc.h"
#include "src/net/wd.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

struct VgaPc : test::Pc {
    VgaPc() {
        add<sim::Vga>();
        start();
    }
    unsigned in(uint16_t port) { return m.in8(port); }
    void out(uint16_t port, uint8_t v) { m.out8(port, v); }
    // Attribute register `index` through the address/data flip-flop, with
    // the palette address source bit as given.
    unsigned attr(uint8_t index, uint8_t source = 0x20) {
        in(0x3DA);
        out(0x3C0, index | source);
        return in(0x3C1);
    }
    std::vector<unsigned> dac(uint8_t entry, int count) {
        out(0x3C7, entry);
        std::vector<unsigned> v;
        for (int i = 0; i < 3 * count; i++)
            v.push_back(in(0x3C9));
        return v;
    }
};

// --- attribute controller ----------------------------------------------------

TEST(VgaAttribute, WritesAlternateAddressAndDataUntilStatusResetsTheFlipFlop) {
    VgaPc pc;
    pc.in(0x3DA);
    pc.out(0x3C0, 0x11); // address: overscan, palette open to the processor
    EXPECT_EQ(pc.in(0x3C0), 0x11u) << "reading the address does not turn the flip-flop";
    pc.out(0x3C0, 0x2A); // data
    pc.out(0x3C0, 0x33); // address again: colour select with the source bit
    EXPECT_EQ(pc.in(0x3C0), 0x33u);
    pc.in(0x3DA); // back to address before any data was written
    pc.out(0x3C0, 0x31);
    EXPECT_EQ(pc.in(0x3C1), 0x2Au);
    EXPECT_EQ(pc.attr(0x13), 0x08u) << "pel panning kept: 0x31 went to the address";
}

TEST(VgaAttribute, PaletteTakesWritesOnlyWhileOpenToTheProcessor) {
    VgaPc pc;
    pc.attr(0x06);
    pc.out(0x3C0, 0x3F); // palette shown: lost
    EXPECT_EQ(pc.attr(0x06), 0x14u);
    pc.attr(0x06, 0x00);
    pc.out(0x3C0, 0xFF); // palette open: kept, six bits
    EXPECT_EQ(pc.attr(0x06, 0x00), 0x3Fu);
    pc.attr(0x10);
    pc.out(0x3C0, 0x01); // mode control is written either way
    EXPECT_EQ(pc.attr(0x10), 0x01u);
}

// --- DAC ---------------------------------------------------------------------

TEST(VgaDac, ThreeComponentsAnEntryWithTheAddressSteppingOn) {
    VgaPc pc;
    EXPECT_EQ(pc.dac(0x14, 2), (std::vector<unsigned>{0x2A, 0x15, 0x00, 0x2A, 0x15, 0x2A}))
        << "brown and the next EGA colour of the mode 3 palette";
    EXPECT_EQ(pc.in(0x3C7), 0x03u) << "read mode";
    EXPECT_EQ(pc.in(0x3C8), 0x17u) << "one past the entry fetched into the holding register";

    pc.out(0x3C8, 0xFF);
    EXPECT_EQ(pc.in(0x3C7), 0x00u) << "write mode";
    for (uint8_t v : {0x01, 0x02, 0xFF, 0x04, 0x05}) // entry 255, then 0 partly
        pc.out(0x3C9, v);
    EXPECT_EQ(pc.in(0x3C8), 0x00u) << "wrapped round after entry 255";
    EXPECT_EQ(pc.dac(0xFF, 2), (std::vector<unsigned>{0x01, 0x02, 0x3F, 0x00, 0x00, 0x00}))
        << "entry 0 not written until its third component";
}

TEST(VgaDac, ReadsOfTheDataPortMoveTheAddress) {
    VgaPc pc;
    pc.out(0x3C7, 0x01);
    for (int i = 0; i < 4; i++)
        pc.in(0x3C9);
    EXPECT_EQ(pc.in(0x3C8), 0x03u) << "entry 1 and one component of entry 2 read";
    EXPECT_EQ(pc.in(0x3C9), 0x2Au) << "green of entry 2";
    EXPECT_EQ(pc.in(0x3C6), 0xFFu) << "pel mask";
}

// --- indexed register files --------------------------------------------------

struct IndexedCase {
    const char *name;
    uint16_t index_port;
    uint8_t index_bits;
    uint8_t reg;
    uint8_t mode3;
    uint8_t write;
    uint8_t read_back;
};

void PrintTo(const IndexedCase &c, std::ostream *os) {
    *os << c.name;
}

class VgaIndexed : public ::testing::TestWithParam<IndexedCase> {};

TEST_P(VgaIndexed, ModeThreeValueAndTheBitsKept) {
    const IndexedCase &c = GetParam();
    VgaPc pc;
    const uint16_t data = c.index_port + 1;
    pc.out(c.index_port, 0xFF);
    EXPECT_EQ(pc.in(c.index_port), c.index_bits);
    pc.out(c.index_port, c.reg);
    EXPECT_EQ(pc.in(data), c.mode3);
    pc.out(data, c.write);
    EXPECT_EQ(pc.in(data), c.read_back);
}

INSTANTIATE_TEST_SUITE_P(
    Registers, VgaIndexed,
    ::testing::Values(IndexedCase{"sequencer_memory_mode", 0x3C4, 0x07, 0x04, 0x02, 0xFF, 0x0E},
                      IndexedCase{"sequencer_map_mask", 0x3C4, 0x07, 0x02, 0x03, 0x05, 0x05},
                      IndexedCase{"graphics_misc", 0x3CE, 0x0F, 0x06, 0x0E, 0xFF, 0x0F},
                      IndexedCase{"graphics_bit_mask", 0x3CE, 0x0F, 0x08, 0xFF, 0x5A, 0x5A},
                      IndexedCase{"crtc_cursor_low", 0x3D4, 0x1F, 0x0F, 0x00, 0x42, 0x42},
                      IndexedCase{"crtc_line_compare", 0x3D4, 0x1F, 0x18, 0xFF, 0x10, 0x10},
                      IndexedCase{"crtc_protected_total", 0x3D4, 0x1F, 0x00, 0x5F, 0x12, 0x5F},
                      IndexedCase{"crtc_protected_overflow", 0x3D4, 0x1F, 0x07, 0x1F, 0x00, 0x0F}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(VgaCrtc, ClearingTheProtectBitOpensTheTimingRegisters) {
    VgaPc pc;
    pc.out(0x3D4, 0x11);
    pc.out(0x3D5, 0x0E);
    pc.out(0x3D4, 0x00);
    pc.out(0x3D5, 0x12);
    EXPECT_EQ(pc.in(0x3D5), 0x12u);
}

// --- decoding ----------------------------------------------------------------

TEST(VgaPorts, UndecodedPortsFloatAndTakeNoWrites) {
    VgaPc pc;
    for (uint16_t port : {0x3C3, 0x3CB, 0x3CD, 0x3D0, 0x3D1, 0x3D2, 0x3D3, 0x3D6, 0x3D7, 0x3D8,
                          0x3D9, 0x3DB, 0x3DC, 0x3DD, 0x3DE, 0x3DF}) {
        pc.out(port, 0x00);
        EXPECT_EQ(pc.in(port), 0xFFu) << std::hex << port;
    }
    EXPECT_EQ(pc.in(0x3CC), 0x67u) << "misc output untouched";
    EXPECT_EQ(pc.in(0x3CA), 0x00u) << "feature control untouched";
}

TEST(VgaPorts, MiscOutputMovesTheCrtcAndStatusToTheMonochromeAddresses) {
    VgaPc pc;
    pc.out(0x3C2, 0x66);
    EXPECT_EQ(pc.in(0x3D4), 0xFFu);
    EXPECT_EQ(pc.in(0x3CC), 0x66u);
    pc.out(0x3B4, 0x0A);
    EXPECT_EQ(pc.in(0x3B5), 0x0Du) << "cursor start";
    pc.out(0x3BA, 0x03);
    EXPECT_EQ(pc.in(0x3CA), 0x03u) << "feature control written at the status port";
    pc.out(0x3C2, 0x67);
    EXPECT_EQ(pc.in(0x3D4), 0x0Au);
    EXPECT_EQ(pc.in(0x3B4), 0xFFu);
}

// --- the network probes at 0x3C0 --------------------------------------------

struct ProbeCase {
    const char *name;
    std::function<int()> probe;
    std::vector<std::string> accesses;
};

void PrintTo(const ProbeCase &c, std::ostream *os) {
    *os << c.name;
}

class VgaUnderProbe : public ::testing::TestWithParam<ProbeCase> {};

// Each probe takes the VGA for no card, stops where the VGA's answers part
// from its card's, and leaves the display as it was: palette shown, palette
// and DAC unchanged.
TEST_P(VgaUnderProbe, NoCardAndTheDisplayUntouched) {
    const ProbeCase &c = GetParam();
    VgaPc pc;
    int result = -1;
    auto seen = test::texts(test::accesses(pc, 0x3C0, [&] {
        init_dev();
        result = c.probe();
    }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen, c.accesses);
    EXPECT_EQ(pc.in(0x3C0) & 0x20, 0x20u) << "palette still shown";
    EXPECT_EQ(pc.attr(0x00), 0x00u);
    EXPECT_EQ(pc.attr(0x01), 0x01u);
    EXPECT_EQ(pc.dac(0x00, 1), (std::vector<unsigned>{0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Probes, VgaUnderProbe,
    ::testing::Values(
        // 0x3CD is not decoded: the tally counter the probe looks for would
        // read 0 there the second time.
        ProbeCase{"ne",
                  [] { return ne_probe(0x3C0); },
                  {"in8 3C0 20", "out8 3C0 61", "in8 3CD FF", "out8 3CD FF", "out8 3C0 20",
                   "in8 3CD FF", "in8 3CD FF", "out8 3C0 20", "out8 3CD FF"}},
        // The DAC state and the sequencer address read as no model number.
        ProbeCase{"smc", [] { return smc_probe(0x3C0); }, {"in8 3C7 00", "in8 3C4 00"}},
        // The eight bytes from the DAC write address to the graphics data sum
        // to 0x6D, not 0xFF.
        ProbeCase{"wd",
                  [] { return wd_probe(0x3C0); },
                  {"in8 3C8 00", "in8 3C9 00", "in8 3CA 00", "in8 3CB FF", "in8 3CC 67",
                   "in8 3CD FF", "in8 3CE 08", "in8 3CF FF", "in8 3C8 00", "in8 3C9 00"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The whole census, every probe that sweeps these ports included, leaves
// mode 3 as the BIOS set it.
TEST(VgaUnderProbe, CensusLeavesModeThree) {
    VgaPc pc;
    pc.run();
    EXPECT_EQ(pc.in(0x3CC), 0x67u);
    EXPECT_EQ(pc.in(0x3C6), 0xFFu);
    for (uint8_t i = 0; i < 0x15; i++) {
        static const uint8_t mode3[0x15] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14,
                                            0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
                                            0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
        EXPECT_EQ(pc.attr(i), mode3[i]) << int(i);
    }
    EXPECT_EQ(pc.in(0x3C0) & 0x20, 0x20u) << "palette still shown";
    EXPECT_EQ(pc.dac(0x38, 2), (std::vector<unsigned>{0x15, 0x15, 0x15, 0x15, 0x15, 0x3F}));
}

} // namespace
