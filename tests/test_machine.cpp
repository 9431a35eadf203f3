// The simulated PC's own behaviour: how word accesses reach the boards,
// the BIOS's timer tick and how DOS's console scrolls.
#include "harness.h"

#include "sim/models/vga.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A board that takes 16-bit cycles at every port and logs the cycles it
// sees.
struct WideBoard : sim::Device {
    explicit WideBoard(uint16_t read) : read_(read) {}
    std::string describe() const override { return "wide board"; }
    std::vector<sim::IoRange> io_ranges() const override { return {{0x300, 16}}; }
    bool decodes16(uint16_t) const override { return true; }
    uint8_t in8(uint16_t p) override { return log("in8", p, 0), uint8_t(read_); }
    void out8(uint16_t p, uint8_t v) override { log("out8", p, v); }
    uint16_t in16(uint16_t p) override { return log("in16", p, 0), read_; }
    void out16(uint16_t p, uint16_t v) override { log("out16", p, v); }
    void log(const char *op, uint16_t p, unsigned v) {
        cycles.push_back(std::string(op) + " " + std::to_string(p) + " " + std::to_string(v));
    }
    uint16_t read_;
    std::vector<std::string> cycles;
};

// The processor splits a word access to an odd port into two byte cycles,
// whatever the board could take.
TEST(Bus, WordAccessAtAnOddPortIsTwoByteCycles) {
    struct Case {
        bool write;
        uint16_t port;
        std::vector<std::string> cycles;
    } cases[] = {
        {false, 0x300, {"in16 768 0"}},
        {false, 0x301, {"in8 769 0", "in8 770 0"}},
        {true, 0x302, {"out16 770 4660"}},
        {true, 0x303, {"out8 771 52", "out8 772 18"}},
    };
    for (const Case &c : cases) {
        sim::Machine m;
        auto &board = static_cast<WideBoard &>(m.add(std::make_unique<WideBoard>(0xF0F0)));
        if (c.write)
            m.out16(c.port, 0x1234);
        else
            m.in16(c.port);
        EXPECT_EQ(board.cycles, c.cycles) << c.port;
    }
}

// A byte-wide board on the same port as a 16-bit one sees the 16-bit
// cycle on the low data lines: it drives them on a read and takes the low
// byte of a write.
TEST(Bus, ByteBoardTakesPartInAWordCycle) {
    struct Narrow : sim::Device {
        std::string describe() const override { return "narrow board"; }
        std::vector<sim::IoRange> io_ranges() const override { return {{0x300, 1}}; }
        uint8_t in8(uint16_t) override { return 0x3C; }
        void out8(uint16_t, uint8_t v) override { written.push_back(v); }
        void bus_read_done(uint16_t, uint8_t v) override { settled = v; }
        std::vector<uint8_t> written;
        int settled = -1;
    };
    sim::Machine m;
    m.add(std::make_unique<WideBoard>(0xF0F0));
    auto &narrow = static_cast<Narrow &>(m.add(std::make_unique<Narrow>()));
    EXPECT_EQ(m.in16(0x300), 0xF030);
    EXPECT_EQ(narrow.settled, 0x30);
    m.out16(0x300, 0x1234);
    EXPECT_EQ(narrow.written, std::vector<uint8_t>{0x34});
}

// The BIOS's timer interrupt calls the user timer tick, INT 1Ch, once per
// tick, before it ends the interrupt.
TEST(Bios, TimerTickCallsTheUserTick) {
    sim::Machine m;
    int calls = 0;
    uint8_t in_service = 0;
    m.set_vector(0x1C, sim::far(0x5000, 0));
    m.install_code(sim::far(0x5000, 0), [&] {
        calls++;
        in_service = m.master_pic().isr();
    });
    m.advance(sim::kMillisecond * 1000);
    EXPECT_EQ(uint32_t(calls), m.bios_ticks());
    EXPECT_EQ(calls, 18);
    EXPECT_EQ(in_service, 0x01);
}

// The line the BIOS scrolls in takes the attribute of the cell under the
// cursor on the bottom row.
TEST(DosConsole, ScrollBlanksWithTheAttributeUnderTheCursor) {
    test::Pc pc;
    pc.add<sim::Vga>();
    pc.start();
    const uint32_t bottom = 0xB8000 + 24 * 160;
    pc.m.mem_write8(bottom + 1, 0x1E);
    std::string text = "top\n" + std::string(24, '\n');
    pc.m.program_write(text.data(), text.size());
    EXPECT_EQ(pc.screen_row(0xB800, 0), std::string(80, ' ')) << "the first row has scrolled away";
    for (int x = 0; x < 80; x++) {
        EXPECT_EQ(pc.m.mem_read8(bottom + 2 * x), ' ');
        EXPECT_EQ(pc.m.mem_read8(bottom + 2 * x + 1), 0x1E) << x;
    }
    EXPECT_EQ(pc.m.mem_read8(bottom - 160 + 1), 0x1E) << "the old bottom row moved up";
    EXPECT_EQ(pc.m.mem_read8(bottom - 160 + 3), 0x07);
}

} // namespace
