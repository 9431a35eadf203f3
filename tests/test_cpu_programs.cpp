// The processor against its table of tests: each program of tests/cpu runs
// on the simulated 8088, 8086 and 80286 as the emulators' runner runs it
// (called FAR at offset 1000h of its segment, interrupts off), and every
// word of its result block is compared with tests/cpu/table.txt: what
// QEMU, DOSBox and Bochs recorded, or the value the table gives for that
// processor where it differs from theirs.
#include "sim/cpu8086.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string name;
    std::string emulators[3]; // QEMU, DOSBox, Bochs
    std::string i8086, i80286;
    std::string note;
};

const char *const kEmulators[3] = {"QEMU", "DOSBox", "Bochs"};

// The table's rows, by program, in the order of the result block.
const std::map<std::string, std::vector<Row>> &table() {
    static const std::map<std::string, std::vector<Row>> rows = [] {
        std::map<std::string, std::vector<Row>> t;
        std::ifstream f(VANTOREL_SOURCE_DIR "/tests/cpu/table.txt");
        std::string line;
        while (std::getline(f, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream in(line);
            std::string program;
            Row r;
            in >> program >> r.name >> r.emulators[0] >> r.emulators[1] >> r.emulators[2] >>
                r.i8086 >> r.i80286;
            std::getline(in >> std::ws, r.note);
            t[program].push_back(r);
        }
        return t;
    }();
    return rows;
}

constexpr uint16_t kSeg = 0x2000, kEntry = 0x1000, kReturn = 0x0F00;

// Runs a program as the runner calls it; returns how the processor stopped.
sim::Cpu8086::Stop run_program(sim::CpuHarness &h, const std::string &program) {
    std::string path = VANTOREL_CPU_PROGRAMS "/" + program + ".bin";
    EXPECT_TRUE(h.load_file(kSeg, kEntry, path)) << "cannot read " << path;
    h.poke8(kSeg, kReturn, 0xF4); // HLT, where RETF returns to
    h.regs().r[sim::SP] -= 4;
    h.poke16(kSeg, h.regs().r[sim::SP], kReturn);
    h.poke16(kSeg, uint16_t(h.regs().r[sim::SP] + 2), kSeg);
    h.regs().flags = 0x0002;
    return h.run(20'000'000);
}

// The result block's names, as the program's header points to them.
std::vector<std::string> result_names(sim::CpuHarness &h) {
    std::vector<std::string> names;
    uint16_t count = h.peek16(kSeg, kEntry + 5);
    uint16_t p = h.peek16(kSeg, kEntry + 7);
    for (unsigned i = 0; i < count; i++) {
        std::string n;
        while (char c = char(h.peek8(kSeg, p++)))
            n += c;
        names.push_back(n);
    }
    return names;
}

std::string hex4(unsigned v) {
    char buf[8];
    snprintf(buf, sizeof buf, "%04x", v);
    return buf;
}

struct Case {
    std::string program;
    sim::CpuModel model;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    for (const auto &[program, rows] : table()) {
        // The 386 instructions are undefined on all three; only the 80286
        // has an exception for them, taken with strict mode off.
        if (program == "strict") {
            c.push_back({program, sim::CpuModel::i80286});
            continue;
        }
        for (sim::CpuModel m : {sim::CpuModel::i8088, sim::CpuModel::i8086, sim::CpuModel::i80286})
            c.push_back({program, m});
    }
    return c;
}

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.program << " on the " << sim::cpu_model_name(c.model);
}

class CpuProgram : public testing::TestWithParam<Case> {};

