// The IRQ probe engine: what it installs, what every interrupt goes through
// while it is installed, and what it leaves behind.
#include "fake_boards.h"
#include "harness.h"

#include "host/machine_file.h"
#include "src/irqprobe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

int vector_of(int line) {
    return line < 8 ? 0x08 + line : 0x70 + line - 8;
}

// What the callback and the handlers saw, in the order they ran.
struct Seen {
    std::string what;
    bool interrupt_flag;
    uint8_t in_service; // ISR of the controller that owns the line
};
std::vector<Seen> seen;
sim::Machine *machine;
int counts[16];

uint8_t in_service(int line) {
    return line < 8 ? machine->master_pic().isr() : machine->slave_pic().isr();
}

void recording_callback(int irq) {
    seen.push_back({"callback " + std::to_string(irq), machine->interrupt_flag(), in_service(irq)});
}

void counting_callback(int irq) {
    counts[irq]++;
}

TEST(IrqProbe, InstallsAllSixteenAndRestoresExactly) {
    test::Pc pc;
    pc.start();
    pc.m.out8(0x21, 0x5A);
    pc.m.out8(0xA1, 0xC3);
    pc.m.set_vector(0x0B, sim::far(0x1234, 0x5678));
    std::vector<uint32_t> before;
    for (int line = 0; line < 16; line++)
        before.push_back(pc.m.vector(vector_of(line)));

    size_t from = pc.trace().size();
    pc.call([] { init_irqprobe(counting_callback); });
    for (int line = 0; line < 16; line++) {
        EXPECT_EQ(pc.m.vector(vector_of(line)), irqprobe_entry(line)) << "line " << line;
        for (int other = 0; other < line; other++)
            EXPECT_NE(irqprobe_entry(other), irqprobe_entry(line));
    }
    EXPECT_EQ(pc.m.master_pic().imr(), 0x00);
    EXPECT_EQ(pc.m.slave_pic().imr(), 0x00);

    pc.call([] { done_irqprobe(); });
    for (int line = 0; line < 16; line++)
        EXPECT_EQ(pc.m.vector(vector_of(line)), before[line]) << "line " << line;
    EXPECT_EQ(pc.m.master_pic().imr(), 0x5A);
    EXPECT_EQ(pc.m.slave_pic().imr(), 0xC3);

    // The controllers are touched only for their masks: read both, clear
    // both, read the slave's back (an XT has none there), and later put both
    // back. Timer ticks in between would show as interrupts; there are none
    // in this short time.
    std::vector<std::string> ops;
    auto t = pc.trace();
    for (size_t i = from; i < t.size(); i++) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%s %X %X", t[i].op.c_str(), t[i].port, t[i].value);
        ops.push_back(buf);
    }
    EXPECT_EQ(ops, (std::vector<std::string>{"in8 21 5A", "in8 A1 C3", "out8 21 0", "out8 A1 0",
                                             "in8 A1 0", "out8 21 5A", "out8 A1 C3"}));
}

struct LineCase {
    int line;
    uint16_t eoi_port; // the controller that owns the line
    bool masked_by_bios;
};

class IrqProbeLine : public ::testing::TestWithParam<LineCase> {};

