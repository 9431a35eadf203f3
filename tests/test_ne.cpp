// NE1000/NE2000 boards and the probe that finds them.
#include "fake_boards.h"
#include "harness.h"
#include "port_accesses.h"

#include "sim/dp8390.h"
#include "sim/model_registry.h"
#include "sim/models/ne2000.h"
#include "src/dev.h"
#include "src/net/ne.h"

#include <gtest/gtest.h>

namespace {

using sim::Ne2000;
using Model = sim::Ne2000::Model;

using test::mac;

// The report after one probe at `port`, without its heading.
std::string probe_and_report(test::Pc &pc, int port, int *result = nullptr) {
    // The call hands back the text printed inside it, so the probe's own result has to leave
    // through the pointer.
    std::string out = pc.call([&] {
        init_dev();
        int r = ne_probe(port);
        if (result) *result = r;
        dump_devices();
    });
    // The heading ends in a row of dashes; the search hits its last three and the cut falls after
    // their newline. Output without such a row comes back whole, so a test that expects an empty
    // string also notices stray text.
    auto rule = out.find("---\n");
    return rule == std::string::npos ? out : out.substr(out.find('\n', rule) + 1);
}

// The accesses to the 32 ports at `base` and the waits, without the timer's
// interrupts.
std::vector<test::TraceLine> at_card(const std::vector<test::TraceLine> &t, unsigned base) {
    std::vector<test::TraceLine> v;
    // A wait is kept whatever its port field holds, because there that field carries the length of
    // the wait and not a port.
    for (auto &l : t)
        if (l.op == "delay" || (l.op != "int" && l.port >= base && l.port < base + 0x20))
            v.push_back(l);
    return v;
}

// --- the board ---------------------------------------------------------------

// Remote read of the first bytes of local memory, as byte or word cycles.
std::vector<unsigned> remote_read(test::Pc &pc, uint16_t base, uint8_t dcr, int count, bool words) {
    // Stopped, remote DMA aborted, page 0: the writes below reach the DMA address, the byte count
    // and the data configuration on this page, while page 1 has other registers at the same
    // offsets.
    pc.m.out8(base + 0x00, 0x21);
    // Bit 0 of the data configuration selects word transfers, so 0x48 is byte-wide and 0x49
    // word-wide. It is separate from `words`, which lets a caller make word accesses to a
    // byte-wide card.
    pc.m.out8(base + 0x0E, dcr);
    pc.m.out8(base + 0x08, 0x00);
    pc.m.out8(base + 0x09, 0x00);
    // The count is in bytes in both modes. With its high byte fixed at 0 it has to stay below 256.
    pc.m.out8(base + 0x0A, uint8_t(count));
    pc.m.out8(base + 0x0B, 0x00);
    pc.m.out8(base + 0x00, 0x0A);
    std::vector<unsigned> v;
    // A word cycle uses up two bytes of the count: 6 bytes make 3 reads.
    for (int i = 0; i < (words ? count / 2 : count); i++)
        v.push_back(words ? pc.m.in16(base + 0x10) : pc.m.in8(base + 0x10));
    return v;
}

// Compares the 32 raw bytes with 16 expected ones, each of which must come twice, then reads by
// words. The operation recorded last in the trace tells whether the board took a word access whole
// (in16) or the bus split it (in8).
TEST(NeBoard, Ne2000PromGivesEveryByteTwiceAndWordsOnlyInWordMode) {
    test::Pc pc;
    pc.add<Ne2000>(Model::Ne2000, 0x300, 10, mac("00:00:E8:1A:2B:3C"), true);
    pc.start();
    auto bytes = remote_read(pc, 0x300, 0x48, 32, false);
    ASSERT_EQ(bytes.size(), 32u);
    const unsigned expect[16] = {0x00, 0x00, 0xE8, 0x1A, 0x2B, 0x3C, 0,    0,
                                 0,    0,    0,    0,    0,    0,    0x57, 0x57};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(bytes[2 * i], expect[i]) << i;
        EXPECT_EQ(bytes[2 * i + 1], expect[i]) << i;
    }
    // In word mode the board answers the word cycle itself.
    auto w = remote_read(pc, 0x300, 0x49, 6, true);
    // Word 2 covers raw bytes 4 and 5, both copies of the third address byte, E8.
    EXPECT_EQ(w[2], 0xE8E8u);
    EXPECT_EQ(pc.trace().back().op, "in16");
    // Byte-wide again: a word access is two byte cycles.
    remote_read(pc, 0x300, 0x48, 2, true);
    EXPECT_EQ(pc.trace().back().op, "in8");
}