TEST_P(CpuProgram, GivesTheTablesResults) {
    const Case &c = GetParam();
    const std::vector<Row> &rows = table().at(c.program);
    sim::CpuHarness h(c.model);
    h.cpu.set_strict(c.program != "strict");
    sim::Cpu8086::Stop stop = run_program(h, c.program);
    ASSERT_EQ(stop, sim::Cpu8086::Stop::Halt) << h.cpu.stop_message();
    ASSERT_EQ(h.regs().seg[sim::CS], kSeg);
    ASSERT_EQ(h.regs().ip, kReturn + 1) << "the program did not return to its caller";

    std::vector<std::string> names = result_names(h);
    ASSERT_EQ(names.size(), rows.size())
        << c.program << ": the table is not the program's; record it again (tests/cpu/record.sh)";
    uint16_t block = h.peek16(kSeg, kEntry + 3);
    std::ifstream bin(VANTOREL_CPU_PROGRAMS "/" + c.program + ".bin",
                      std::ios::binary | std::ios::ate);
    ASSERT_LE(kEntry + bin.tellg(), block) << c.program << ": its results overwrite its code";
    bool is286 = c.model == sim::CpuModel::i80286;
    for (size_t i = 0; i < rows.size(); i++) {
        const Row &r = rows[i];
        ASSERT_EQ(names[i], r.name) << c.program << ": record the table again";
        std::string want = is286 ? r.i80286 : r.i8086;
        if (want == "*") continue;
        std::string emulators;
        for (int e = 0; e < 3; e++)
            emulators += std::string(e ? ", " : "") + kEmulators[e] + " " + r.emulators[e];
        if (want == "-") {
            if (r.emulators[0] != r.emulators[1] || r.emulators[0] != r.emulators[2]) {
                ADD_FAILURE() << c.program << " " << r.name << ": the emulators disagree ("
                              << emulators << ") and the table gives no value for the "
                              << sim::cpu_model_name(c.model);
                continue;
            }
            want = r.emulators[0];
        }
        std::string got = hex4(h.peek16(kSeg, uint16_t(block + 2 * i)));
        EXPECT_EQ(got, want) << c.program << " on the " << sim::cpu_model_name(c.model) << ": "
                             << r.name << " is " << got << ", expected " << want << " ("
                             << emulators << (r.note.empty() ? "" : "; " + r.note) << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CpuProgram, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &i) {
                             return i.param.program + "_" + sim::cpu_model_name(i.param.model);
                         });

// Strict mode: each 386 instruction of the strict program stops each
// processor, with a message that names where, the bytes and the processor.
TEST(CpuStrict, A386InstructionStopsTheProcessor) {
    const std::vector<Row> &rows = table().at("strict");
    ASSERT_EQ(rows[0].name, "inc.eax.at");
    ASSERT_EQ(rows[1].name, "movzx.at");
    const struct {
        uint16_t at;
        const char *bytes;
    } stops[] = {{uint16_t(std::stoul(rows[0].emulators[0], nullptr, 16)), "66 40"},
                 {uint16_t(std::stoul(rows[1].emulators[0], nullptr, 16)), "0F B6 C0"}};
    for (sim::CpuModel m : {sim::CpuModel::i8088, sim::CpuModel::i8086, sim::CpuModel::i80286}) {
        SCOPED_TRACE(sim::cpu_model_name(m));
        sim::CpuHarness h(m);
        sim::Cpu8086::Stop stop = run_program(h, "strict");
        for (const auto &s : stops) {
            SCOPED_TRACE(s.bytes);
            ASSERT_EQ(stop, sim::Cpu8086::Stop::Undefined);
            EXPECT_EQ(h.cpu.insn_ip(), s.at);
            const std::string &msg = h.cpu.stop_message();
            EXPECT_NE(msg.find(s.bytes), std::string::npos) << msg;
            char where[16];
            snprintf(where, sizeof where, "%04X:%04X", kSeg, s.at);
            EXPECT_NE(msg.find(where), std::string::npos) << msg;
            EXPECT_NE(msg.find(sim::cpu_model_name(m)), std::string::npos) << msg;
            // On to the next, as a debugger would step over the first.
            h.regs().ip = stops[1].at;
            if (&s == &stops[0]) stop = h.run();
        }
    }
}

// With the A20 line open, the 80286 reaches the 64 KiB above 1 MiB:
// FFFF:0500 is no longer 0000:04F0, where the wrap program put its marker.
TEST(CpuA20, OpenReachesAboveOneMegabyte) {
    const std::vector<Row> &rows = table().at("wrap");
    size_t i = 0;
    while (rows.at(i).name != "ffff:0500")
        i++;
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "A20 open" : "A20 masked");
        sim::CpuHarness h(sim::CpuModel::i80286);
        h.cpu.set_a20(open);
        h.memory()[0x1004F0] = 0x77;
        ASSERT_EQ(run_program(h, "wrap"), sim::Cpu8086::Stop::Halt);
        uint16_t got = h.peek16(kSeg, uint16_t(h.peek16(kSeg, kEntry + 3) + 2 * i));
        EXPECT_EQ(got, open ? 0x0077 : 0x5AA5);
    }
}

} // namespace
