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