TEST(NeBoard, Ne1000PromHasNoEqualPair) {
    for (bool signature : {true, false}) {
        test::Pc pc;
        // An address whose own pairs are equal.
        pc.add<Ne2000>(Model::Ne1000, 0x300, 3, mac("00:00:D8:D8:11:11"), signature);
        pc.start();
        auto b = remote_read(pc, 0x300, 0x48, 32, false);
        // An 8-bit card gives each PROM byte once, so a pair is equal here just where two
        // neighbouring bytes happen to match. The address supplies three such pairs and the
        // signature a fourth; the remaining 12 or 13 must differ, since a probe that judges the
        // width by pairs relies on them.
        int equal_pairs = 0;
        for (int i = 0; i < 32; i += 2)
            equal_pairs += b[i] == b[i + 1];
        EXPECT_EQ(equal_pairs, signature ? 4 : 3); // 00 00, D8 D8, 11 11 (and 57 57)
        EXPECT_EQ(b[14] == 0x57 && b[15] == 0x57, signature);
    }
}

// Writes A5 5A to local address 0 and to the start of the buffer RAM, then reads both back. The
// PROM must still give its own first byte, while the RAM must give the new ones.
TEST(NeBoard, BufferRamAboveThePromPromReadOnly) {
    struct Case {
        Model model;
        uint16_t ram;
    };
    for (Case c : {Case{Model::Ne2000, 0x4000}, Case{Model::Ne1000, 0x2000}}) {
        test::Pc pc;
        pc.add<Ne2000>(c.model, 0x300, 5, mac("00:00:E8:1A:2B:3C"), true);
        pc.start();
        for (uint16_t addr : {uint16_t(0), c.ram}) {
            pc.m.out8(0x300, 0x21);
            pc.m.out8(0x30E, 0x48);
            pc.m.out8(0x308, uint8_t(addr));
            pc.m.out8(0x309, uint8_t(addr >> 8));
            pc.m.out8(0x30A, 2);
            pc.m.out8(0x30B, 0);
            pc.m.out8(0x300, 0x12); // remote write
            pc.m.out8(0x310, 0xA5);
            pc.m.out8(0x310, 0x5A);
        }
        // The byte-wide configuration and the zero high byte of the count still stand from the
        // writes above, so they are not set again.
        for (uint16_t addr : {uint16_t(0), c.ram}) {
            pc.m.out8(0x308, uint8_t(addr));
            pc.m.out8(0x309, uint8_t(addr >> 8));
            pc.m.out8(0x30A, 2);
            pc.m.out8(0x300, 0x0A);
            // The two declarators are evaluated left to right, so a is the byte at the lower
            // address. 0x00 is the first byte of the card's address; A5 then 5A combine to 0xA55A.
            unsigned a = pc.m.in8(0x310), b = pc.m.in8(0x310);
            if (addr == 0)
                EXPECT_EQ(a, 0x00u);
            else
                EXPECT_EQ(a << 8 | b, 0xA55Au);
        }
    }
}

