// The processor beyond its table of programs (test_cpu_programs.cpp):
// strict mode on the 80286's own instructions, interrupts, clock counts;
// then the processor in the machine (the BIOS and DOS services, the timer's
// interrupt, a boot floppy; tests/cpu/machine/*.asm). vantorel --dos is
// tested with the other options, in test_cli.cpp.
#include "host/machine_file.h"
#include "sim/cpu8086.h"
#include "sim/cpu_machine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using sim::CpuModel;
using Stop = sim::Cpu8086::Stop;

constexpr uint16_t kSeg = 0x1000;

// --- strict mode ---------------------------------------------------------------

const std::vector<uint8_t> kMovzx = {0x0F, 0xB6, 0xC0, 0xF4}; // movzx ax, al; hlt (386)

// PUSHA is an 80286 instruction, no 8086 one.
TEST(Cpu8086, StrictModeStops8086At286Instructions) {
    sim::CpuHarness h(CpuModel::i8086);
    h.load(kSeg, 0x100, {0x60, 0xF4});
    EXPECT_EQ(h.run(), Stop::Undefined);
    sim::CpuHarness h286(CpuModel::i80286);
    h286.load(kSeg, 0x100, {0x60, 0xF4});
    EXPECT_EQ(h286.run(), Stop::Halt);
    EXPECT_EQ(h286.regs().r[sim::SP], 0xFFFE - 16);
}

// Strict mode off: the 80286 takes interrupt 6 with the opcode's address
// saved.
TEST(Cpu8086, NonStrict286TakesInvalidOpcode) {
    sim::CpuHarness h(CpuModel::i80286);
    h.cpu.set_strict(false);
    h.load(kSeg, 0x100, kMovzx);
    h.set_vector(6, 0x2000, 0);
    h.poke8(0x2000, 0, 0xF4);
    EXPECT_EQ(h.run(), Stop::Halt);
    EXPECT_EQ(h.regs().seg[sim::CS], 0x2000);
    EXPECT_EQ(h.peek16(kSeg, 0xFFFE - 6), 0x0100); // saved IP
}

// --- interrupts ------------------------------------------------------------------

// A request pending at STI is taken after the instruction after it.
TEST(Cpu8086, StiDelaysInterruptsByOneInstruction) {
    for (CpuModel m : {CpuModel::i8086, CpuModel::i80286}) {
        sim::CpuHarness h(m);
        h.load(kSeg, 0x100, {0xFA, 0xFB, 0x43, 0x43, 0xF4}); // cli sti inc bx inc bx hlt
        h.set_vector(0x20, 0x2000, 0);
        h.load(0x2000, 0, {0x89, 0xD9, 0xCF}); // mov cx, bx; iret
        h.regs().seg[sim::CS] = kSeg;
        h.regs().ip = 0x100;
        h.regs().seg[sim::SS] = kSeg;
        h.regs().flags = 0x0002; // IF clear
        h.raise_irq(0x20);
        EXPECT_EQ(h.run(), Stop::Halt);
        EXPECT_EQ(h.regs().r[sim::CX], 1);
        EXPECT_EQ(h.regs().r[sim::BX], 2);
    }
}

// --- ports and clocks ---------------------------------------------------------------

TEST(Cpu8086, PortAccessesCarryTheirInstructionsAddress) {
    sim::CpuHarness h;
    // mov dx, 0x3F8; in al, dx; out 0x80, al; rep outsb (CX = 2)
    h.load(kSeg, 0x100, {0xBA, 0xF8, 0x03, 0xEC, 0xE6, 0x80, 0xB9, 0x02, 0x00, 0xF3, 0x6E, 0xF4});
    h.on_in = [](uint16_t, bool) -> uint16_t { return 0x5A; };
    EXPECT_EQ(h.run(), Stop::Halt);
    std::vector<sim::CpuHarness::PortAccess> want = {
        {false, false, 0x3F8, 0x5A, kSeg, 0x103},
        {true, false, 0x80, 0x5A, kSeg, 0x104},
        {true, false, 0x3F8, 0xBA, kSeg, 0x109}, // the bytes at DS:SI = 0000
        {true, false, 0x3F8, 0xF8, kSeg, 0x109},
    };
    h.poke8(kSeg, 0, 0xBA);
    ASSERT_EQ(h.ports.size(), want.size());
    EXPECT_EQ(h.ports[0], want[0]);
    EXPECT_EQ(h.ports[1], want[1]);
}

// Clocks from the tables: 8086 MOV reg,imm 4 + ADD reg,reg 3 + HLT 2; the
// 80286 2 + 2 + 2; JMP short on the 80286 is 7 plus one per byte of the
// instruction it lands on; the 8088 pays 4 more per word it moves.
TEST(Cpu8086, ChargesTheTablesClocks) {
    struct Case {
        std::vector<uint8_t> code;
        CpuModel model;
        uint64_t clocks;
    };
    const Case cases[] = {
        {{0xB8, 0x01, 0x00, 0x01, 0xD8, 0xF4}, CpuModel::i8086, 9},
        {{0xB8, 0x01, 0x00, 0x01, 0xD8, 0xF4}, CpuModel::i80286, 6},
        {{0xEB, 0x00, 0x90, 0xF4}, CpuModel::i80286, 7 + 1 + 3 + 2},
        {{0xEB, 0x00, 0x90, 0xF4}, CpuModel::i8086, 15 + 3 + 2},
        {{0xA1, 0x00, 0x02, 0xF4}, CpuModel::i8086, 10 + 2},
        {{0xA1, 0x00, 0x02, 0xF4}, CpuModel::i8088, 14 + 2},
        {{0x8B, 0x07, 0xF4}, CpuModel::i8086, 8 + 5 + 2}, // mov ax, [bx]: EA 5
    };
    for (const Case &c : cases) {
        sim::CpuHarness h(c.model);
        h.load(kSeg, 0x100, c.code);
        h.run();
        EXPECT_EQ(h.cpu.clocks(), c.clocks)
            << sim::cpu_model_name(c.model) << " " << int(c.code[0]);
    }
}

} // namespace

