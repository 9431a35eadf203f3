// The simulator's speed (Google Benchmark; a benchmark, not a test):
// whole censuses as `vantorel` runs them, and the bus on its own, one
// benchmark per kind of access.
//
// Each census iteration builds its machine and runs the program from a
// fresh program start (run_program puts the program's module state back as
// it was loaded), and its port accesses must be those of the first
// iteration: a census that differs is another census, not a repetition.
// The counters give the port accesses, the virtual time and the memory
// allocations of one census, or of one bus access.
#include "host/machine_file.h"
#include "src/machine/sim.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {
uint64_t allocations = 0;
} // namespace

// Every allocation of the process is counted. (GCC takes the free() of a
// replaced operator delete for a mismatch with operator new.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t n) {
    allocations++;
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}

namespace {

vantorel::MachineFile default_machine() {
    return vantorel::default_machine();
}

vantorel::MachineFile shipped(const char *name) {
    return vantorel::read_machine_file(std::string(VANTOREL_SOURCE_DIR "/machines/") + name);
}

// Seven 3c509 cards: the census isolates them one by one on the ID port.
vantorel::MachineFile seven_3c509() {
    std::string text = "[[device]]\ntype = \"vga\"\n";
    for (int i = 0; i < 7; i++) {
        char card[160];
        std::snprintf(card, sizeof card,
                      "[[device]]\ntype = \"3c509\"\nport = 0x%X\nirq = %d\n"
                      "mac = \"00:60:8C:00:00:%02X\"\n",
                      0x210 + 0x20 * i, i % 2 ? 10 : 5, 0x10 * (7 - i));
        text += card;
    }
    return vantorel::parse_machine(text, "seven-3c509");
}

void census(benchmark::State &state, const vantorel::MachineFile &file) {
    uint64_t first = 0, allocs = 0;
    double virtual_ms = 0;
    for (auto _ : state) {
        uint64_t before = allocations;
        sim::Machine m;
        vantorel::build_machine(file, m);
        simhost::bind(&m);
        simhost::run_program();
        simhost::release_heap();
        simhost::bind(nullptr);
        allocs = allocations - before;
        uint64_t accesses = m.stats().port_accesses;
        if (!first) first = accesses;
        if (accesses != first) {
            state.SkipWithError(("a census made " + std::to_string(accesses) +
                                 " port accesses, the first " + std::to_string(first))
                                    .c_str());
            break;
        }
        virtual_ms = double(m.now()) / double(sim::kMillisecond);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["port_accesses"] = double(first);
    state.counters["virtual_ms"] = virtual_ms;
    state.counters["allocations"] = double(allocs);
}

void BM_CensusDefault(benchmark::State &state) {
    census(state, default_machine());
}
BENCHMARK(BM_CensusDefault)->Unit(benchmark::kMicrosecond);

// The monochrome adapter's census: most of its accesses poll the retrace.
void BM_CensusMda(benchmark::State &state) {
    census(state, shipped("mda.toml"));
}
BENCHMARK(BM_CensusMda)->Unit(benchmark::kMicrosecond);

void BM_CensusSeven3c509(benchmark::State &state) {
    census(state, seven_3c509());
}
BENCHMARK(BM_CensusSeven3c509)->Unit(benchmark::kMicrosecond);

// As many boards as a machine holds: the VGA, the keyboard and fault
// injectors, each answering `ports` (every port the census probes by
// default) and pulsing its interrupt lines `rate` times a second, so that
// every read there is answered by all of them. The counter max_rss_mb is
// the process's peak.
vantorel::MachineFile most_boards(const std::string &ports, unsigned rate, size_t boards) {
    std::string text = "[[device]]\ntype = \"vga\"\n[[device]]\ntype = \"keyboard\"\n";
    for (size_t i = 2; i < boards; i++)
        text += "[[device]]\ntype = \"chaos\"\nseed = " + std::to_string(i) +
                (ports.empty() ? "" : "\nports = \"" + ports + "\"") +
                "\nirq_rate = " + std::to_string(rate) + "\n";
    return vantorel::parse_machine(text, "most-boards");
}

void peak_memory(benchmark::State &state) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    state.counters["max_rss_mb"] = double(u.ru_maxrss) / 1024;
}

void BM_CensusMostBoards(benchmark::State &state) {
    census(state, most_boards("", 100, sim::Machine::kMaxBoards));
    peak_memory(state);
}
BENCHMARK(BM_CensusMostBoards)->Unit(benchmark::kMillisecond);

// The same boards on every port from 0x100 up: the largest port table.
void BM_CensusMostBoardsEveryPort(benchmark::State &state) {
    census(state, most_boards("0x100-0xFFFF", 100, sim::Machine::kMaxBoards));
    peak_memory(state);
}
BENCHMARK(BM_CensusMostBoardsEveryPort)->Unit(benchmark::kMillisecond);

// An interrupt storm: the keyboard, the VGA and `range(0)` - 2 fault
// injectors pulsing at a million a second each (four is the most a machine
// takes at that rate), faster than any handler runs. The census goes on
// between the interrupts; its cost grows with the pulses, one event on the
// clock for each edge.
void BM_CensusStorm(benchmark::State &state) {
    census(state, most_boards("", 1000000, size_t(state.range(0))));
    peak_memory(state);
}
BENCHMARK(BM_CensusStorm)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- the bus ---------------------------------------------------------------

// The default machine, powered on, with `extra` boards more that decode
// ports of their own (constant answers at odd ports from 0x101), so that
// growth with boards that do not decode the port shows.
struct Bus {
    explicit Bus(int extra) {
        vantorel::MachineFile file = default_machine();
        std::string text;
        for (int i = 0; i < extra; i++)
            text += "[[device]]\ntype = \"fixed\"\nport = " + std::to_string(0x101 + 2 * i) + "\n";
        if (extra)
            for (sim::DeviceConfig &c : vantorel::parse_machine(text, "extra").devices)
                file.devices.push_back(c);
        vantorel::build_machine(file, m);
    }
    sim::Machine m;
};

template <class F> void access(benchmark::State &state, F &&f) {
    Bus bus(int(state.range(0)));
    uint64_t before = allocations;
    for (auto _ : state)
        f(bus.m);
    state.SetItemsProcessed(state.iterations());
    state.counters["boards"] = double(bus.m.boards().size());
    state.counters["allocations"] =
        benchmark::Counter(double(allocations - before), benchmark::Counter::kAvgIterations);
}

// The serial port's line status, as the probes poll it.
void BM_In8(benchmark::State &state) {
    access(state, [](sim::Machine &m) { benchmark::DoNotOptimize(m.in8(0x3FD)); });
}
BENCHMARK(BM_In8)->Arg(0)->Arg(30);

// The Hercules card's status, as the retrace test polls it: the beam's
// position worked out from the time.
void BM_In8Retrace(benchmark::State &state) {
    access(state, [](sim::Machine &m) { benchmark::DoNotOptimize(m.in8(0x3BA)); });
}
BENCHMARK(BM_In8Retrace)->Arg(0);

// A port nobody decodes (the 3c509s' first ID port, asked at every cycle).
void BM_In8Nobody(benchmark::State &state) {
    access(state, [](sim::Machine &m) { benchmark::DoNotOptimize(m.in8(0x100)); });
}
BENCHMARK(BM_In8Nobody)->Arg(0)->Arg(30);

// The serial port's scratch register.
void BM_Out8(benchmark::State &state) {
    access(state, [](sim::Machine &m) { m.out8(0x3FF, 0x5A); });
}
BENCHMARK(BM_Out8)->Arg(0)->Arg(30);

// The NE2000's data port, a 16-bit cycle.
void BM_In16(benchmark::State &state) {
    access(state, [](sim::Machine &m) { benchmark::DoNotOptimize(m.in16(0x310)); });
}
BENCHMARK(BM_In16)->Arg(0);

void BM_Out16(benchmark::State &state) {
    access(state, [](sim::Machine &m) { m.out16(0x310, 0x1234); });
}
BENCHMARK(BM_Out16)->Arg(0);

// Memory: the colour text buffer, RAM and an address nobody maps.
void BM_MemReadVideo(benchmark::State &state) {
    access(state, [](sim::Machine &m) { benchmark::DoNotOptimize(m.mem_read8(0xB8F00)); });
}
BENCHMARK(BM_MemReadVideo)->Arg(0);

void BM_MemWriteVideo(benchmark::State &state) {
    access(state, [](sim::Machine &m) { m.mem_write8(0xB8F00, 0x41); });
}
BENCHMARK(BM_MemWriteVideo)->Arg(0);

void BM_MemReadRam(benchmark::State &state) {
    access(state, [](sim::Machine &m) { benchmark::DoNotOptimize(m.mem_read8(0x46C)); });
}
BENCHMARK(BM_MemReadRam)->Arg(0);

void BM_MemReadNothing(benchmark::State &state) {
    access(state, [](sim::Machine &m) { benchmark::DoNotOptimize(m.mem_read8(0xC8000)); });
}
BENCHMARK(BM_MemReadNothing)->Arg(0);

// One scroll of the DOS console: 80x24 word moves in the text buffer.
void BM_ConsoleScroll(benchmark::State &state) {
    access(state, [](sim::Machine &m) {
        for (int i = 0; i < 80; i++)
            m.console().write('x');
    });
}
BENCHMARK(BM_ConsoleScroll)->Arg(0);

} // namespace

BENCHMARK_MAIN();