// Either a read or a write of port 0x31F starts the reset. While it lasts the interrupt status
// reads 00 and register writes are lost; afterwards the reset bit, 0x80, is up and the command
// register is back at 0x21.
TEST(NeBoard, ResetPortHoldsTheControllerForAWhile) {
    for (bool by_write : {false, true}) {
        test::Pc pc;
        auto &b = pc.add<Ne2000>(Model::Ne2000, 0x300, 10, mac("00:00:E8:1A:2B:3C"), true);
        pc.start();
        pc.m.out8(0x300, 0x22); // started: the reset bit is clear
        ASSERT_EQ(pc.m.in8(0x307) & 0x80, 0);
        if (by_write)
            pc.m.out8(0x31F, 0x00);
        else
            pc.m.in8(0x31F);
        pc.m.out8(0x30F, 0x7F); // ignored while in reset
        EXPECT_EQ(pc.m.in8(0x307), 0x00);
        // Checks both sides of the end of the pulse: first 10 microseconds short of it, then 10
        // past it.
        pc.m.advance(Ne2000::kResetPulse - 10 * sim::kMicrosecond);
        EXPECT_EQ(pc.m.in8(0x307), 0x00);
        pc.m.advance(20 * sim::kMicrosecond);
        EXPECT_EQ(pc.m.in8(0x307), 0x80);
        EXPECT_EQ(pc.m.in8(0x300), 0x21);
        // The mask is taken from the controller object because port 0x30F gives a tally counter
        // when read on page 0. A value of 0 shows that the 0x7F written during the reset was
        // dropped.
        EXPECT_EQ(b.controller().imr(), 0);
    }
}

TEST(NeBoard, RefusesWhatTheJumpersCannotSelect) {
    struct Case {
        const char *type;
        const char *key; // null: taken
        int64_t port, irq;
    };
    const Case cases[] = {
        {"ne1000", "irq", 0x300, 10},  {"ne1000", "irq", 0x300, 12},  {"ne2000", "irq", 0x300, 7},
        {"ne2000", "irq", 0x300, 6},   {"ne2000", "port", 0x310, 3},  {"ne2000", "port", 0x100, 3},
        {"ne1000", nullptr, 0x200, 2}, {"ne1000", nullptr, 0x3E0, 9}, {"ne1000", nullptr, 0x200, 3},
        {"ne1000", nullptr, 0x200, 4}, {"ne1000", nullptr, 0x200, 5}, {"ne1000", nullptr, 0x200, 7},
    };
    for (const Case &c : cases) {
        std::string msg = test::board_refusal(c.type, "port = " + std::to_string(c.port) +
                                                          "\nirq = " + std::to_string(c.irq) +
                                                          "\nmac = \"00:00:E8:1A:2B:3C\"\n");
        if (!c.key) {
            EXPECT_EQ(msg, "") << c.type << " " << c.irq;
            continue;
        }
        std::string where = std::string("m.toml:") + (c.key[0] == 'i' ? "4" : "3") + ": " + c.type +
                            ": '" + c.key + "'";
        EXPECT_EQ(msg.rfind(where, 0), 0u) << msg;
    }
}

// --- names ---------------------------------------------------------------------

