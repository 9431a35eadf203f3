// The aligner of two traces: which lines are events, the first access at
// which the emulator's side parts from the host's, and the access behind
// each report line that differs.
#include "host/trace_align.h"

#include <gtest/gtest.h>

namespace {

using vantorel::compare_traces;
using vantorel::parse_trace;

// A host trace, its time in microseconds; the emulator's shows ticks.
const char kHost[] = R"(         0.000 probe ne_probe 0x2E0
         0.000 in8  0x02E0 0x21
         1.000 out8 0x02E0 0x61
         2.000 in8  0x02EA 0xFF
         3.000 int  0x0D
         4.000 probe serial_probe 0x2E8
         4.000 in8  0x02EB 0xFF
         5.000 out8 0x02EB 0x80
         6.000 in8  0x02EF 0x00
)";

std::string emu_trace(const std::string &ea, const std::string &eb, const std::string &report) {
    return "             0 probe ne_probe 0x2E0\r\n"
           "             0 in8  0x02E0 0x21  @F000:0100\r\n"
           "             0 out8 0x02E0 0x61  @F000:0104\r\n"
           "             0 in8  0x02EA " +
           ea + "  @F000:0108\r\n" + report +
           "             1 int  0x0D\r\n"
           "             1 probe serial_probe 0x2E8\r\n"
           "             1 in8  0x02EB 0xFF\r\n"
           "             1 out8 0x02EB 0x80\r\n"
           "             1 in8  0x02EF " +
           eb + "\r\n";
}

TEST(TraceAlign, EventsAndReportLines) {
    struct Case {
        const char *line;
        bool event;
    } cases[] = {
        {"        94.000 in8  0x0300 0x21", true},
        {"            12 out16 0x0310 0xBEEF  @1234:00AB", true},
        {"             3 int  0x0C", true},
        {"         5.000 delay 2", true},
        {"         0.000 probe kbd_probe", true},
        {"NE2000               port=0x300;IRQ=3;", false},
        {"", false},
        {"12 parallel ports", false},
        {"         5.000 in8  0x0300", false},
        {"         5.000 in8  0x0300 0x21 0x22", false},
        {"         5.000 probe Ne_probe 0x300", false},
        {"        94.000 in8  0x0300 0x21  @12:34", false},
    };
    for (const Case &c : cases) {
        vantorel::TraceEvent e;
        EXPECT_EQ(vantorel::parse_trace_event(c.line, e), c.event) << c.line;
    }
}

TEST(TraceAlign, SameTracesAgree) {
    vantorel::Trace host = parse_trace(kHost);
    host.report = {"NE2000               port=0x2E0;"};
    auto r = compare_traces(
        host, parse_trace(emu_trace("0xFF", "0x00", "NE2000               port=0x2E0;\r\n")),
        "qemu");
    EXPECT_FALSE(r.differs) << r.text;
    EXPECT_EQ(r.text, "Every probe call made the same accesses and read the same values.\n");
}

// A word access on one side and its two byte cycles on the other (a board
// that takes bytes only, which the tracing build cannot tell) are the same
// accesses; a word whose high byte differs is not.
TEST(TraceAlign, AWordIsItsTwoBytes) {
    const char host[] = "         0.000 probe el3_probe\n"
                        "         0.000 in8  0x0110 0x6D\n"
                        "         1.000 in8  0x0111 0x50\n"
                        "         2.000 out8 0x0112 0x34\n"
                        "         3.000 out8 0x0113 0x12\n";
    auto emu = [](const char *high) {
        return std::string("             0 probe el3_probe\n"
                           "             0 in16 0x0110 0x") +
               high + "6D\n             0 out16 0x0112 0x1234\n";
    };
    EXPECT_FALSE(compare_traces(parse_trace(host), parse_trace(emu("50")), "qemu").differs);
    auto r = compare_traces(parse_trace(host), parse_trace(emu("51")), "qemu");
    EXPECT_TRUE(r.differs);
    EXPECT_NE(r.text.find("qemu:                  0 in16 0x0110 0x516D"), std::string::npos)
        << r.text;
}

