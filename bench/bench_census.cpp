// Wall time of one census of the embedded default machine.
#include "host/machine_file.h"
#include "src/machine/sim.h"

#include <benchmark/benchmark.h>

static void BM_Census(benchmark::State &state) {
    vantorel::MachineFile file =
        vantorel::parse_machine(vantorel::default_machine_toml, vantorel::default_machine_name);
    for (auto _ : state) {
        sim::Machine m;
        vantorel::build_machine(file, m);
        simhost::bind(&m);
        simhost::run_program();
        simhost::release_heap();
        simhost::bind(nullptr);
    }
}
BENCHMARK(BM_Census)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