struct NameCase {
    const char *mac;
    Model model;
    // Whether the PROM carries the bytes 57 57 after the address, at positions 14 and 15.
    bool signature;
    const char *name; // as the report shows it: 20 columns
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter, for instance as "00:DE:01:12:34:56 16-bit signature". Without it a failure would show
// the raw bytes of the struct.
void PrintTo(const NameCase &c, std::ostream *os) {
    *os << c.mac << (c.model == Model::Ne2000 ? " 16-bit" : " 8-bit")
        << (c.signature ? " signature" : "");
}

class NeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(NeName, FiledWithNamePortIrqAndAddress) {
    const NameCase &c = GetParam();
    test::Pc pc;
    pc.add<Ne2000>(c.model, 0x300, 5, mac(c.mac), c.signature);
    int result = 0;
    std::string report = probe_and_report(pc, 0x300, &result);
    EXPECT_EQ(result, 1);
    // Room for 20 columns and the terminating null. Shorter names are padded with spaces to the
    // report's column width, and "unknown NE2000 compa" fills it exactly.
    char name[21];
    std::snprintf(name, sizeof name, "%-20s", c.name);
    EXPECT_EQ(report, std::string(name) + " port=0x300;IRQ=5;MAC Address=" + c.mac + ";\n");
}

// Builds 54 cases: 12 clone prefixes, each with both widths and with or without the signature, and
// 6 addresses that belong to no clone.
std::vector<NameCase> name_cases() {
    struct Clone {
        const char *mac, *name8, *name16;
    };
    const Clone clones[] = {
        {"00:DE:01:12:34:56", "DE100", "DE200"},
        {"00:80:C8:12:34:56", "DE120", "DE220"},
        {"44:46:49:12:34:56", "DFI1000", "DFI2000"},
        {"00:00:79:12:34:56", "EtherNext UTP8", "EtherNext UTP16"},
        {"00:00:D8:12:34:56", "NE1000", "NE2000-invalid"},
        {"08:03:08:12:34:56", "NN1000", "NN2000"},
        {"00:00:4D:12:34:56", "4-DIM8", "4-DIM16"},
        {"00:00:24:12:34:56", "Con-Intl_8", "Con-Intl_16"},
        {"00:45:54:12:34:56", "ET-100", "ET-200"},
        {"00:80:48:12:34:56", "COMPEX", "COMPEX16"},
        {"00:00:5D:12:34:56", "E-LAN100", "E-LAN200"},
        {"00:00:1D:12:34:56", "Ctron-8", "Ctron-16"},
    };
    std::vector<NameCase> v;
    // A clone's prefix names it whether or not the signature is there.
    for (const Clone &c : clones)
        for (bool sig : {true, false}) {
            // An 8-bit and a 16-bit card can share a prefix, so the width the probe measured has
            // to choose between the two names.
            v.push_back({c.mac, Model::Ne1000, sig, c.name8});
            v.push_back({c.mac, Model::Ne2000, sig, c.name16});
        }
    // Prefixes that differ from a clone's in one byte only name nothing.
    v.push_back({"00:00:1E:12:34:56", Model::Ne2000, false, "unknown NE2000 compa"});
    // The first byte differs here and the third in the case above, so a comparison that skips
    // either end of the prefix would be caught.
    v.push_back({"01:00:1D:12:34:56", Model::Ne1000, false, "unknown NE1000 compa"});
    // With a prefix that is in no clone entry, the signature alone decides between the plain name
    // and the "unknown" one.
    v.push_back({"00:00:E8:1A:2B:3C", Model::Ne2000, true, "NE2000"});
    v.push_back({"00:00:E8:1A:2B:3C", Model::Ne1000, true, "NE1000"});
    v.push_back({"00:00:E8:1A:2B:3C", Model::Ne2000, false, "unknown NE2000 compa"});
    v.push_back({"00:00:E8:1A:2B:3C", Model::Ne1000, false, "unknown NE1000 compa"});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Cases, NeName, ::testing::ValuesIn(name_cases()));

// A controller in front of a PROM of any content, reset at once: the width
// comes from the pairs of the PROM alone.
class PromBoard : public sim::Device {
  public:
    // Takes the 32 raw bytes as the data port will give them, with any doubling already done by
    // the caller.
    explicit PromBoard(std::array<uint8_t, 32> prom) : prom_(prom) {}
    std::string describe() const override { return "PROM board"; }
    std::vector<sim::IoRange> io_ranges() const override { return {{0x300, 0x20}}; }
    uint8_t in8(uint16_t port) override {
        unsigned off = port - 0x300u;
        // Offsets 00 to 0F are the controller, 10 to 17 the data port, and a read from 18 up
        // resets the controller with no pulse to wait for.
        if (off < 0x10) return nic_.read(off);
        if (off < 0x18) return nic_.dma_read8();
        nic_.reset();
        return 0xFF;
    }
    // Writes to the data port and to the reset port do nothing. The probe reads the reset port
    // before it writes there, so the read has already done the reset.
    void out8(uint16_t port, uint8_t v) override {
        unsigned off = port - 0x300u;
        if (off < 0x10) nic_.write(off, v);
    }