// The register that answers otherwise: the call, the access, the ones
// before it, and both lines as the traces have them; the report line of
// the serial port is traced to the serial probe's own access.
TEST(TraceAlign, FirstDifferingAccessAndTheReportLine) {
    vantorel::Trace host = parse_trace(kHost);
    host.report = {"", "Serial port 16550A   port=0x2E8;Async test=failed;", "DMA channels"};
    auto r = compare_traces(host, parse_trace(emu_trace("0x50", "0x1F", "\r\nDMA channels\r\n")),
                            "qemu");
    EXPECT_TRUE(r.differs);
    EXPECT_EQ(
        r.text,
        "The first differing access: ne_probe 0x2E0 (the 1st of 2 probe calls), its 3rd access\n"
        "                   0.000 in8  0x02E0 0x21\n"
        "                   1.000 out8 0x02E0 0x61\n"
        "vantorel:          2.000 in8  0x02EA 0xFF\n"
        "qemu:                  0 in8  0x02EA 0x50  @F000:0108\n"
        "\n"
        "Report lines that differ (-vantorel, +qemu):\n"
        "-Serial port 16550A   port=0x2E8;Async test=failed;\n"
        "    filed by serial_probe 0x2E8 (the 2nd of 2 probe calls), its 3rd access\n"
        "    vantorel:          6.000 in8  0x02EF 0x00\n"
        "    qemu:                  1 in8  0x02EF 0x1F\n");
}

// Another path, a call that ends early, a call the emulator never made,
// and interrupts alone: each is where the two sides part.
TEST(TraceAlign, WhereTheSidesPart) {
    struct Case {
        const char *name, *emu, *expected;
    } cases[] = {
        {"another port", "0 probe ne_probe 0x2E0\n0 in8  0x02E0 0x21\n0 in8  0x02E1 0x00\n",
         "The first differing access: ne_probe 0x2E0 (the 1st of 2 probe calls), its 2nd access\n"
         "                   0.000 in8  0x02E0 0x21\n"
         "vantorel:          1.000 out8 0x02E0 0x61\n"
         "qemu:     0 in8  0x02E1 0x00\n"},
        {"ends early", "0 probe ne_probe 0x2E0\n0 in8  0x02E0 0x21\n",
         "The first differing access: ne_probe 0x2E0 (the 1st of 2 probe calls), its 2nd access\n"
         "                   0.000 in8  0x02E0 0x21\n"
         "vantorel:          1.000 out8 0x02E0 0x61\n"
         "qemu:     (no further access in this call)\n"},
        {"no such call", "0 probe serial_probe 0x2E8\n",
         "The first differing access: ne_probe 0x2E0\n"
         "qemu's trace has no such probe call\n"},
        {"interrupts",
         "0 probe ne_probe 0x2E0\n0 in8  0x02E0 0x21\n0 out8 0x02E0 0x61\n0 int  0x08\n"
         "0 in8  0x02EA 0xFF\n",
         "The first differing access: ne_probe 0x2E0, after the same accesses\n"
         "the interrupts taken differ: vantorel 0x0D, qemu none\n"},
    };
    const char host[] = "         0.000 probe ne_probe 0x2E0\n"
                        "         0.000 in8  0x02E0 0x21\n"
                        "         1.000 out8 0x02E0 0x61\n"
                        "         2.000 in8  0x02EA 0xFF\n"
                        "         3.000 int  0x0D\n"
                        "         4.000 probe serial_probe 0x2E8\n";
    for (const Case &c : cases) {
        auto r = compare_traces(parse_trace(host), parse_trace(c.emu), "qemu");
        EXPECT_TRUE(r.differs) << c.name;
        EXPECT_EQ(r.text.substr(0, r.text.find("\n\n")), c.expected) << c.name;
    }
}

// A program that waits for a status bit reads it as often as the wait
// takes, and the timer interrupts it wherever the emulator's clock says:
// the repeated reads count once, the timer's interrupt and its
// end-of-interrupt not at all, and what comes after them is compared.
TEST(TraceAlign, TimingIsNotADifference) {
    const char host[] = "0.000 probe kbd_probe\n"
                        "0.000 in8  0x0064 0x1E\n"
                        "1.000 in8  0x0064 0x1C\n"
                        "2.000 in8  0x0060 0xEE\n";
    auto same = compare_traces(parse_trace(host),
                               parse_trace("0 probe kbd_probe\n0 in8  0x0064 0x1E\n"
                                           "0 in8  0x0064 0x1E\n0 int  0x08\n0 in8  0x0064 0x1E\n"
                                           "0 in8  0x0064 0x1C\n0 in8  0x0060 0xEE\n"),
                               "dosbox");
    EXPECT_FALSE(same.differs) << same.text;
    // The timer's interrupt and its end-of-interrupt, wherever they come.
    auto timer = compare_traces(parse_trace(host),
                                parse_trace("0 probe kbd_probe\n0 in8  0x0064 0x1E\n"
                                            "0 int  0x08\n0 out8 0x0020 0x20\n"
                                            "0 in8  0x0064 0x1C\n0 in8  0x0060 0xEE\n"),
                                "dosbox");
    EXPECT_FALSE(timer.differs) << timer.text;
    auto other = compare_traces(parse_trace(host),
                                parse_trace("0 probe kbd_probe\n0 in8  0x0064 0x1E\n"
                                            "0 in8  0x0064 0x1E\n0 in8  0x0064 0x1C\n"
                                            "0 in8  0x0060 0xFA\n"),
                                "dosbox");
    EXPECT_EQ(other.text,
              "The first differing access: kbd_probe (the 1st of 1 probe call), its 3rd "
              "access\n"
              "          0.000 in8  0x0064 0x1E\n"
              "          1.000 in8  0x0064 0x1C\n"
              "vantorel: 2.000 in8  0x0060 0xEE\n"
              "dosbox:   0 in8  0x0060 0xFA\n");
}

