// WD8003/WD8013 and PDI8023 boards and the probe that prints them.
#include "fake_boards.h"
#include "harness.h"
#include "port_accesses.h"

#include "sim/model_registry.h"
#include "sim/models/ne2000.h"
#include "sim/models/vga.h"
#include "sim/models/wd80x3.h"
#include "src/dev.h"
#include "src/net/ne.h"
#include "src/net/wd.h"

#include <gtest/gtest.h>

namespace {

using sim::Wd80x3;
using Model = sim::Wd80x3::Model;

// Its bytes add up to 0x141, low byte 0x41. The two ROM bytes after the address must therefore add
// 0xBE for the eight to sum to 0xFF, which the probe demands.
const sim::Mac kMac = {0x00, 0x00, 0xC0, 0x1A, 0x2B, 0x3C};
// Must spell out the same bytes as kMac; tests that compare the whole output append this line to
// the model line.
const char *kMacLine = "wd_probe: MAC address 00:00:C0:1A:2B:3C\n";

// The initialiser is positional, so its values must keep the order of the fields in Config. The
// other helpers start from this one and change single fields.
Wd80x3::Config wd(Model model, int irq, uint32_t mem, uint16_t port = 0x280) {
    return {model, port, irq, mem, kMac, false, 0x0A};
}

// Memory is fixed at 0xD0000 because this board's first six registers repeat the station address
// and leave no room for a memory or IRQ setting; hence the probe has to find the IRQ by an
// interrupt.
Wd80x3::Config old_wd8003(int irq) {
    Wd80x3::Config c = wd(Model::Wd8003, irq, 0xD0000);
    c.old = true;
    return c;
}

// The code is what the board answers at base+2, after 'P' and 'D'; the probe picks the printed
// model name by it.
Wd80x3::Config pdi(uint8_t code, int irq, uint32_t mem) {
    Wd80x3::Config c = wd(Model::Pdi8023, irq, mem);
    c.model_code = code;
    return c;
}

// Returns what the probe printed and, if `result` is given, stores its return value there. A test
// that has to touch ports beforehand calls start() itself first.
std::string probe(test::Pc &pc, int port, int *result = nullptr) {
    return pc.call([&] {
        int r = wd_probe(port);
        if (result) *result = r;
    });
}

// Keeps the newline. Text without one gives an empty string, since npos + 1 wraps to 0, so an
// unfinished line can't match an expected one.
std::string first_line(const std::string &s) {
    return s.substr(0, s.find('\n') + 1);
}

// --- the board -------------------------------------------------------------------

TEST(WdBoard, RomSumsToFFAndRegistersAsConfigured) {
    struct Case {
        Wd80x3::Config c;
        std::array<int, 6> regs; // base+0..5
    };
    // Base+0 holds address bits 13-18 and base+5 bits 19-23: 0xD0000 and 0xFD0000 both give 0x28
    // and differ only in 0x01 against 0x1F. The IRQ index is bits 5-6 of base+4 plus bit 2 of
    // base+1 as its high bit, so 0x60 alone is index 3 (IRQ 7) and with that bit index 7 (IRQ 4).
    // The PDI packs both into base+5: 0x44 is 0xC0000 + 0x4000 and IRQ 2 + 1, while top bits 111
    // stand for IRQ 10.
    const Case cases[] = {
        // memory select 0x28 (0xD0000), width bit and IRQ index 4 (IRQ 10)
        {wd(Model::Wd8013, 10, 0xD0000), {0x28, 0x05, 0xFF, 0xFF, 0x00, 0x01}},
        {wd(Model::Wd8013, 4, 0xFD0000), {0x28, 0x05, 0xFF, 0xFF, 0x60, 0x1F}},
        {wd(Model::Wd8003, 7, 0xCC000), {0x26, 0x00, 0xFF, 0xFF, 0x60, 0xFF}},
        {old_wd8003(3), {0x00, 0x00, 0xC0, 0x1A, 0x2B, 0x3C}},
        {pdi(0x0A, 3, 0xC4000), {'P', 'D', 0x0A, 0xFF, 0xFF, 0x44}},
        {pdi(0x03, 10, 0xDC000), {'P', 'D', 0x03, 0xFF, 0xFF, 0xFC}},
    };
    for (const Case &c : cases) {
        test::Pc pc;
        // Registers are read from the board object before any port write, so these are its
        // power-on values.
        auto &b = pc.add<Wd80x3>(c.c);
        unsigned sum = 0;
        for (int i = 8; i < 16; i++)
            sum += b.in8(uint16_t(0x280 + i));
        EXPECT_EQ(sum & 0xFF, 0xFFu) << b.describe();
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(b.in8(uint16_t(0x280 + i)), c.regs[i]) << b.describe() << " reg " << i;
    }
}

// A WD8013 sitting in an 8-bit slot: its bus-width bit reads 0.
Wd80x3::Config in_8bit_slot(Wd80x3::Config c) {
    c.slot = 8;
    return c;
}

// Each board has a port range of its own, so a write reaches one of them only. This bit is what
// the probe flips to tell a WD8013 from a WD8003, so the boards must differ here.
TEST(WdBoard, WidthBitFollowsWritesOnlyOnTheWd8003) {
    test::Pc pc;
    auto &w13 = pc.add<Wd80x3>(wd(Model::Wd8013, 3, 0xD0000, 0x280));
    auto &w03 = pc.add<Wd80x3>(wd(Model::Wd8003, 3, 0xD0000, 0x300));
    auto &w13_8 = pc.add<Wd80x3>(in_8bit_slot(wd(Model::Wd8013, 10, 0xD0000, 0x340)));
    pc.start();
    pc.m.out8(0x281, 0xFA);
    pc.m.out8(0x301, 0xFF);
    EXPECT_EQ(w13.in8(0x281), 0xFB); // bit 0 held at 1, IRQ bit 2 as set
    EXPECT_EQ(w03.in8(0x301), 0xFF);
    // The IRQ 10 board has bit 2 set, so 0x00 and 0x01 both read back 0x04 and 0xFF reads back
    // 0xFE.
    for (uint8_t v : {0x00, 0x01, 0xFF}) {
        pc.m.out8(0x341, v);
        EXPECT_EQ(w13_8.in8(0x341), (v & 0xFA) | 0x04) << "bit 0 held at 0, IRQ bit 2 as set";
    }
}

// In an 8-bit slot the board sees address lines 0-19 only.
TEST(WdBoard, EightBitSlotKeepsMemoryBelowOneMegabyte) {
    // check() returns a refusal or nothing, so false means the configuration is accepted.
    EXPECT_FALSE(Wd80x3::check(in_8bit_slot(wd(Model::Wd8013, 3, 0xFE000))));
    auto refusal = Wd80x3::check(in_8bit_slot(wd(Model::Wd8013, 3, 0x100000)));
    ASSERT_TRUE(refusal);
    EXPECT_STREQ(refusal->key, "mem");
    // The same address without the 8-bit slot is accepted, which pins the refusal on the slot
    // alone.
    EXPECT_FALSE(Wd80x3::check(wd(Model::Wd8013, 3, 0x100000)));
}

TEST(WdBoard, SharedMemoryAtTheSelectedAddressOnceEnabled) {
    test::Pc pc;
    pc.add<Wd80x3>(wd(Model::Wd8013, 3, 0xCC000));
    pc.start();
    pc.m.mem_write8(0xCC000, 0x5A);
    EXPECT_EQ(pc.m.mem_read8(0xCC000), 0xFF) << "not decoded until enabled";
    // 0x40 enables the memory; 0x26 is 0xCC000 >> 13 cut to six bits. The byte is written again
    // because the earlier write reached no memory.
    pc.m.out8(0x280, 0x40 | 0x26);
    pc.m.mem_write8(0xCC000, 0x5A);
    EXPECT_EQ(pc.m.mem_read8(0xCC000), 0x5A);
    pc.m.out8(0x280, 0x40 | 0x28); // moved to 0xD0000
    EXPECT_EQ(pc.m.mem_read8(0xCC000), 0xFF);
    // Nothing was written at the new address: the contents belong to the board and move with its
    // window.
    EXPECT_EQ(pc.m.mem_read8(0xD0000), 0x5A);
    EXPECT_EQ(pc.m.mem_read8(0xD4000), 0xFF) << "16 KB";

    // Jumpered boards decode theirs from power-on.
    for (Wd80x3::Config c : {old_wd8003(3), pdi(0x0A, 3, 0xD0000)}) {
        test::Pc p2;
        p2.add<Wd80x3>(c);
        p2.start();
        // The last byte of the first 8 KB, written without any enabling port write before it.
        p2.m.mem_write8(0xD1FFF, 0xA5);
        EXPECT_EQ(p2.m.mem_read8(0xD1FFF), 0xA5);
    }
}

TEST(WdBoard, RefusesWhatTheRegistersCannotExpress) {
    struct Case {
        const char *type;
        const char *key;
        int64_t irq, mem;
        bool old;
    };
    // WD8013 IRQs must be in its eight-entry table, which lacks 6 and 12; a WD8003 has only the
    // first four entries, 9, 3, 5 and 7. 0xD1000 is off the 8 KB step, 0x1000000 needs a 25th
    // address bit, and 0x7E000 lies below the 512 KB that a WD8003 can't select under. The PDI
    // takes 16 KB steps from 0xC0000 to 0xDC000.
    const Case cases[] = {
        {"wd8013", "irq", 12, 0xD0000, false}, {"wd8013", "irq", 6, 0xD0000, false},
        {"wd8003", "irq", 10, 0xD0000, false}, {"wd8003", "irq", 4, 0xD0000, false},
        {"wd8013", "mem", 5, 0xD1000, false},  {"wd8013", "mem", 5, 0x1000000, false},
        {"wd8003", "mem", 5, 0x7E000, false},  {"wd8003", "mem", 5, 0xC8000, true},
        {"wd8003", "irq", 10, 0xD0000, true},  {"pdi8023", "irq", 11, 0xC4000, false},
        {"pdi8023", "mem", 3, 0xC2000, false}, {"pdi8023", "mem", 3, 0xE0000, false},
    };
    for (const Case &c : cases) {
        std::string msg = test::board_refusal(
            c.type, "port = 0x280\nirq = " + std::to_string(c.irq) +
                        "\nmem = " + std::to_string(c.mem) + "\nmac = \"00:00:C0:1A:2B:3C\"\n" +
                        (std::string(c.type) == "wd8003"
                             ? std::string("old = ") + (c.old ? "true" : "false") + "\n"
                             : ""));
        std::string where = std::string("m.toml:") + (c.key[0] == 'i' ? "4" : "5") + ": " + c.type +
                            ": '" + c.key + "'";
        // rfind from position 0 tests for a prefix: place, type and key are fixed, the wording
        // after them is free.
        EXPECT_EQ(msg.rfind(where, 0), 0u) << msg;
    }
}

// --- the model and its memory -------------------------------------------------------

struct Found {
    Wd80x3::Config c;
    const char *line; // the first line printed
};

// GoogleTest finds this overload by argument lookup and names a failing case by its line instead
// of dumping the struct's bytes.
void PrintTo(const Found &f, std::ostream *os) {
    *os << f.line;
}

class WdFound : public ::testing::TestWithParam<Found> {};

// The whole output is compared, so one extra line from the probe fails the case as surely as a
// wrong one.
TEST_P(WdFound, PrintsModelMemoryAndIrq) {
    test::Pc pc;
    auto &b = pc.add<Wd80x3>(GetParam().c);
    // Taken before the probe, whose width test writes this register with bit 0 flipped.
    uint8_t icr = b.in8(0x281);
    int result = 0;
    std::string out = probe(pc, 0x280, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, std::string(GetParam().line) + kMacLine);
    EXPECT_EQ(b.in8(0x281), icr) << "base+0x01 is put back";
}

// The printed `mem` is the address >> 4. Without base+5 the probe takes address bit 19 as set:
// select 0x28 gives 0x50000 + 0x80000 = 0xD0000, and select 0 gives 0x80000.
INSTANTIATE_TEST_SUITE_P(
    Models, WdFound,
    ::testing::Values(
        // registers 0-5 mirror the address: IRQ by interrupt
        Found{old_wd8003(3), "wd_probe: WD8003-old at 0x280, mem=0xd000, IRQ 3\n"},
        Found{old_wd8003(2), "wd_probe: WD8003-old at 0x280, mem=0xd000, IRQ 9\n"},
        Found{wd(Model::Wd8013, 10, 0xD0000), "wd_probe: WD8013 at 0x280, mem=0xd000, IRQ 10\n"},
        // no register 5: memory above 512 KB
        Found{wd(Model::Wd8003, 5, 0xD0000), "wd_probe: WD8003 at 0x280, mem=0xd000, IRQ 5\n"},
        Found{wd(Model::Wd8003, 3, 0x80000), "wd_probe: WD8003 at 0x280, mem=0x8000, IRQ 3\n"},
        Found{wd(Model::Wd8003, 9, 0xFE000), "wd_probe: WD8003 at 0x280, mem=0xfe00, IRQ 9\n"}));

// The probe tells the two apart by the bus-width bit alone: a WD8013 in an
// 8-bit slot is reported as a WD8003, with its memory and IRQ still read
// from its registers.
INSTANTIATE_TEST_SUITE_P(Slot, WdFound,
                         ::testing::Values(Found{in_8bit_slot(wd(Model::Wd8013, 10, 0xD0000)),
                                                 "wd_probe: WD8003 at 0x280, mem=0xd000, IRQ 10\n"},
                                           Found{
                                               in_8bit_slot(wd(Model::Wd8013, 3, 0xCC000)),
                                               "wd_probe: WD8003 at 0x280, mem=0xcc00, IRQ 3\n"}));

// 0x50000 shares select 0x28 with 0xD0000 and is told apart only by base+5 reading 0. 0xFFE000 is
// the top 8 KB step of 24 address bits, with both fields all ones.
INSTANTIATE_TEST_SUITE_P(
    Memory, WdFound,
    ::testing::Values(
        Found{wd(Model::Wd8013, 3, 0xCC000), "wd_probe: WD8013 at 0x280, mem=0xcc00, IRQ 3\n"},
        Found{wd(Model::Wd8013, 3, 0x50000), "wd_probe: WD8013 at 0x280, mem=0x5000, IRQ 3\n"},
        Found{wd(Model::Wd8013, 3, 0x0), "wd_probe: WD8013 at 0x280, mem=0x0000, IRQ 3\n"},
        // above 1 MB: five digits
        Found{wd(Model::Wd8013, 3, 0x100000), "wd_probe: WD8013 at 0x280, mem=0x10000, IRQ 3\n"},
        Found{wd(Model::Wd8013, 3, 0xFD0000), "wd_probe: WD8013 at 0x280, mem=0xfd000, IRQ 3\n"},
        Found{wd(Model::Wd8013, 3, 0xFFE000), "wd_probe: WD8013 at 0x280, mem=0xffe00, IRQ 3\n"}));

// Every line of the configuration table, IRQ 2 as 9.
INSTANTIATE_TEST_SUITE_P(
    IrqTable, WdFound,
    ::testing::Values(
        Found{wd(Model::Wd8013, 2, 0xD0000), "wd_probe: WD8013 at 0x280, mem=0xd000, IRQ 9\n"},
        Found{wd(Model::Wd8013, 9, 0xD0000), "wd_probe: WD8013 at 0x280, mem=0xd000, IRQ 9\n"},
        Found{wd(Model::Wd8013, 3, 0xD0000), "wd_probe: WD8013 at 0x280, mem=0xd000, IRQ 3\n"},
        Found{wd(Model::Wd8013, 5, 0xD0000), "wd_probe: WD8013 at 0x280, mem=0xd000, IRQ 5\n"},
        Found{wd(Model::Wd8013, 7, 0xD0000), "wd_probe: WD8013 at 0x280, mem=0xd000, IRQ 7\n"},
        Found{wd(Model::Wd8013, 11, 0xD0000), "wd_probe: WD8013 at 0x280, mem=0xd000, IRQ 11\n"},
        Found{wd(Model::Wd8013, 15, 0xD0000), "wd_probe: WD8013 at 0x280, mem=0xd000, IRQ 15\n"},
        Found{wd(Model::Wd8013, 4, 0xD0000), "wd_probe: WD8013 at 0x280, mem=0xd000, IRQ 4\n"}));

// Between them the cases use four model codes and both ends of the memory range, 0xC0000 and
// 0xDC000.
INSTANTIATE_TEST_SUITE_P(
    Pdi, WdFound,
    ::testing::Values(
        Found{pdi(0x0A, 3, 0xC4000), "wd_probe: PDI8023-16 at 0x280, mem=0xc400, IRQ 3\n"},
        Found{pdi(0x03, 1, 0xC0000), "wd_probe: PDI8023-8 at 0x280, mem=0xc000, IRQ 1\n"},
        // configuration bits 001: IRQ 2, which is 9 on the AT
        Found{pdi(0x05, 2, 0xD8000), "wd_probe: PDUC8023 at 0x280, mem=0xd800, IRQ 9\n"},
        Found{pdi(0x01, 10, 0xDC000), "wd_probe: PDI8023 at 0x280, mem=0xdc00, IRQ 10\n"},
        Found{pdi(0x0A, 7, 0xCC000), "wd_probe: PDI8023-16 at 0x280, mem=0xcc00, IRQ 7\n"}));

// --- the IRQ by interrupt -------------------------------------------------------------

TEST(WdProbe, RegisterOneReadingFFMeansIrqByInterrupt) {
    test::Pc pc;
    pc.add<Wd80x3>(wd(Model::Wd8003, 5, 0xD0000));
    pc.start();
    // Left so by an earlier driver; the table would now say IRQ 10.
    pc.m.out8(0x281, 0xFF);
    // The memory still comes from the select register; only the IRQ is taken from the interrupt
    // the card raises.
    EXPECT_EQ(first_line(probe(pc, 0x280)), "wd_probe: WD8003 at 0x280, mem=0xd000, IRQ 5\n");
}

TEST(WdProbe, LaterInterruptWinsButNotTheTimers) {
    struct Case {
        int card_irq;
        uint16_t port; // the write that brings the other interrupt
        uint8_t value;
        int line;
        int printed;
    };
    const Case cases[] = {
        // together with the card's, but of lower priority: taken after it
        {9, 0x290, 0x0A, 5, 5},
        // the timer, once its line is unmasked again as the engine leaves:
        // no card drives line 0, so the card's line stays
        {3, 0x21, 0xB8, 0, 3},
    };
    for (const Case &c : cases) {
        test::Pc pc;
        pc.add<Wd80x3>(old_wd8003(c.card_irq));
        pc.add<test::LateInterrupter>(c.port, c.value, c.line);
        pc.start();
        // Into the low half of the timer's square wave, so that the line
        // can rise for the tick the probe sees.
        pc.m.advance(30 * sim::kMillisecond);
        EXPECT_EQ(first_line(probe(pc, 0x280)), "wd_probe: WD8003-old at 0x280, mem=0xd000, IRQ " +
                                                    std::to_string(c.printed) + "\n")
            << "line " << c.line;
    }
}

TEST(WdProbe, NoInterruptSeen) {
    test::Pc pc;
    // The interrupt controller reacts to a rising edge. A line that is already high can't rise
    // again, so the card's request goes unseen, yet the address line must still be printed.
    pc.add<test::LineHolder>(9); // another board holds the line high
    pc.add<Wd80x3>(old_wd8003(9));
    EXPECT_EQ(probe(pc, 0x280),
              std::string("wd_probe: WD8003-old at 0x280, mem=0xd000,IRQ not detected\n") +
                  kMacLine);
}

struct OrderCase {
    const char *name;
    Wd80x3::Config c;
    std::vector<std::string> after_address; // what follows the station address reads
};

void PrintTo(const OrderCase &c, std::ostream *os) {
    *os << c.name;
}

class WdOrder : public ::testing::TestWithParam<OrderCase> {};

// Every access of each path in order: the checksum and the address, then
// the model test, the memory registers, and the IRQ from the configuration
// or by interrupt with the engine installed.
TEST_P(WdOrder, EveryAccessInItsPlace) {
    test::Pc pc;
    pc.add<Wd80x3>(GetParam().c);
    // Keeps the board's 32 ports and the mask registers of both interrupt controllers; accesses
    // elsewhere are dropped from the comparison.
    auto got = test::steps(
        pc, [] { wd_probe(0x280); },
        [](unsigned p) { return (p >= 0x280 && p < 0x2A0) || p == 0x21 || p == 0xA1; });
    const char *rom[8] = {"in8 288", "in8 289", "in8 28A", "in8 28B",
                          "in8 28C", "in8 28D", "in8 28E", "in8 28F"};
    // Sixteen reads common to all paths: eight for the checksum, the first two again to reject
    // 0xFF, then six for the station address.
    std::vector<std::string> want(rom, rom + 8);
    want.insert(want.end(), rom, rom + 2);
    want.insert(want.end(), rom, rom + 6);
    want.insert(want.end(), GetParam().after_address.begin(), GetParam().after_address.end());
    EXPECT_EQ(got, want);
}

// After the 'P' test, base+0 to 5 are compared with base+8 to 13. The WD8013 differs at once (0x28
// against 0x00), while the old board matches in all six pairs and so skips the width test. That
// test writes 0x05 with bit 0 flipped, 0x04, reads it back and restores 0x05. The old board's IRQ
// path opens both masks, starts the card, restores the masks and ends by clearing base+0x1F. The
// PDI path writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Paths, WdOrder,
    ::testing::Values(
        OrderCase{"wd8013",
                  wd(Model::Wd8013, 10, 0xD0000),
                  {"in8 280", "in8 280", "in8 288", "in8 281", "out8 281 04", "in8 281",
                   "out8 281 05", "in8 285", "in8 285", "in8 280", "in8 281", "in8 284",
                   "in8 281"}},
        OrderCase{"old_wd8003",
                  old_wd8003(3),
                  {"in8 280",     "in8 280",     "in8 288",     "in8 281",     "in8 289",
                   "in8 282",     "in8 28A",     "in8 283",     "in8 28B",     "in8 284",
                   "in8 28C",     "in8 285",     "in8 28D",     "out8 290 21", "out8 29F 00",
                   "in8 21",      "in8 A1",      "out8 21 00",  "out8 A1 00",  "in8 A1",
                   "out8 29F FF", "out8 29A 00", "out8 29B 00", "out8 290 0A", "out8 21 B8",
                   "out8 A1 9D",  "out8 29F 00"}},
        OrderCase{"pdi8023", pdi(0x0A, 3, 0xC4000), {"in8 280", "in8 281", "in8 285", "in8 282"}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- no write before the checks pass ------------------------------------------------

TEST(WdProbe, NothingWrittenOrPrintedUntilTheChecksumHolds) {
    struct Case {
        const char *what;
        std::array<uint8_t, 8> rom; // base+0x08..0x0F; all 0xFF: nothing there
    };
    // The bad sum is 0x144, low byte 0x44. In the last two cases the eight bytes do sum to 0xFF,
    // so only the separate check of the first two bytes can turn them down.
    const Case cases[] = {
        {"nothing", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"bad sum", {0x00, 0x00, 0xC0, 0x1A, 0x2B, 0x3C, 0x03, 0x00}},
        {"byte 8 FF", {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"byte 9 FF", {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        test::Pc pc;
        std::array<uint8_t, 32> regs;
        regs.fill(0x00);
        for (int i = 0; i < 8; i++)
            regs[8 + i] = c.rom[i];
        // An empty address floats, so every port reads 0xFF and not just the ROM bytes.
        if (c.rom[0] == 0xFF && c.rom[1] == 0xFF) regs.fill(0xFF);
        pc.add<test::RegisterBlock>(0x280, regs, true);
        // Starts at -1 so that the 0 expected below must have come from the probe.
        int result = -1;
        EXPECT_EQ(probe(pc, 0x280, &result), "") << c.what;
        EXPECT_EQ(result, 0) << c.what;
        int reads = 0;
        for (auto &l : pc.trace()) {
            if (l.port < 0x280 || l.port >= 0x2A0) continue;
            EXPECT_EQ(l.op, "in8") << c.what;
            // Not even a read may touch base+0 to 7 before the checksum holds.
            EXPECT_GE(l.port, 0x288u) << c.what;
            reads++;
        }
        // Eight reads for the sum and at most two for the 0xFF check; the station address must not
        // be fetched.
        EXPECT_LE(reads, 10) << c.what;
    }
}

// --- the sweep, and the other families' probes ----------------------------------------

TEST(WdProbe, FoundAtEveryBasePortOfTheSweep) {
    struct Kind {
        Wd80x3::Config c;
        const char *line; // %x: the port
    };
    const Kind kinds[] = {
        {old_wd8003(3), "wd_probe: WD8003-old at 0x%x, mem=0xd000, IRQ 3"},
        {wd(Model::Wd8003, 7, 0xD0000), "wd_probe: WD8003 at 0x%x, mem=0xd000, IRQ 7"},
        {wd(Model::Wd8013, 15, 0xD0000), "wd_probe: WD8013 at 0x%x, mem=0xd000, IRQ 15"},
        {pdi(0x0A, 10, 0xD0000), "wd_probe: PDI8023-16 at 0x%x, mem=0xd000, IRQ 10"},
    };
    // The board is placed at each of 16 bases, 0x200 to 0x3E0, and every base is probed each time.
    // Exact equality then also proves that the 15 empty bases print nothing.
    for (const Kind &k : kinds)
        for (int i = 0; i < 16; i++) {
            Wd80x3::Config c = k.c;
            c.port = uint16_t(0x200 + 0x20 * i);
            test::Pc pc;
            pc.add<Wd80x3>(c);
            std::string out = pc.call([] {
                for (int j = 0; j < 16; j++)
                    wd_probe(0x200 + 0x20 * j);
            });
            char line[80];
            // The table's text serves as the format string, so each entry needs exactly one %x for
            // the port.
            std::snprintf(line, sizeof line, k.line, c.port);
            EXPECT_EQ(out, std::string(line) + "\n" + kMacLine);
        }
}

// ne_probe writes 0x61 to its base port, which on this board is the memory register: enable bit
// plus select 0x21. Unless it puts 0x28 back, the wd_probe run later on the same machine would
// print the wrong memory.
TEST(WdProbe, NeProbeLeavesTheMemorySelectAsItFoundIt) {
    test::Pc pc;
    auto &b = pc.add<Wd80x3>(wd(Model::Wd8013, 3, 0xD0000));
    EXPECT_EQ(pc.call([] {
        init_dev();
        EXPECT_EQ(ne_probe(0x280), 0);
    }),
              "");
    EXPECT_EQ(b.in8(0x280), 0x28);
    EXPECT_EQ(first_line(probe(pc, 0x280)), "wd_probe: WD8013 at 0x280, mem=0xd000, IRQ 3\n");
}

// The two cards differ in port, IRQ and the third address byte (0xC0 against 0xE8), so a report
// that mixed them up would match neither string.
TEST(Census, NeAndWdBoardsSideBySide) {
    test::Pc pc;
    pc.add<sim::Vga>();
    pc.add<sim::Ne2000>(sim::Ne2000::Model::Ne2000, 0x300, 10,
                        sim::Mac{0x00, 0x00, 0xE8, 0x1A, 0x2B, 0x3C}, true);
    pc.add<Wd80x3>(wd(Model::Wd8013, 11, 0xD0000));
    std::string out = pc.run();
    EXPECT_NE(out.find("wd_probe: WD8013 at 0x280, mem=0xd000, IRQ 11\n"
                       "wd_probe: MAC address 00:00:C0:1A:2B:3C\n"),
              std::string::npos)
        << out;
    // The leading newline makes the entry start a line of its own; the search leaves the rest of
    // the census output free.
    EXPECT_NE(out.find("\nNE2000               port=0x300;IRQ=10;MAC Address=00:00:E8:1A:2B:3C;\n"),
              std::string::npos)
        << out;
}

} // namespace