  private:
    std::array<uint8_t, 32> prom_;
    sim::Dp8390 nic_{{[this](uint16_t a) { return prom_[a & 0x1F]; }, [](uint16_t, uint8_t) {},
                      [this](bool level) { set_irq(5, level); }, nullptr}};
};

TEST(NeProbe, OneDifferingPairMakesAnEightBitCard) {
    struct Case {
        int at; // raw PROM byte changed, -1: none
        const char *line;
    };
    // Once a pair differs, the card counts as 8-bit and the address is the first six raw bytes, no
    // longer every second one. Flipping raw byte 1 turns 00 00 00 00 E8 E8 into 00 01 00 00 E8 E8.
    // Bytes 14 and 15 are then 00 and not 57, so the signature is missed too and the name becomes
    // the "unknown" one.
    const Case cases[] = {
        {-1, "NE2000               port=0x300;IRQ=5;MAC Address=00:00:E8:1A:2B:3C;\n"},
        {1, "unknown NE1000 compa port=0x300;IRQ=5;MAC Address=00:01:00:00:E8:E8;\n"},
        {31, "unknown NE1000 compa port=0x300;IRQ=5;MAC Address=00:00:00:00:E8:E8;\n"},
    };
    for (const Case &c : cases) {
        // Every byte twice, as a 16-bit card gives them, with the signature.
        const uint8_t bytes[16] = {0x00, 0x00, 0xE8, 0x1A, 0x2B, 0x3C, 0,    0,
                                   0,    0,    0,    0,    0,    0,    0x57, 0x57};
        std::array<uint8_t, 32> prom{};
        for (int i = 0; i < 32; i++)
            prom[i] = bytes[i / 2];
        // Byte 1 lies in the first pair and byte 31 in the last, so the probe must compare all the
        // way from one end of the PROM to the other.
        if (c.at >= 0) prom[c.at] ^= 0x01;
        test::Pc pc;
        pc.add<PromBoard>(prom);
        EXPECT_EQ(probe_and_report(pc, 0x300), c.line) << c.at;
    }
}

// Every access of a probe that finds its card, in order: the controller
// test, the reset, the PROM read, the word width for a 16-bit card and the
// interrupt provoked with the engine installed; nothing is written back.
// The reads of the interrupt status while the reset completes are left out
// (their count has a test of its own).
TEST(NeProbe, AccessOrderOfAFoundCard) {
    for (Model model : {Model::Ne1000, Model::Ne2000}) {
        test::Pc pc;
        pc.add<Ne2000>(model, 0x300, 5, mac("00:00:E8:1A:2B:3C"), true);
        // Besides the card's ports, the filter lets through 0x21 and 0xA1, the mask registers of
        // the two interrupt controllers, to show where the probe opens and closes the lines.
        auto got = test::steps(
            pc,
            [] {
                init_dev();
                ne_probe(0x300);
            },
            [](unsigned p) { return (p >= 0x300 && p < 0x320) || p == 0x21 || p == 0xA1; });
        std::erase_if(got, [](const std::string &s) { return s == "in8 307" || s == "delay 1"; });
        // Numbers are hexadecimal and reads are listed without their value. Command 61 selects
        // page 1, where 30D is a multicast register, and 20 returns to page 0, where it is a tally
        // counter that is cleared by being read; hence the two reads in a row.
        std::vector<std::string> want = {
            "in8 300",     "out8 300 61", "in8 30D",     "out8 30D FF", "out8 300 20",
            "in8 30D",     "in8 30D",     "in8 31F",     "out8 31F FF", "out8 307 FF",
            "out8 300 21", "out8 30E 48", "out8 30A 00", "out8 30B 00", "out8 30F 00",
            "out8 307 FF", "out8 30C 20", "out8 30D 02", "out8 30A 20", "out8 30B 00",
            "out8 308 00", "out8 309 00", "out8 300 0A",
        };
        want.insert(want.end(), 32, "in8 310");
        // The PROM is read byte-wide on both cards, as the width is known only after its pairs
        // have been compared.
        if (model == Model::Ne2000) want.push_back("out8 30E 49");
        // Mask 50 lets the end of remote DMA interrupt, and a remote read of length 0 ends at
        // once, which provokes it. The card's mask goes back to 00 before the interrupt
        // controllers are given B8 and 9D.
        want.insert(want.end(), {"in8 21", "in8 A1", "out8 21 00", "out8 A1 00", "in8 A1",
                                 "out8 30F 50", "out8 30A 00", "out8 30B 00", "out8 300 0A",
                                 "out8 30F 00", "out8 21 B8", "out8 A1 9D"});
        EXPECT_EQ(got, want) << (model == Model::Ne2000 ? "NE2000" : "NE1000");
    }
}

// --- the sweep -----------------------------------------------------------------

TEST(NeProbe, FoundAtEveryBasePortOfTheSweepWithItsIrq) {
    // The lists are shorter than the 16 ports, so the remainder cycles through them and every line
    // gets used: port 0x3E0, with i = 15, gets IRQ 11 on the NE2000 and IRQ 4 on the NE1000.
    const int ne2000_irqs[] = {2, 9, 3, 4, 5, 10, 11, 12, 15};
    const int ne1000_irqs[] = {2, 9, 3, 4, 5, 7};
    for (Model model : {Model::Ne1000, Model::Ne2000}) {
        for (int i = 0; i < 16; i++) {
            int port = 0x200 + 0x20 * i;
            int irq = model == Model::Ne2000 ? ne2000_irqs[i % 9] : ne1000_irqs[i % 6];
            test::Pc pc;
            pc.add<Ne2000>(model, uint16_t(port), irq, mac("00:00:E8:1A:2B:3C"), true);
            pc.call([] {
                // All 16 ports are probed for one card. The count of devices below therefore also
                // fails if an empty port is filed or the card is filed twice.
                init_dev();
                for (int j = 0; j < 16; j++)
                    ne_probe(0x200 + 0x20 * j);
            });
            int found = 0;
            for (isadev *d = isa_device_list; d; d = d->next) {
                found++;
                EXPECT_EQ(d->iobase, port);
                // Ends the test here if no line was filed, before irqs[0] is read.
                ASSERT_EQ(d->nirqs, 1);
                // A card on the slot's line 2 interrupts on IRQ 9, which
                // the BIOS passes on to IRQ 2's handler, the last to report.
                EXPECT_EQ(d->irqs[0], irq == 9 ? 2 : irq) << port;
            }
            EXPECT_EQ(found, 1) << std::hex << port;
        }
    }
}

// --- failure paths -------------------------------------------------------------

TEST(NeProbe, NothingWrittenWhereBasePortReadsFF) {
    test::Pc pc;
    // Starts at a value the test does not accept, so the 0 checked below must have come from the
    // probe.
    int result = -1;
    EXPECT_EQ(probe_and_report(pc, 0x300, &result), "");
    EXPECT_EQ(result, 0);
    auto t = at_card(pc.trace(), 0x300);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].op, "in8");
    EXPECT_EQ(t[0].port, 0x300u);
}