// An interrupt reaches the callback with its line number, after the
// end-of-interrupt to the owning controller alone and with interrupts off,
// and then the handler that was at the line's vector before, with
// interrupts on again. Lines the BIOS had masked behave the same.
TEST_P(IrqProbeLine, CallbackThenOldHandler) {
    const LineCase &c = GetParam();
    test::Pc pc;
    auto &drv = pc.add<test::LinePulser>();
    pc.start();
    machine = &pc.m;
    seen.clear();
    uint8_t mask = c.line < 8 ? pc.m.master_pic().imr() : pc.m.slave_pic().imr();
    ASSERT_EQ(bool(mask & (1 << (c.line & 7))), c.masked_by_bios);

    // The old handler sends no end-of-interrupt of its own, so the trace
    // shows only the engine's.
    const sim::farptr_t old = sim::far(0x9000, 0x0100);
    pc.m.install_code(old, [&] { seen.push_back({"old", pc.m.interrupt_flag(), 0}); });
    pc.m.set_vector(vector_of(c.line), old);

    pc.call([] { init_irqprobe(recording_callback); });
    size_t from = pc.trace().size();
    drv.pulse_at(pc.m.now() + 100 * sim::kMicrosecond, c.line);
    pc.call([] { delay(1); });
    auto t = pc.trace();
    pc.call([] { done_irqprobe(); });

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].what, "callback " + std::to_string(c.line));
    EXPECT_FALSE(seen[0].interrupt_flag);
    EXPECT_EQ(seen[0].in_service & (1 << (c.line & 7)), 0) << "no end-of-interrupt yet";
    EXPECT_EQ(seen[1].what, "old");
    EXPECT_TRUE(seen[1].interrupt_flag);

    std::vector<std::string> after_int;
    bool taken = false;
    for (size_t i = from; i < t.size(); i++) {
        if (t[i].op == "int") {
            EXPECT_EQ(t[i].port, unsigned(vector_of(c.line)));
            taken = true;
        } else if (taken && t[i].op == "out8") {
            after_int.push_back(std::to_string(t[i].port) + "=" + std::to_string(t[i].value));
        }
    }
    EXPECT_EQ(after_int, (std::vector<std::string>{std::to_string(c.eoi_port) + "=32"}));
}

INSTANTIATE_TEST_SUITE_P(Lines, IrqProbeLine,
                         ::testing::Values(LineCase{3, 0x20, true}, LineCase{6, 0x20, false},
                                           LineCase{8, 0xA0, true}, LineCase{13, 0xA0, false},
                                           LineCase{15, 0xA0, true}),
                         [](const auto &info) { return "irq" + std::to_string(info.param.line); });

// The timer keeps ticking through the engine: the callback hears IRQ 0
// about 18.2 times a second and the BIOS tick count still advances; once
// removed, the callback hears nothing more.
TEST(IrqProbe, TimerTicksReachCallbackAndBios) {
    test::Pc pc;
    pc.start();
    std::fill(std::begin(counts), std::end(counts), 0);
    pc.call([] { init_irqprobe(counting_callback); });
    uint32_t ticks = pc.m.bios_ticks();
    pc.call([] { delay(10000); });
    pc.call([] { done_irqprobe(); });
    EXPECT_GE(counts[0], 181);
    EXPECT_LE(counts[0], 183);
    EXPECT_EQ(pc.m.bios_ticks() - ticks, uint32_t(counts[0]));
    for (int line = 1; line < 16; line++)
        EXPECT_EQ(counts[line], 0) << "line " << line;

    int heard = counts[0];
    pc.call([] { delay(1000); });
    EXPECT_EQ(counts[0], heard);
    EXPECT_GE(pc.m.bios_ticks() - ticks, uint32_t(heard) + 18);
}

int16_t deepest;
void depth_callback(int irq) {
    counts[irq]++;
    if (irqprobe_depth > deepest) deepest = irqprobe_depth;
}

// A stand-in for the handler at a line's vector that counts its calls and
// ends the interrupt as the BIOS's default handlers do.
void install_counting_handler(test::Pc &pc, int line, int *calls) {
    sim::farptr_t addr = sim::far(0x9000, uint16_t(0x0100 + 16 * line));
    pc.m.install_code(addr, [&pc, line, calls] {
        ++*calls;
        if (line >= 8) pc.m.out8(0xA0, 0x20);
        pc.m.out8(0x20, 0x20);
    });
    pc.m.set_vector(vector_of(line), addr);
}

struct StormCase {
    int line;  // the storm's
    int after; // a line that interrupts once the storm is over
};

class IrqProbeStorm : public ::testing::TestWithParam<StormCase> {};