// A line only the emulator printed is traced to the emulator's call: of
// the calls at its port, the one that made the most accesses there (the
// network probe that found the card, not the one that only looked); a
// probe that takes no port files the lines of the ports it touched.
TEST(TraceAlign, TheCallThatFiledALine) {
    const char host[] = "0.000 probe smc_probe 0x300\n"
                        "0.000 in8  0x0307 0xFF\n"
                        "1.000 probe ne_probe 0x300\n"
                        "1.000 in8  0x0300 0xFF\n"
                        "2.000 probe kbd_probe\n"
                        "2.000 in8  0x0064 0x1C\n";
    const char emu[] = "0 probe smc_probe 0x300\n"
                       "0 in8  0x0307 0xFF\n"
                       "0 probe ne_probe 0x300\n"
                       "0 in8  0x0300 0x21\n"
                       "0 out8 0x0300 0x21\n"
                       "0 probe kbd_probe\n"
                       "0 in8  0x0064 0x14\n"
                       "NE2000               port=0x300;IRQ=3;\n"
                       "PC Keyboard          port=0x60;IRQ=1;\n";
    auto r = compare_traces(parse_trace(host), parse_trace(emu), "bochs");
    EXPECT_NE(r.text.find("+NE2000               port=0x300;IRQ=3;\n"
                          "    filed by ne_probe 0x300 (the 2nd of 3 probe calls), its 1st access\n"
                          "    vantorel: 1.000 in8  0x0300 0xFF\n"
                          "    bochs:    0 in8  0x0300 0x21\n"),
              std::string::npos)
        << r.text;
    EXPECT_NE(r.text.find("+PC Keyboard          port=0x60;IRQ=1;\n"
                          "    filed by kbd_probe (the 3rd of 3 probe calls), its 1st access\n"),
              std::string::npos)
        << r.text;
}

// The lines a probe prints itself name the probe: its call at the port of
// its first line files that line and the ones after it, though another
// probe's call at the port made more accesses there.
TEST(TraceAlign, APrintingProbesLines) {
    const char host[] = "0.000 probe wd_probe 0x280\n"
                        "0.000 in8  0x0288 0x00\n"
                        "1.000 probe ne_probe 0x280\n"
                        "1.000 in8  0x0280 0x21\n"
                        "2.000 in8  0x028A 0x00\n"
                        "3.000 in8  0x028B 0x00\n";
    const char emu[] = "0 probe wd_probe 0x280\n"
                       "0 in8  0x0288 0x02\n"
                       "0 probe ne_probe 0x280\n"
                       "0 in8  0x0280 0x21\n"
                       "0 in8  0x028A 0x00\n"
                       "0 in8  0x028B 0x01\n";
    vantorel::Trace h = parse_trace(host), e = parse_trace(emu);
    h.report = {"wd_probe: WD8013 at 0x280, mem=0xd000, IRQ 15",
                "wd_probe: MAC address 00:00:C0:4E:21:7D"};
    e.report = {"wd_probe: WD8013 at 0x280, mem=0xd000, IRQ 15",
                "wd_probe: MAC address 02:00:C0:4E:21:7D"};
    auto r = compare_traces(h, e, "qemu");
    EXPECT_NE(
        r.text.find("-wd_probe: MAC address 00:00:C0:4E:21:7D\n"
                    "+wd_probe: MAC address 02:00:C0:4E:21:7D\n"
                    "    filed by wd_probe 0x280 (the 1st of 2 probe calls), its 1st access\n"),
        std::string::npos)
        << r.text;
}

} // namespace
