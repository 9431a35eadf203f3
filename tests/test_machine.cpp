// The simulated PC's own behaviour: how word accesses reach the boards,
// how the memory map follows the boards, the BIOS's timer tick and how
// DOS's console scrolls.
#include "fake_boards.h"
#include "harness.h"
#include "host/machine_file.h"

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

// A board that overrides bus_read_done() is told what every read it drives
// settled on, whether it answers the port alone, beside another board or
// in a word cycle: overriding it is all it takes.
TEST(Bus, ABoardThatWatchesReadsSaysSoByWatching) {
    struct Watcher : sim::Device {
        std::string describe() const override { return "watcher"; }
        std::vector<sim::IoRange> io_ranges() const override { return {{0x300, 2}}; }
        uint8_t in8(uint16_t) override { return 0x3C; }
        void bus_read_done(uint16_t port, uint8_t v) override { seen.push_back({port, v}); }
        std::vector<std::pair<int, int>> seen;
    };
    struct Other : sim::Device {
        std::string describe() const override { return "other"; }
        std::vector<sim::IoRange> io_ranges() const override { return {{0x301, 1}}; }
        uint8_t in8(uint16_t) override { return 0xF5; }
    };
    sim::Machine m;
    auto &w = static_cast<Watcher &>(m.add(std::make_unique<Watcher>()));
    m.add(std::make_unique<Other>());
    m.in8(0x300);
    m.in8(0x301);
    m.in8(0x300);
    m.in16(0x300);
    std::vector<std::pair<int, int>> expected{
        {0x300, 0x3C}, {0x301, 0x34}, {0x300, 0x3C}, {0x300, 0x3C}, {0x301, 0x34}};
    EXPECT_EQ(w.seen, expected);
}

// A board whose decodes() changes from one cycle to the next without saying
// so would be asked once and answer wrongly ever after; a build with
// assertions stops at the first cycle where it answers otherwise.
TEST(Bus, ABoardWhoseDecodingChangesUnannouncedIsCaught) {
#ifdef NDEBUG
    GTEST_SKIP() << "checked in builds with assertions";
#endif
    struct Fickle : sim::Device {
        std::string describe() const override { return "fickle board"; }
        std::vector<sim::IoRange> io_ranges() const override { return {{0x300, 1}}; }
        bool decodes(uint16_t, sim::Dir) const override { return on; }
        void out8(uint16_t, uint8_t) override {}
        bool on = true;
    };
    sim::Machine m;
    auto &b = static_cast<Fickle &>(m.add(std::make_unique<Fickle>()));
    m.in8(0x300);
    b.on = false;
    try {
        m.in8(0x300);
        ADD_FAILURE() << "not caught";
    } catch (const std::logic_error &e) {
        EXPECT_NE(std::string(e.what()).find("fickle board: decodes the read of port 0x300"),
                  std::string::npos)
            << e.what();
    }
}

struct RemapCase {
    const char *what;
    const char *board; // machine-file entry
    uint32_t addr;     // in the board's memory once switched on
    uint16_t port;     // the register that maps it
    uint8_t off, on;   // values that switch the memory off and on again
};

void PrintTo(const RemapCase &c, std::ostream *os) {
    *os << c.what;
}

class Remap : public ::testing::TestWithParam<RemapCase> {};