// A line that interrupts faster than its handlers run: each entry has sent
// its end-of-interrupt and enabled interrupts before it chains, so the
// next request nests inside. Past a small depth the entries chain no
// further, so nesting stays bounded; once the storm is over every line
// works as before, both controllers with nothing left in service.
TEST_P(IrqProbeStorm, NestingStaysBoundedAndTheControllersRecover) {
    const StormCase &c = GetParam();
    test::Pc pc;
    pc.add<test::InterruptStorm>(c.line, 2 * sim::kMicrosecond, 2 * sim::kMillisecond,
                                 7 * sim::kMillisecond);
    auto &pulser = pc.add<test::LinePulser>();
    pc.start();
    int storm_chained = 0, after_chained = 0;
    install_counting_handler(pc, c.line, &storm_chained);
    install_counting_handler(pc, c.after, &after_chained);
    pulser.pulse_at(9 * sim::kMillisecond, c.after);
    std::fill(std::begin(counts), std::end(counts), 0);
    deepest = 0;

    pc.call([] {
        init_irqprobe(depth_callback);
        delay(10);
        done_irqprobe();
    });
    EXPECT_GT(counts[c.line], 1000);
    EXPECT_GT(deepest, 2) << "the storm nests";
    EXPECT_LE(deepest, 9) << "but only so deep";
    EXPECT_GT(storm_chained, 0);
    EXPECT_LT(storm_chained, counts[c.line]) << "the entries nested too deeply chain no further";
    EXPECT_EQ(counts[c.after], 1);
    EXPECT_EQ(after_chained, 1);
    EXPECT_EQ(irqprobe_depth, 0);
    EXPECT_EQ(pc.m.master_pic().isr(), 0);
    EXPECT_EQ(pc.m.slave_pic().isr(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, IrqProbeStorm, ::testing::Values(StormCase{5, 3}, StormCase{10, 4}),
                         [](const auto &info) { return "irq" + std::to_string(info.param.line); });

struct EmptyVectorCase {
    int line;  // whose vector holds 0000:0000
    int after; // a line of lower priority that interrupts later
};

class IrqProbeEmptyVector : public ::testing::TestWithParam<EmptyVectorCase> {};

// A vector that held 0000:0000 had no handler: nothing is chained, and the
// entry ends the interrupt on every controller that has it in service (for
// a slave line the master too, at its cascade input), as the missing
// handler would have: lines of lower priority are heard afterwards.
TEST_P(IrqProbeEmptyVector, NothingChainedAndTheInterruptEnded) {
    const EmptyVectorCase &c = GetParam();
    test::Pc pc;
    auto &pulser = pc.add<test::LinePulser>();
    pc.start();
    int after_chained = 0;
    pc.m.set_vector(vector_of(c.line), 0);
    install_counting_handler(pc, c.after, &after_chained);
    pulser.pulse_at(pc.m.now() + 100 * sim::kMicrosecond, c.line);
    pulser.pulse_at(pc.m.now() + 500 * sim::kMicrosecond, c.after);
    std::fill(std::begin(counts), std::end(counts), 0);
    pc.call([] {
        init_irqprobe(counting_callback);
        delay(1);
        done_irqprobe();
    });
    EXPECT_EQ(counts[c.line], 1);
    EXPECT_EQ(counts[c.after], 1);
    EXPECT_EQ(after_chained, 1);
    EXPECT_EQ(pc.m.master_pic().isr(), 0);
    EXPECT_EQ(pc.m.slave_pic().isr(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, IrqProbeEmptyVector,
                         ::testing::Values(EmptyVectorCase{9, 4}, EmptyVectorCase{9, 12},
                                           EmptyVectorCase{5, 6}),
                         [](const auto &info) {
                             return "irq" + std::to_string(info.param.line) + "_then_irq" +
                                    std::to_string(info.param.after);
                         });

// The whole census with an NE2000 on IRQ 9. The AT BIOS passes IRQ 9 on to
// IRQ 2's handler, where the engine's entry for line 2 reports last, so a
// card on the slot's line 2/9 is reported as IRQ 2 (as under Bochs's
// BIOS); a BIOS that ends IRQ 9 itself (SeaBIOS) leaves it IRQ 9. Either
// way both controllers are left with nothing in service.
TEST(IrqProbeCensus, Irq9ReportedAsTheBiosPassesItOn) {
    const std::pair<const char *, const char *> cases[] = {
        {"", "NE2000               port=0x300;IRQ=2;"},
        {"irq9_redirect = true\n", "NE2000               port=0x300;IRQ=2;"},
        {"irq9_redirect = false\n", "NE2000               port=0x300;IRQ=9;"},
    };
    for (const auto &[key, line] : cases) {
        SCOPED_TRACE(key);
        vantorel::MachineFile file =
            vantorel::parse_machine(std::string(key) + "[[device]]\ntype = \"vga\"\n"
                                                       "[[device]]\ntype = \"keyboard\"\n"
                                                       "[[device]]\ntype = \"ne2000\"\n"
                                                       "port = 0x300\nirq = 9\n"
                                                       "mac = \"00:00:E8:1A:2B:3C\"\n"
                                                       "[[device]]\ntype = \"uart\"\n"
                                                       "port = 0x3F8\nirq = 4\n",
                                    "irq9.toml");
        test::Pc pc;
        vantorel::build_machine(file, pc.m);
        std::string out = pc.run();
        EXPECT_NE(out.find(line), std::string::npos) << out;
        EXPECT_NE(out.find("port=0x3F8;IRQ=4;"), std::string::npos) << out;
        EXPECT_EQ(pc.m.master_pic().isr(), 0);
        EXPECT_EQ(pc.m.slave_pic().isr(), 0);
    }
}

// The whole census. Vectors as a BIOS may leave them, IRQ 9's empty, with
// an NE2000 on IRQ 9: the card's interrupt must not leave the cascade in
// service, or the serial port probed later loses its IRQ 4.
TEST(IrqProbeCensus, EmptySlaveVectorLeavesLaterLinesWorking) {
    vantorel::MachineFile file = vantorel::parse_machine(R"(
[[device]]
type = "vga"
[[device]]
type = "keyboard"
[[device]]
type = "ne2000"
port = 0x300
irq = 9
mac = "00:00:E8:1A:2B:3C"
[[device]]
type = "uart"
port = 0x3F8
irq = 4
)",
                                                         "irq9.toml");
    test::Pc pc;
    vantorel::build_machine(file, pc.m);
    pc.m.set_vector(0x71, 0);
    std::string out = pc.run();
    EXPECT_NE(out.find("NE2000               port=0x300;IRQ=9;"), std::string::npos) << out;
    EXPECT_NE(out.find("port=0x3F8;IRQ=4;"), std::string::npos) << out;
    EXPECT_EQ(pc.m.master_pic().isr(), 0);
    EXPECT_EQ(pc.m.slave_pic().isr(), 0);
}

// A storm all through the census on a line no board uses costs at most
// the findings of the probes that were looking for an interrupt while it
// raged; the run ends, and every other probe's finding is as without it.
TEST(IrqProbeCensus, StormCostsOnlyTheProbesLookingForAnInterrupt) {
    vantorel::MachineFile file =
        vantorel::parse_machine(vantorel::default_machine_toml, vantorel::default_machine_name);
    std::string calm, stormy;
    for (bool storm : {false, true}) {
        test::Pc pc;
        vantorel::build_machine(file, pc.m);
        if (storm)
            pc.add<test::InterruptStorm>(6, 3 * sim::kMicrosecond, 0, 10000 * sim::kMillisecond);
        (storm ? stormy : calm) = pc.run();
        EXPECT_EQ(pc.m.master_pic().isr(), 0);
        EXPECT_EQ(pc.m.slave_pic().isr(), 0);
    }
    // The lines of the probes that take no interrupt, and the report's
    // records of those that do, but for the IRQ they filed.
    auto without_irqs = [](const std::string &text) {
        std::vector<std::string> v;
        for (std::string l : test::lines(text)) {
            size_t irq;
            while ((irq = l.find("IRQ=")) != std::string::npos)
                l.erase(irq, l.find(';', irq) + 1 - irq);
            if (l.rfind("wd_probe: ", 0) == 0 && l.find(" IRQ") != std::string::npos)
                l.erase(l.find("mem="));
            if (l.find("Test=") != std::string::npos) continue; // the keyboard's echo may be lost
            v.push_back(l);
        }
        return v;
    };
    EXPECT_EQ(without_irqs(stormy), without_irqs(calm));
    EXPECT_EQ(test::lines(stormy).back(), "DMA channels         port=0x00;");
}

} // namespace
