// The final screen as text: characters through code page 437, attributes
// as ANSI colours on a colour adapter and as the monochrome adapter's
// cell kinds on a monochrome one.
#include "host/screen.h"
#include "sim/models/vga.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

namespace {

// Monochrome text memory at 0xB0000 and nothing else.
class MonoMemory : public sim::Device {
  public:
    std::string describe() const override { return "mono memory"; }
    sim::MemRanges mem_ranges() const override { return {{0xB0000, 0x1000}}; }
    // The index is not checked, so an address must lie in the range that mem_ranges claims.
    uint8_t mem_read(uint32_t a) override { return mem_[a - 0xB0000]; }
    void mem_write(uint32_t a, uint8_t v) override { mem_[a - 0xB0000] = v; }

  private:
    // An 80x25 page takes 4000 bytes and so fits in these 4096.
    std::array<uint8_t, 0x1000> mem_{};
};

void put(sim::Machine &m, int x, int y, uint8_t ch, uint8_t attr) {
    // A cell is two bytes, character first: x=79, y=24 gives offset 3998, the last cell of an
    // 80x25 page.
    uint32_t a = uint32_t(m.active_text_segment()) * 16 + uint32_t(y * 80 + x) * 2;
    m.mem_write8(a, ch);
    m.mem_write8(a + 1, attr);
}

// Line y, counted from 0, without its newline. The screen must hold more than y newlines, since
// npos + 1 would wrap to 0 and restart the search at the top.
std::string row(const std::string &screen, int y) {
    size_t from = 0;
    for (int i = 0; i < y; i++)
        from = screen.find('\n', from) + 1;
    return screen.substr(from, screen.find('\n', from) - from);
}

TEST(Screen, PlainTextTrimsBlanksAndDrawsCodePage437) {
    sim::Machine m;
    m.add(std::make_unique<sim::Vga>());
    m.power_on();
    const char *text = "A \xC4\xB3\x01";
    for (int i = 0; text[i]; i++)
        put(m, i, 2, uint8_t(text[i]), 0x70);
    // A zero character must count as a blank, so row 24 still comes out empty.
    put(m, 79, 24, 0, 0x07);
    std::string s = vantorel::render_screen(m, false);
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 25);
    EXPECT_EQ(row(s, 0), "");
    EXPECT_EQ(row(s, 2), "A ─│☺");
    EXPECT_EQ(row(s, 24), "");
}

struct AttrCase {
    bool colour;
    uint8_t attr;
    const char *sgr;
};

// The cast makes the attribute print as a number; a uint8_t would be streamed as a character.
void PrintTo(const AttrCase &c, std::ostream *os) {
    *os << (c.colour ? "colour " : "mono ") << int(c.attr);
}

class ScreenAttribute : public ::testing::TestWithParam<AttrCase> {};

TEST_P(ScreenAttribute, BecomesAnsiColours) {
    const AttrCase &c = GetParam();
    sim::Machine m;
    if (c.colour)
        m.add(std::make_unique<sim::Vga>());
    else
        m.add(std::make_unique<MonoMemory>());
    m.power_on();
    // A full row leaves no trailing blanks to trim and puts normal cells on both sides of the one
    // under test.
    for (int x = 0; x < 80; x++)
        put(m, x, 0, 'x', 0x07);
    put(m, 1, 0, 'y', c.attr);
    std::string r = row(vantorel::render_screen(m, true), 0);
    const std::string normal = "\x1b[0;37;40m";
    // A sequence is expected only where the attribute changes, with one reset at the end of the
    // row.
    EXPECT_EQ(r, normal + "x" + c.sgr + "y" + normal + std::string(78, 'x') + "\x1b[0m");
}

// On colour, 0x1E is background 1 and foreground 14: PC blue is ANSI 4, giving 44, and bright
// yellow gives 93. In 0xC3 the top bit adds blink (5) and leaves background 4, red, as 41.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenAttribute,
                         ::testing::Values(AttrCase{true, 0x70, "\x1b[0;30;47m"},
                                           AttrCase{true, 0x20, "\x1b[0;30;42m"},
                                           AttrCase{true, 0x1E, "\x1b[0;93;44m"},
                                           AttrCase{true, 0x4C, "\x1b[0;91;41m"},
                                           AttrCase{true, 0xC3, "\x1b[0;36;41;5m"},
                                           AttrCase{false, 0x70, "\x1b[0;30;47m"},
                                           AttrCase{false, 0x01, "\x1b[0;37;40;4m"},
                                           AttrCase{false, 0x0F, "\x1b[0;97;40m"},
                                           AttrCase{false, 0x00, "\x1b[0;30;40m"},
                                           AttrCase{false, 0x87, "\x1b[0;37;40;5m"}),
                         [](const auto &info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "%s_%02X",
                                           info.param.colour ? "colour" : "mono", info.param.attr);
                             return std::string(name);
                         });

} // namespace
