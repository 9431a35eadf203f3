// The DP8390 controller on its own, with a plain local memory.
#include "sim/dp8390.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Nic {
    explicit Nic(const sim::Dp8390::Chip &variant = sim::Dp8390::kDp8390)
        : chip(hooks(), variant) {}
    sim::Dp8390::Hooks hooks() {
        return {[this](uint16_t a) { return mem[a]; },
                [this](uint16_t a, uint8_t v) { mem[a] = v; },
                [this](bool level) { edges.push_back(level); }, nullptr};
    }
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x10000, 0);
    std::vector<bool> edges;
    sim::Dp8390 chip;
    void remote(uint8_t command, uint16_t addr, uint16_t count) {
        chip.write(0x00, 0x21);
        chip.write(0x08, uint8_t(addr));
        chip.write(0x09, uint8_t(addr >> 8));
        chip.write(0x0A, uint8_t(count));
        chip.write(0x0B, uint8_t(count >> 8));
        chip.write(0x00, command);
    }
};

TEST(Dp8390, ResetStateAndStart) {
    Nic n;
    EXPECT_EQ(n.chip.read(0x00), 0x21);
    EXPECT_EQ(n.chip.read(0x07) & 0x80, 0x80);
    n.chip.write(0x07, 0xFF); // the reset bit is not cleared by writing it
    EXPECT_EQ(n.chip.read(0x07) & 0x80, 0x80);
    n.chip.write(0x00, 0x22); // start
    EXPECT_EQ(n.chip.read(0x07) & 0x80, 0);
    n.chip.write(0x00, 0x21); // stop
    EXPECT_EQ(n.chip.read(0x07) & 0x80, 0x80);
}

TEST(Dp8390, RemoteReadDeliversMemoryAndCompletes) {
    Nic n;
    for (int i = 0; i < 4; i++)
        n.mem[0x4000 + i] = uint8_t(0xA0 + i);
    n.remote(0x0A, 0x4000, 3);
    EXPECT_EQ(n.chip.dma_read8(), 0xA0);
    EXPECT_EQ(n.chip.dma_read8(), 0xA1);
    EXPECT_EQ(n.chip.read(0x07) & 0x40, 0);
    EXPECT_EQ(n.chip.dma_read8(), 0xA2);
    EXPECT_EQ(n.chip.read(0x07) & 0x40, 0x40);
    n.chip.write(0x0E, 0x49); // word transfers
    n.remote(0x0A, 0x4000, 4);
    EXPECT_EQ(n.chip.dma_read16(), 0xA1A0);
    EXPECT_EQ(n.chip.dma_read16(), 0xA3A2);
}

TEST(Dp8390, ZeroCountRemoteReadInterruptsAtOnceWhenUnmasked) {
    Nic n;
    n.chip.write(0x07, 0xFF);
    n.chip.write(0x0F, 0x50);
    n.remote(0x0A, 0, 0);
    EXPECT_TRUE(n.chip.interrupt_output());
    ASSERT_EQ(n.edges, std::vector<bool>{true});
    n.chip.write(0x0F, 0x00); // masking drops the output
    EXPECT_EQ(n.edges, (std::vector<bool>{true, false}));
    n.chip.write(0x0F, 0x40);
    n.chip.write(0x07, 0x40); // acknowledging drops it too
    EXPECT_EQ(n.edges, (std::vector<bool>{true, false, true, false}));
}

TEST(Dp8390, PagesSeparateTalliesFromMulticastRegisters) {
    Nic n;
    n.chip.write(0x00, 0x61);
    n.chip.write(0x0D, 0xFF); // MAR5
    EXPECT_EQ(n.chip.read(0x0D), 0xFF);
    n.chip.write(0x00, 0x21);
    EXPECT_EQ(n.chip.read(0x0D), 0); // CNTR0
    n.chip.write(0x0D, 0x02);        // TCR
    n.chip.write(0x00, 0xA1);        // page 2
    EXPECT_EQ(n.chip.read(0x0D), 0xE2);
    n.chip.write(0x00, 0x61);
    EXPECT_EQ(n.chip.read(0x0D), 0xFF);
}

TEST(Dp8390, ResetInputHeldThenReleased) {
    Nic n;
    n.chip.write(0x00, 0x22);
    n.chip.write(0x0F, 0x40);
    n.chip.set_reset(true);
    EXPECT_EQ(n.chip.read(0x07), 0x00); // the reset is not reported yet
    n.chip.write(0x0F, 0x7F);           // ignored while held
    EXPECT_EQ(n.chip.read(0x00), 0x21);
    n.chip.set_reset(false);
    EXPECT_EQ(n.chip.read(0x07), 0x80);
    EXPECT_EQ(n.chip.imr(), 0);
    n.chip.write(0x0F, 0x40);
    EXPECT_EQ(n.chip.imr(), 0x40);
}

TEST(Dp8390, ResetEndsATransmissionWithoutCompletion) {
    std::vector<std::function<void()>> later;
    std::vector<uint8_t> mem(0x10000, 0);
    sim::Dp8390 chip{
        {[&](uint16_t a) { return mem[a]; }, [&](uint16_t a, uint8_t v) { mem[a] = v; }, nullptr,
         [&](sim::Time, std::function<void()> fn) { later.push_back(std::move(fn)); }}};
    for (bool reset_between : {false, true}) {
        chip.write(0x07, 0xFF);
        chip.write(0x00, 0x22);
        chip.write(0x05, 60);
        chip.write(0x00, 0x26); // transmit
        ASSERT_EQ(later.size(), 1u);
        if (reset_between) chip.reset();
        later[0]();
        later.clear();
        EXPECT_EQ((chip.read(0x07) & 0x02) != 0, !reset_between);
    }
}

