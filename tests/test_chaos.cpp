// The fault-injecting board: its machine-file entry, the three ways it
// answers, its interrupt pulses, and that the same seed makes the same
// board.
#include "harness.h"
#include "host/machine_file.h"
#include "report.h"
#include "sim/machine.h"

#include <gtest/gtest.h>

namespace {

// A machine of the one chaos board `keys` describe.
struct ChaosPc {
    explicit ChaosPc(const std::string &keys) {
        vantorel::build_machine(
            vantorel::parse_machine("[[device]]\ntype = \"chaos\"\n" + keys, "chaos.toml"), m);
    }
    sim::Machine m;
};

std::string refusal(const std::string &keys) {
    try {
        ChaosPc pc(keys);
    } catch (const sim::ConfigError &e) {
        return e.what();
    }
    return "";
}

TEST(Chaos, MachineFileEntry) {
    EXPECT_NE(refusal(""), "");
    // By default it answers every port the census probes.
    ChaosPc pc("seed = 1\n");
    std::vector<sim::IoRange> ranges = pc.m.boards().at(0)->io_ranges();
    ASSERT_EQ(ranges.size(), 7u);
    EXPECT_EQ(ranges[1].first, 0x100);
    EXPECT_EQ(ranges[1].count, 0x300);
    EXPECT_EQ(ranges[6].first, 0x9A01);
    const std::pair<const char *, const char *> bad[] = {
        {"seed = 1\nports = \"0x300-0x2FF\"\n", "chaos.toml:4: chaos: 'ports': must be a list"},
        {"seed = 1\nports = \"0x300 0x310\"\n", "chaos.toml:4: chaos: 'ports': must be a list"},
        {"seed = 1\nports = \"0x10000\"\n", "chaos.toml:4: chaos: 'ports': must be a list"},
        {"seed = 1\nirqs = \"0, 3\"\n", "chaos.toml:4: chaos: 'irqs': must be a list of ISA"},
        {"seed = 1\nirqs = \"13\"\n", "chaos.toml:4: chaos: 'irqs': must be a list of ISA"},
    };
    for (auto &[keys, message] : bad)
        EXPECT_EQ(refusal(keys).rfind(message, 0), 0u) << refusal(keys);
}

TEST(Chaos, NeverInTheDefaultMachine) {
    vantorel::MachineFile file =
        vantorel::parse_machine(vantorel::default_machine_toml, vantorel::default_machine_name);
    for (const sim::DeviceConfig &d : file.devices)
        EXPECT_NE(d.type(), "chaos");
}

// The board sits on the bus on top of whatever else answers its ports: with
// only its seed given it answers every port the census probes, those of
// the keyboard controller and of every card in the default machine, and a
// machine file fits it there whether it comes before those boards or
// after them. The census still ends with status 0 and a well-formed report.
TEST(Chaos, SitsOnTopOfOtherBoards) {
    const std::string machine = vantorel::default_machine_toml;
    const size_t first_board = machine.find("[[device]]");
    ASSERT_NE(first_board, std::string::npos);
    for (const char *seed : {"3", "11"}) {
        const std::string chaos =
            std::string("\n[[device]]\ntype = \"chaos\"\nseed = ") + seed + "\n\n";
        const std::pair<const char *, std::string> files[] = {
            {"after the other boards", machine + chaos},
            {"before the other boards",
             machine.substr(0, first_board) + chaos + machine.substr(first_board)},
        };
        for (const auto &[where, text] : files) {
            SCOPED_TRACE(std::string("seed ") + seed + ", " + where);
            test::Pc pc;
            try {
                vantorel::build_machine(vantorel::parse_machine(text, "chaos.toml"), pc.m);
            } catch (const sim::ConfigError &e) {
                FAIL() << e.what();
            }
            pc.start();
            EXPECT_EQ(simhost::run_program(), 0);
            std::vector<test::Record> records;
            EXPECT_EQ(test::parse_report(pc.out, records), "") << pc.out;
            ASSERT_FALSE(records.empty()) << pc.out;
            EXPECT_EQ(records.back().line, test::kDmaEntry);
        }
    }
}

TEST(Chaos, RandomValuesWritesLost) {
    ChaosPc pc("seed = 1\nports = \"0x300-0x30F\"\nirq_rate = 0\n");
    int changes = 0;
    uint8_t last = pc.m.in8(0x300);
    for (int i = 0; i < 32; i++) {
        pc.m.out8(0x300, 0x5A);
        uint8_t v = pc.m.in8(0x300);
        changes += v != last;
        last = v;
    }
    EXPECT_GT(changes, 24);
    EXPECT_EQ(pc.m.in8(0x310), 0xFF);
}

// Every port holds what was written but for its stuck lines; across many
// ports some lines stick high and some low.
TEST(Chaos, StuckBitsHoldWhatWasWritten) {
    ChaosPc pc("seed = 2\nports = \"0x200-0x2FF\"\nmode = \"stuck-bits\"\nirq_rate = 0\n");
    uint8_t any_high = 0, any_low = 0;
    for (uint16_t port = 0x200; port < 0x300; port++) {
        pc.m.out8(port, 0x00);
        uint8_t high = pc.m.in8(port);
        pc.m.out8(port, 0xFF);
        uint8_t low = uint8_t(~pc.m.in8(port));
        EXPECT_EQ(high & low, 0) << std::hex << port;
        pc.m.out8(port, 0xA5);
        EXPECT_EQ(pc.m.in8(port), uint8_t((0xA5 | high) & ~low)) << std::hex << port;
        EXPECT_EQ(pc.m.in8(port), pc.m.in8(port));
        any_high |= high, any_low |= low;
    }
    EXPECT_EQ(any_high, 0xFF);
    EXPECT_EQ(any_low, 0xFF);
}

TEST(Chaos, SomePortsAnswerAndTheOthersFloat) {
    ChaosPc pc("seed = 3\nports = \"0x100-0x3FF\"\nmode = \"some-ports\"\nirq_rate = 0\n");
    int answering = 0;
    for (uint16_t port = 0x100; port < 0x400; port++) {
        bool answers = false;
        for (int i = 0; i < 8 && !answers; i++)
            answers = pc.m.in8(port) != 0xFF;
        answering += answers;
    }
    EXPECT_GT(answering, 0x300 / 8);
    EXPECT_LT(answering, 0x300 / 2);
}

TEST(Chaos, TheSeedMakesTheBoard) {
    auto reads = [](const std::string &seed) {
        ChaosPc pc("seed = " + seed + "\nports = \"0x300-0x303\"\nirq_rate = 0\n");
        std::string s;
        for (int i = 0; i < 16; i++)
            s += char(pc.m.in8(uint16_t(0x300 + i % 4)));
        return s;
    };
    EXPECT_EQ(reads("5"), reads("5"));
    EXPECT_NE(reads("5"), reads("6"));
}

// Pulses come at the rate asked, on the lines asked only.
TEST(Chaos, InterruptsAtItsRateOnItsLines) {
    ChaosPc pc("seed = 4\nports = \"0x300\"\nirq_rate = 1000\nirqs = \"5, 10\"\n");
    int taken[16] = {};
    for (int line : {3, 4, 5, 7, 10, 11}) {
        int vector = line < 8 ? 0x08 + line : 0x70 + line - 8;
        sim::farptr_t code = sim::far(0xF000, uint16_t(0x4000 + line));
        pc.m.install_code(code, [&pc, &taken, line] {
            taken[line]++;
            if (line >= 8) pc.m.out8(0xA0, 0x20);
            pc.m.out8(0x20, 0x20);
        });
        pc.m.set_vector(vector, code);
    }
    pc.m.out8(0x21, 0x00);
    pc.m.out8(0xA1, 0x00);
    pc.m.advance(1000 * sim::kMillisecond);
    EXPECT_GT(taken[5] + taken[10], 700);
    EXPECT_LT(taken[5] + taken[10], 1300);
    EXPECT_GT(taken[5], 300);
    EXPECT_GT(taken[10], 300);
    EXPECT_EQ(taken[3] + taken[4] + taken[7] + taken[11], 0);
}

} // namespace
