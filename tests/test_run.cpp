// The whole run on a machine with nothing to find, and on the default
// machine's kind of set-up.
#include "harness.h"

#include "sim/models/vga.h"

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

} // namespace