// TXP reads 1 while the frame goes out, whatever is written to the
// command register meanwhile, and clears when the frame has been sent; a
// stop command takes effect once the frame is out.
TEST(Dp8390, TransmitBitHeldUntilTheFrameIsSent) {
    std::vector<std::function<void()>> later;
    std::vector<uint8_t> mem(0x10000, 0);
    sim::Dp8390 chip{
        {[&](uint16_t a) { return mem[a]; }, [&](uint16_t a, uint8_t v) { mem[a] = v; }, nullptr,
         [&](sim::Time, std::function<void()> fn) { later.push_back(std::move(fn)); }}};
    chip.write(0x00, 0x22);
    chip.write(0x05, 60);
    chip.write(0x00, 0x26);
    chip.write(0x00, 0x62); // page 1, no TXP
    chip.write(0x00, 0x22);
    EXPECT_EQ(chip.read(0x00), 0x26);
    chip.write(0x00, 0x21); // stop: the frame still goes out first
    EXPECT_EQ(chip.read(0x00), 0x25);
    EXPECT_EQ(chip.read(0x07), 0x00);
    ASSERT_EQ(later.size(), 1u) << "one frame";
    later[0]();
    EXPECT_EQ(chip.read(0x00), 0x21);
    EXPECT_EQ(chip.read(0x07), 0x82) << "sent, then in the reset state";
}

// A reset takes the controller out of loopback and to dual 16-bit DMA
// addresses; the other transmit and data settings stay as they were.
TEST(Dp8390, ResetClearsOnlyLoopbackAndLongAddresses) {
    Nic n;
    n.chip.write(0x0D, 0x1F); // TCR
    n.chip.write(0x0E, 0x7F); // DCR
    n.chip.reset();
    n.chip.write(0x00, 0xA1); // page 2
    EXPECT_EQ(n.chip.read(0x0D), 0xE0 | 0x19);
    EXPECT_EQ(n.chip.read(0x0E), 0x80 | 0x7B);
}

// --- the compatible controllers --------------------------------------------

struct ReservedRead {
    const char *chip;
    int page;
    unsigned reg;
    uint8_t value;
};

void PrintTo(const ReservedRead &c, std::ostream *os) {
    *os << c.chip << " page " << c.page << " reg " << c.reg;
}

class ChipReads : public ::testing::TestWithParam<ReservedRead> {};

// Where National's DP8390 leaves a read reserved, each chip answers its
// own value: the Realtek chips their identification bytes.
TEST_P(ChipReads, ReservedRegisterAnswersAsTheChipDoes) {
    const ReservedRead &c = GetParam();
    const sim::Dp8390::Chip *variant = sim::Dp8390::find_chip(c.chip);
    ASSERT_NE(variant, nullptr);
    Nic n(*variant);
    n.chip.write(0x00, uint8_t(c.page << 6 | 0x21));
    EXPECT_EQ(n.chip.read(c.reg), c.value);
    EXPECT_EQ(n.chip.read(c.reg), c.value) << "and again: the read changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChipReads,
    ::testing::Values(
        ReservedRead{"dp8390", 0, 0x0A, 0xFF}, ReservedRead{"dp8390", 0, 0x0B, 0xFF},
        ReservedRead{"dp8390", 2, 0x08, 0xFF}, ReservedRead{"dp8390", 2, 0x0B, 0xFF},
        ReservedRead{"dp8390", 3, 0x01, 0x00}, ReservedRead{"dp8390", 3, 0x0F, 0x00},
        ReservedRead{"rtl8019as", 0, 0x0A, 0x50}, ReservedRead{"rtl8019as", 0, 0x0B, 0x70},
        ReservedRead{"rtl8019as", 2, 0x09, 0xFF}, ReservedRead{"rtl8019as", 3, 0x03, 0xFF},
        ReservedRead{"rtl8029as", 0, 0x0A, 0x50}, ReservedRead{"rtl8029as", 0, 0x0B, 0x43},
        ReservedRead{"rtl8029as", 2, 0x0A, 0x00}, ReservedRead{"rtl8029as", 3, 0x05, 0x40},
        ReservedRead{"rtl8029as", 3, 0x06, 0x40}, ReservedRead{"rtl8029as", 3, 0x0E, 0x00}),
    [](const auto &info) {
        return std::string(info.param.chip) + "_page" + std::to_string(info.param.page) + "_reg" +
               std::to_string(info.param.reg);
    });

// The identification bytes are reads only: writes at 0x0A and 0x0B still
// set the remote byte count, and every register that the DP8390 defines
// reads the same on each chip.
TEST(ChipReads, IdentificationLeavesTheDefinedRegistersAlone) {
    for (const sim::Dp8390::Chip *variant :
         {&sim::Dp8390::kDp8390, &sim::Dp8390::kRtl8019as, &sim::Dp8390::kRtl8029as}) {
        SCOPED_TRACE(variant->name);
        Nic n(*variant);
        n.mem[0x40] = 0x12;
        n.mem[0x41] = 0x34;
        n.remote(0x0A, 0x40, 2);
        EXPECT_EQ(n.chip.remote_count(), 2);
        EXPECT_EQ(n.chip.dma_read8(), 0x12);
        EXPECT_EQ(n.chip.dma_read8(), 0x34);
        EXPECT_EQ(n.chip.read(0x07) & 0x40, 0x40) << "remote DMA complete after two bytes";
        EXPECT_EQ(n.chip.read(0x08), 0x42);
        n.chip.write(0x01, 0x46); // PSTART
        n.chip.write(0x00, 0xA2);
        EXPECT_EQ(n.chip.read(0x01), 0x46);
    }
}

} // namespace
