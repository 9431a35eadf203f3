// Wall time of one census of a simulated machine.
#include "sim/models/parallel.h"
#include "sim/models/vga.h"
#include "src/machine/sim.h"

#include <benchmark/benchmark.h>

static void BM_Census(benchmark::State &state) {
    for (auto _ : state) {
        sim::Machine m;
        m.add(std::make_unique<sim::Vga>());
        m.add(std::make_unique<sim::Parallel>(0x378, 0, 0));
        m.power_on();
        simhost::bind(&m);
        simhost::run_program();
        simhost::release_heap();
        simhost::bind(nullptr);
    }
}
BENCHMARK(BM_Census)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