TEST(NeProbe, LatchAtTallyRegisterGetsItsValuesBack) {
    test::Pc pc;
    std::array<uint8_t, 32> regs{};
    regs[0x00] = 0x5A;
    regs[0x0D] = 0x33;
    auto &block = pc.add<test::RegisterBlock>(0x300, regs, true);
    int result = -1;
    EXPECT_EQ(probe_and_report(pc, 0x300, &result), "");
    EXPECT_EQ(result, 0);
    std::vector<std::pair<unsigned, unsigned>> got;
    for (auto &l : at_card(pc.trace(), 0x300))
        if (l.op == "out8") got.push_back({l.port, l.value});
    // The first three writes are the controller test. A latch still holds FF on the second read,
    // where a controller's counter would have been cleared, so the probe backs out: 5A, read
    // before anything was written, goes back to 300, then 33 to 30D.
    EXPECT_EQ(got, (std::vector<std::pair<unsigned, unsigned>>{
                       {0x300, 0x61}, {0x30D, 0xFF}, {0x300, 0x20}, {0x300, 0x5A}, {0x30D, 0x33}}));
    EXPECT_EQ(block.reg(0x00), 0x5A);
    EXPECT_EQ(block.reg(0x0D), 0x33);
}

TEST(NeProbe, GivesUpAfter201WaitsForTheReset) {
    test::Pc pc;
    std::array<uint8_t, 32> regs{};
    // Port 30D reads 00, like a counter just cleared, so the controller test passes; bit 7 of port
    // 307 stays 0, so the wait for the reset runs to its limit.
    regs[0x00] = 0x21; // answers like a controller, but never reports its reset
    pc.add<test::RegisterBlock>(0x300, regs, false);
    int result = -1;
    EXPECT_EQ(probe_and_report(pc, 0x300, &result), "");
    EXPECT_EQ(result, 0);
    auto t = at_card(pc.trace(), 0x300);
    int isr_reads = 0, waits = 0;
    size_t first_isr = 0;
    for (size_t i = 0; i < t.size(); i++) {
        // The counter goes up only when the first two conditions hold, and the index is stored
        // just for the first such read.
        if (t[i].op == "in8" && t[i].port == 0x307 && !isr_reads++) first_isr = i;
        if (t[i].op == "delay") {
            waits++;
            EXPECT_EQ(t[i].port, 1u);
        }
    }
    EXPECT_EQ(isr_reads, 201);
    EXPECT_EQ(waits, 201);
    // Every status read is followed by a wait, the last one included, and the probe gives up
    // without reading again.
    EXPECT_EQ(t.back().op, "delay");
    for (size_t i = first_isr; i < t.size(); i++)
        EXPECT_NE(t[i].op, "out8") << "nothing is restored";
}

