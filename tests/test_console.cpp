// The text console and the probe status line.
#include "harness.h"

#include "src/dev.h"
#include "src/lib/cons.h"
#include "sim/models/vga.h"

#include <gtest/gtest.h>

namespace {

// Runs the console's text routines on a simulated PC holding both a colour and a monochrome text
// buffer, then reads the buffers back cell by cell. The fixture fills row 0 of both buffers with a
// known pattern, each test draws through `pc.call`, and `row0` compares the two buffers before
// handing back the characters. The parameterised suites cover clipping at the right edge and the
// layout of the probe status line.
struct Cell {
    uint8_t ch, attr;
    bool operator==(const Cell &) const = default;
};

// Each cell takes two bytes, character first and attribute second, in rows of 80. Segment 0xB800,
// column 79, row 0 gives 0xB8000 + 158 = 0xB809E.
Cell cell(test::Pc &pc, uint16_t seg, int x, int y) {
    uint32_t a = uint32_t(seg) * 16 + uint32_t(y * 80 + x) * 2;
    return {pc.m.mem_read8(a), pc.m.mem_read8(a + 1)};
}

// Both text buffers exist here (colour adapter and a monochrome RAM
// stand-in), so that what lands in each can be compared.
struct MonoMemory : sim::Device {
    std::string describe() const override { return "mono memory"; }
    sim::MemRanges mem_ranges() const override { return {{0xB0000, 0x1000}}; }
    uint8_t mem_read(uint32_t a) override { return mem[a - 0xB0000]; }
    void mem_write(uint32_t a, uint8_t v) override { mem[a - 0xB0000] = v; }
    uint8_t mem[0x1000] = {};
};

class Console : public ::testing::Test {
  protected:
    Console() {
        pc.add<sim::Vga>();
        pc.add<MonoMemory>();
        pc.start();
        // Dots with attribute 0x07 mark untouched cells, so a drawn blank still differs from a
        // column that was never written.
        for (int x = 0; x < 80; x++)
            for (uint16_t seg : {0xB800, 0xB000}) {
                pc.m.mem_write8(uint32_t(seg) * 16 + uint32_t(x) * 2, '.');
                pc.m.mem_write8(uint32_t(seg) * 16 + uint32_t(x) * 2 + 1, 0x07);
            }
    }
    // Row 0 as characters, the same in both buffers (checked).
    std::string row0() {
        // A mismatch is reported without stopping, and the returned text comes from the colour
        // buffer.
        for (int x = 0; x < 80; x++)
            EXPECT_EQ(cell(pc, 0xB800, x, 0), cell(pc, 0xB000, x, 0)) << "column " << x;
        return pc.screen_row(0xB800, 0);
    }
    test::Pc pc;
};

struct ClipCase {
    int x, len;
    const char *text; // null: writech of '#' len times
    int first, count; // columns expected to change
};

class Clipping : public Console, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(Clipping, TextNeverWrapsPastColumn79) {
    const ClipCase &c = GetParam();
    pc.call([&] {
        if (c.text)
            writes(int16_t(c.x), 0, c.text, 0x1E);
        else
            writech(int16_t(c.x), 0, '#', int16_t(c.len), 0x1E);
    });
    std::string row = row0();
    for (int x = 0; x < 80; x++) {
        // The range is half-open: first 75 and count 5 cover columns 75 to 79. Test texts must not
        // contain '.', which stands for an unwritten column.
        bool written = x >= c.first && x < c.first + c.count;
        EXPECT_EQ(row[x] != '.', written) << "column " << x;
        EXPECT_EQ(cell(pc, 0xB800, x, 0).attr, written ? 0x1E : 0x07) << "column " << x;
    }
    // Text running past column 79 would land at the start of row 1, which the fixture leaves
    // unfilled.
    EXPECT_EQ(pc.screen_row(0xB800, 1).find_first_not_of(' '), std::string::npos)
        << "nothing on row 1";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Clipping,
    ::testing::Values(ClipCase{75, 0, "ABCDEFGHIJ", 75, 5}, ClipCase{0, 80, nullptr, 0, 80},
                      ClipCase{79, 5, nullptr, 79, 1}, ClipCase{10, 3, "xyz", 10, 3},
                      ClipCase{80, 0, "beyond", 0, 0}, ClipCase{5, 0, nullptr, 0, 0}));

TEST_F(Console, ControlCharactersAreStoredAsTheyAre) {
    pc.call([] { writes(0, 0, "a\nb", 0x20); });
    EXPECT_EQ(cell(pc, 0xB800, 1, 0).ch, '\n');
}

struct StatusCase {
    const char *name;
    int port;
    const char *expected; // columns 40..79
};

class StatusLine : public Console, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLine, NameRightAlignedAtColumn69PortFrom70) {
    const StatusCase &c = GetParam();
    pc.call([&] {
        // Painting the whole row with 0x70 first means the 0x20 check below also proves that the
        // padding blanks were redrawn.
        writech(0, 0, ' ', 80, 0x70);
        writes(0, 0, "Vantorel", 0x70);
        EXPECT_EQ(ask_for_probe(c.name, int16_t(c.port)), 1);
    });
    std::string row = row0();
    EXPECT_EQ(row.substr(0, 40), "Vantorel" + std::string(32, ' '));
    EXPECT_EQ(row.substr(40), c.expected);
    for (int x = 40; x < 80; x++)
        EXPECT_EQ(cell(pc, 0xB800, x, 0).attr, 0x20);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLine,
    ::testing::Values(
        //                                  40       50        60        70       79
        StatusCase{"PC Keyboard", 0x60, "                   PC Keyboard @ 0x60   "},
        StatusCase{"CDU31A interface", 0x1F88, "              CDU31A interface @ 0x1F88 "},
        StatusCase{"Hercules Graphics Card", 0x3B0, "        Hercules Graphics Card @ 0x3B0  "}));

TEST_F(Console, AnnouncementReplacesThePreviousOne) {
    pc.call([] {
        ask_for_probe("Hercules Graphics Card", 0x3B0);
        ask_for_probe("NEx000", 0x200);
    });
    // The first name filled columns 48 to 69 and the second needs only 64 to 69, so leftovers
    // would show in columns 48 to 63.
    EXPECT_EQ(row0().substr(40), std::string(24, ' ') + "NEx000 @ 0x200  ");
}

} // namespace