// A board that switches its memory off leaves the address floating, and
// what it holds is there again once it is switched back on: the memory map
// follows every register that moves a board's memory.
TEST_P(Remap, MemoryFollowsTheBoardsRegisters) {
    const RemapCase &c = GetParam();
    sim::Machine m;
    vantorel::build_machine(vantorel::parse_machine(c.board, "remap.toml"), m);
    m.out8(c.port, c.on);
    m.mem_write8(c.addr, 0x5A);
    EXPECT_EQ(m.mem_read8(c.addr), 0x5A);
    m.out8(c.port, c.off);
    EXPECT_EQ(m.mem_read8(c.addr), 0xFF);
    m.mem_write8(c.addr, 0x33); // nobody takes it
    m.out8(c.port, c.on);
    EXPECT_EQ(m.mem_read8(c.addr), 0x5A);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, Remap,
    ::testing::Values(
        RemapCase{"smc_memory_enable",
                  "[[device]]\ntype = \"smc-ultra\"\nport = 0x240\nirq = 11\nmem = 0xD8000\n"
                  "mac = \"00:00:C0:4E:21:7A\"\n",
                  0xD8123, 0x240, 0x2C, 0x6C},
        RemapCase{"wd8013_memory_enable",
                  "[[device]]\ntype = \"wd8013\"\nport = 0x280\nirq = 15\nmem = 0xD0000\n"
                  "mac = \"00:00:C0:4E:21:7D\"\n",
                  0xD0123, 0x280, 0x28, 0x68},
        // Bits 0-5 of the memory select move the window: off is 0xD2000.
        RemapCase{"wd8013_memory_moved",
                  "[[device]]\ntype = \"wd8013\"\nport = 0x280\nirq = 15\nmem = 0xD0000\n"
                  "mac = \"00:00:C0:4E:21:7D\"\n",
                  0xD0123, 0x280, 0x69, 0x68},
        RemapCase{"hercules_upper_page", "[[device]]\ntype = \"hercules\"\n", 0xB8123, 0x3BF, 0x00,
                  0x02}),
    [](const auto &info) { return std::string(info.param.what); });

// Where two boards map one byte, a read gives the AND of what they hold;
// a board that maps two bytes of a page leaves the rest of it floating.
TEST(Bus, MemoryOfSeveralBoardsInOnePage) {
    struct Bytes : sim::Device {
        Bytes(uint32_t at, uint32_t count, uint8_t v) : at(at), count(count), v(v) {}
        std::string describe() const override { return "bytes"; }
        sim::MemRanges mem_ranges() const override { return {{at, count}}; }
        uint8_t mem_read(uint32_t) override { return v; }
        uint32_t at, count;
        uint8_t v;
    };
    sim::Machine m;
    m.add(std::make_unique<Bytes>(0xC8000, 0x1000, 0x0F));
    m.add(std::make_unique<Bytes>(0xC8010, 2, 0xF3));
    EXPECT_EQ(m.mem_read8(0xC800F), 0x0F);
    EXPECT_EQ(m.mem_read8(0xC8010), 0x03);
    EXPECT_EQ(m.mem_read8(0xC8011), 0x03);
    EXPECT_EQ(m.mem_read8(0xC8012), 0x0F);
    EXPECT_EQ(m.mem_read8(0xC9000), 0xFF);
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

// A line that asks again every microsecond, faster than its handler runs
// (three port cycles): the code it interrupts still goes on, with a port
// access of its own between two interrupts taken, and a wait ends at its
// time, the interrupts served one after the other meanwhile. A handler
// that finds either broken throws, so that a machine that would serve the
// storm for ever fails rather than hangs.
TEST(Processor, TheInterruptedCodeGoesOnUnderAStorm) {
    sim::Machine m;
    m.add(
        std::make_unique<test::InterruptStorm>(3, sim::kMicrosecond, 0, 1000 * sim::kMillisecond));
    bool stepped = true, need_step = true;
    sim::Time deadline = INT64_MAX;
    int taken = 0;
    m.set_vector(0x0B, sim::far(0x5000, 0));
    m.install_code(sim::far(0x5000, 0), [&] {
        if (need_step && !stepped) throw std::logic_error("two interrupts without a step");
        if (m.now() > deadline) throw std::logic_error("the wait went on past its end");
        stepped = false;
        taken++;
        m.out8(0x20, 0x20); // end of interrupt
        m.in8(0x80);
        m.in8(0x80);
    });
    m.out8(0x21, 0xF7); // only line 3
    taken = 0;
    for (int i = 0; i < 1000; i++) {
        stepped = true;
        ASSERT_NO_THROW(m.in8(0x80)) << "access " << i;
    }
    EXPECT_GT(taken, 900);
    EXPECT_LE(taken, 1000);

    taken = 0;
    need_step = false;
    sim::Time start = m.now();
    deadline = start + 10 * sim::kMillisecond;
    ASSERT_NO_THROW(m.advance(10 * sim::kMillisecond));
    EXPECT_GT(taken, 3000); // one every 3 us
    EXPECT_LE(taken, 10000 / 3 + 1);
    EXPECT_LT(m.now(), deadline + 10 * sim::kMicrosecond);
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