// --- interrupts ----------------------------------------------------------------

TEST(NeProbe, NoInterruptSeenFilesNoIrq) {
    // ISA interrupts are triggered by a rising edge. On a line that is already high the card
    // cannot make one, so the probe sees no interrupt, yet it still files the card, with the IRQ
    // field left out.
    test::Pc pc;
    pc.add<test::LineHolder>(9); // another board holds the line high
    pc.add<Ne2000>(Model::Ne2000, 0x300, 9, mac("00:00:E8:1A:2B:3C"), true);
    EXPECT_EQ(probe_and_report(pc, 0x300),
              "NE2000               port=0x300;MAC Address=00:00:E8:1A:2B:3C;\n");
}

// Interrupts right after the card's: another card's line replaces the
// card's, the timer's tick never does (no card drives line 0).
TEST(NeProbe, LaterInterruptWinsButNotTheTimers) {
    struct Case {
        int line;
        int filed;
    };
    for (Case c : {Case{5, 5}, Case{0, 10}}) {
        test::Pc pc;
        pc.add<Ne2000>(Model::Ne2000, 0x300, 10, mac("00:00:E8:1A:2B:3C"), true);
        pc.add<test::LateInterrupter>(0x300, 0x0A, c.line);
        // Started by hand because simulated time has to pass before the probe runs.
        pc.start();
        // Into the low half of the timer's square wave, so that the line
        // can rise for the tick the probe sees.
        pc.m.advance(30 * sim::kMillisecond);
        std::string report = probe_and_report(pc, 0x300);
        EXPECT_EQ(report, "NE2000               port=0x300;IRQ=" + std::to_string(c.filed) +
                              ";MAC Address=00:00:E8:1A:2B:3C;\n")
            << "line " << c.line;
    }
}

} // namespace
