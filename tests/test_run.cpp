// The whole run on a machine with nothing to find, and on the default
// machine's kind of set-up.
#include "harness.h"

#include "host/machine_file.h"
#include "irqprobe.h"
#include "kbd.h"
#include "sim/models/vga.h"
#include "src/machine/sim.h"

#include <gtest/gtest.h>

namespace {

TEST(Run, EmptyMachineGivesBannerReportAndDmaLine) {
    test::Pc pc;
    pc.add<sim::Vga>();
    std::string out = pc.run();
    auto l = test::lines(out);
    ASSERT_GE(l.size(), 9u);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2].rfind("vantorel: version 0.2 ", 0), 0u);
    EXPECT_EQ(l[3].substr(0, 11), std::string(10, ' ') + l[3][10]);
    EXPECT_NE(l[3][10], ' ');
    EXPECT_NE(l[4][10], ' ');
    EXPECT_EQ(l[4].substr(0, 10), std::string(10, ' '));
    EXPECT_EQ(l[5], "");
    // Whatever the probes print comes between the banner and the report.
    size_t heading = out.find("\nOther probed ISA devices:\n"
                              "--------------------------------------------------------------\n");
    ASSERT_NE(heading, std::string::npos);
    EXPECT_EQ(l.back(), "DMA channels         port=0x00;");
    EXPECT_EQ(out.back(), '\n');
}

TEST(Run, TitleBarOnRowZeroAndOutputBelowIt) {
    test::Pc pc;
    pc.add<sim::Vga>();
    pc.run();
    // The report is short enough not to scroll: row 0 keeps the title.
    std::string row0 = pc.screen_row(0xB800, 0);
    EXPECT_EQ(row0.substr(0, 8), "Vantorel");
    EXPECT_EQ(pc.m.mem_read8(0xB8001), 0x70);
    EXPECT_EQ(pc.screen_row(0xB800, 2).substr(0, 22), "vantorel: version 0.2 ");
}

// DOS loads the program afresh for every run; one process that runs the
// census several times, as the host front end's tests and the benchmark do,
// must see the same census each time on the same hardware (the 3c509
// probe's tag count, the keyboard's echo byte and the rest of the modules'
// state start again from the program's start).
TEST(Run, EveryRunStartsFromTheProgramsStartState) {
    vantorel::MachineFile file =
        vantorel::parse_machine(vantorel::default_machine_toml, vantorel::default_machine_name);
    std::string first;
    for (int run = 0; run < 3; run++) {
        test::Pc pc;
        vantorel::build_machine(file, pc.m);
        std::string out = pc.run();
        if (run == 0)
            first = out;
        else
            EXPECT_EQ(out, first) << "run " << run + 1;
    }
    EXPECT_NE(first.find("3com 509 NIC"), std::string::npos);
}

// The start state holds the program's zeroed data (the IRQ engine's depth)
// and its initialised data (the keyboard probe's "no IRQ seen") alike,
// whichever sections the compiler put them in.
TEST(Run, TheStartStatePutsBackZeroedAndInitialisedData) {
    irqprobe_depth = 3;
    kbd_probe_irq = 5;
    simhost::start_program();
    EXPECT_EQ(irqprobe_depth, 0);
    EXPECT_EQ(kbd_probe_irq, -1);
}

} // namespace