// --- in the machine ------------------------------------------------------------------

namespace {

std::vector<uint8_t> program_bytes(const char *name) {
    std::string path = std::string(VANTOREL_CPU_TESTS "/") + name + ".bin";
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
}

// The timer's IRQ 0 through the master 8259 and the vector table to the
// BIOS's tick handler, which calls the program's INT 1Ch handler; HLT
// waits on the virtual clock for each tick.
TEST(PcProcessor, TimerTicksReachTheProgramsHandler) {
    sim::Machine m;
    vantorel::build_machine(vantorel::default_machine(), m);
    sim::PcProcessor p(m, {});
    p.load_com(program_bytes("ticks"));
    EXPECT_EQ(p.run(), 3);
    EXPECT_EQ(m.bios_ticks(), 3u);
    // Three ticks of 65536 / 1.193182 MHz, about 54.9 ms each.
    EXPECT_NEAR(double(m.now()) / double(sim::kMillisecond), 3 * 54.925, 0.1);
}

// The output of INT 21h reaches the screen with DOS's line ends, and the
// host's output with LF.
TEST(PcProcessor, DosOutputGoesToScreenAndStandardOutput) {
    sim::Machine m;
    vantorel::build_machine(vantorel::default_machine(), m);
    std::string out;
    m.stdout_sink = [&](const char *d, size_t n) { out.append(d, n); };
    sim::PcProcessor p(m, {});
    p.load_com(program_bytes("agree"));
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(out, "agreement check: lpt1 status 7F, irq mask B8\n");
    uint32_t text = uint32_t(m.active_text_segment()) * 16;
    EXPECT_EQ(m.mem_read8(text), 'a');
    EXPECT_EQ(m.console().row(), 1);
}

// A 386 instruction in the machine is a machine fault naming it.
TEST(PcProcessor, StrictModeStopIsAMachineFault) {
    sim::Machine m;
    vantorel::build_machine(vantorel::default_machine(), m);
    sim::PcProcessor p(m, {sim::CpuModel::i8086, 4.77, true});
    p.load_com({0x66, 0x40}); // inc eax
    EXPECT_THROW(
        {
            try {
                p.run();
            } catch (const sim::MachineFault &e) {
                EXPECT_STREQ(e.what(), "undefined opcode 66 40 00 00 at 1000:0100 on the 8086");
                throw;
            }
        },
        sim::MachineFault);
}

} // namespace

namespace {

// A boot sector that reads its disk's next sector and writes it out.
TEST(PcProcessor, BootsAFloppyImage) {
    sim::Machine m;
    vantorel::build_machine(vantorel::default_machine(), m);
    std::string out;
    m.stdout_sink = [&](const char *d, size_t n) { out.append(d, n); };
    sim::PcProcessor p(m, {});
    std::vector<uint8_t> image = program_bytes("floppy");
    image.resize(1474560);
    p.boot_floppy(image);
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(out, "booted\n");
}

// The test floppy's checks of the IRQ entry points on the processor: each
// line to the callback and its own old handler, nested, a storm that stops
// chaining eight deep, an empty vector; and the machine left as found. Its
// reports go to the debug console (port 0xE9), which the emulator tests'
// own check reads, as it reads QEMU's.
class DebugConsole : public sim::Device {
  public:
    std::string describe() const override { return "debug console"; }
    std::vector<sim::IoRange> io_ranges() const override { return {{0xE9, 1}}; }
    void out8(uint16_t, uint8_t v) override { text += char(v); }
    std::string text;
};

TEST(PcProcessor, TheTestFloppysInterruptChecksPass) {
#ifndef VANTOREL_TEST_FLOPPY
    GTEST_SKIP() << "no real-mode build";
#else
    std::ifstream f(VANTOREL_TEST_FLOPPY, std::ios::binary);
    if (!f) GTEST_SKIP() << VANTOREL_TEST_FLOPPY " is not built";
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(f)),
                               std::istreambuf_iterator<char>());
    for (const char *machine : {"default.toml", "qemu-ne300.toml"}) {
        SCOPED_TRACE(machine);
        sim::Machine m;
        vantorel::build_machine(
            vantorel::read_machine_file(std::string(VANTOREL_SOURCE_DIR "/machines/") + machine),
            m);
        auto &debug = static_cast<DebugConsole &>(m.add(std::make_unique<DebugConsole>()));
        m.stdout_sink = [](const char *, size_t) {};
        sim::PcProcessor p(m, {});
        p.boot_floppy(image);
        EXPECT_EQ(p.run(), 0);
        ASSERT_NE(debug.text.find("vantorel: census complete"), std::string::npos) << debug.text;
        std::string log = ::testing::TempDir() + "vantorel_floppy_checks.txt";
        std::ofstream(log, std::ios::binary) << debug.text;
        std::string cmd = "sh -c '. \"$0\"; check_machine_restored \"$1\" \"at each line\"' '" +
                          std::string(VANTOREL_SOURCE_DIR "/tests/emulators/lib.sh") + "' '" + log +
                          "' >'" + log + ".out' 2>&1";
        int raw = std::system(cmd.c_str());
        std::ifstream out(log + ".out");
        std::string verdict((std::istreambuf_iterator<char>(out)),
                            std::istreambuf_iterator<char>());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << verdict << debug.text;
        std::remove(log.c_str());
        std::remove((log + ".out").c_str());
    }
#endif
}

} // namespace
