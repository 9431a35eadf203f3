// The processor's speed (a benchmark, not a test): a loop of the kinds of
// instruction compiled code runs most (register and memory moves, ALU,
// stack, a call, conditional jumps), in plain memory, on each processor.
// items_per_second is emulated instructions per second.
#include "sim/cpu8086.h"

#include <benchmark/benchmark.h>

namespace {

// At 1000:0100; SS:SP in the same segment.
const uint8_t kLoop[] = {
    0xBE, 0x00, 0x20, // top: mov si, 0x2000
    0xB9, 0x00, 0x01, //      mov cx, 256
    0x8B, 0x04,       // l:   mov ax, [si]
    0x01, 0xD8,       //      add ax, bx
    0x89, 0x44, 0x02, //      mov [si+2], ax
    0x31, 0xC3,       //      xor bx, ax
    0x53,             //      push bx
    0xE8, 0x0A, 0x00, //      call f
    0x5B,             //      pop bx
    0x46,             //      inc si
    0x3B, 0xF1,       //      cmp si, cx
    0x75, 0x00,       //      jne $+2
    0xE2, 0xEB,       //      loop l
    0xEB, 0xE3,       //      jmp top
    0xD1, 0xE2,       // f:   shl dx, 1
    0x83, 0xC2, 0x03, //      add dx, 3
    0xC3,             //      ret
};

void BM_CpuLoop(benchmark::State &state) {
    sim::CpuHarness h(sim::CpuModel(state.range(0)));
    h.load(0x1000, 0x0100, kLoop, sizeof kLoop);
    const uint64_t n = 1'000'000;
    for (auto _ : state) {
        sim::Cpu8086::Stop s = h.run(n);
        if (s != sim::Cpu8086::Stop::Limit) state.SkipWithError("the loop stopped");
    }
    state.SetItemsProcessed(int64_t(state.iterations() * n));
    state.counters["clocks_per_instruction"] =
        double(h.cpu.clocks()) / double(h.cpu.instructions());
}
BENCHMARK(BM_CpuLoop)
    ->Arg(int(sim::CpuModel::i8088))
    ->Arg(int(sim::CpuModel::i80286))
    ->Unit(benchmark::kMillisecond);

} // namespace

// The DOS program's census on the processor: the build's VANTOREL.COM (or
// the one $VANTOREL_COM names), on a 4.77 MHz 8088 and a 6 MHz 80286, for
// the default machine and QEMU's ISA machine with its NE2000 at 0x300.
// The counters give the census's executed instructions, clocks and
// virtual time. A DOS program that is no 8086 build ends at once with its
// own message, and the benchmark says so.
#include "host/machine_file.h"
#include "sim/cpu_machine.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> dos_program() {
    const char *env = std::getenv("VANTOREL_COM");
    std::ifstream f(env ? env : VANTOREL_BUILD_COM, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
}

void dos_census(benchmark::State &state, const char *machine, sim::CpuModel model, double mhz) {
    std::vector<uint8_t> program = dos_program();
    vantorel::MachineFile file =
        vantorel::read_machine_file(std::string(VANTOREL_SOURCE_DIR "/machines/") + machine);
    uint64_t instructions = 0, clocks = 0;
    double virtual_ms = 0;
    for (auto _ : state) {
        sim::Machine m;
        vantorel::build_machine(file, m);
        size_t out = 0;
        m.stdout_sink = [&](const char *, size_t n) { out += n; };
        sim::PcProcessor p(m, {model, mhz, true});
        p.load_com(program);
        int rc = p.run();
        if (rc != 0 || out < 200) {
            state.SkipWithError("the DOS program is not the 8086 build, or its census failed");
            break;
        }
        instructions = p.cpu.instructions();
        clocks = p.cpu.clocks();
        virtual_ms = double(m.now()) / double(sim::kMillisecond);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * instructions));
    state.counters["instructions"] = double(instructions);
    state.counters["clocks"] = double(clocks);
    state.counters["virtual_ms"] = virtual_ms;
}

BENCHMARK_CAPTURE(dos_census, default_8088_4_77MHz, "default.toml", sim::CpuModel::i8088, 4.77)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dos_census, default_80286_6MHz, "default.toml", sim::CpuModel::i80286, 6.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dos_census, qemu_ne300_8088_4_77MHz, "qemu-ne300.toml", sim::CpuModel::i8088,
                  4.77)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dos_census, qemu_ne300_80286_6MHz, "qemu-ne300.toml", sim::CpuModel::i80286, 6.0)
    ->Unit(benchmark::kMillisecond);

} // namespace
