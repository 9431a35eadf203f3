// vantorel-chaos: censuses of random machines, real boards at random places
// beside fault-injecting boards, each checked for what no machine may do to
// the program: a fault or a status other than 0, a census longer than the
// probes' waits allow, the interrupt vectors, masks, in-service registers or
// interrupt flag not left as they were found, or a report that is not well
// formed.
#include "host/machine_file.h"
#include "random_machine.h"
#include "src/machine/sim.h"
#include "tests/report.h"

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
#include <sanitizer/common_interface_defs.h>
#define VANTOREL_SANITIZED 1
#endif

namespace {

// The longest census the probes' waits allow when every wait runs out and
// every port answers: the CD-ROM probe's three waits of about a second and
// its 37 result bytes at each of 8 ports (24.4 s), the NE probe's reset wait
// of 200 ms at each of 16 ports (3.2 s), the 3c509 search of at most 32
// cards at some 0.2 s each (6.4 s), the keyboard's 200 ms, the Hercules
// card's three ticks, and a port access of 1 us for each of some 10^5.
constexpr sim::Time kLongestCensus = 40 * 1000 * sim::kMillisecond;

struct TooLong {};

// What the program must leave as it found it.
struct Interrupts {
    sim::farptr_t vectors[16];
    uint8_t master_mask, slave_mask, master_isr, slave_isr;
    bool interrupt_flag;

    explicit Interrupts(sim::Machine &m) {
        for (int line = 0; line < 16; line++)
            vectors[line] = m.vector(line < 8 ? 0x08 + line : 0x70 + line - 8);
        master_mask = m.master_pic().imr(), slave_mask = m.slave_pic().imr();
        master_isr = m.master_pic().isr(), slave_isr = m.slave_pic().isr();
        interrupt_flag = m.interrupt_flag();
    }
    // What differs from `before`, or "".
    std::string changed_from(const Interrupts &before) const {
        char buf[96];
        for (int line = 0; line < 16; line++)
            if (vectors[line] != before.vectors[line]) {
                std::snprintf(buf, sizeof buf, "vector of IRQ %d %04X:%04X, was %04X:%04X", line,
                              vectors[line] >> 16, vectors[line] & 0xFFFF,
                              before.vectors[line] >> 16, before.vectors[line] & 0xFFFF);
                return buf;
            }
        const struct {
            const char *what;
            unsigned now, was;
        } regs[] = {{"master mask", master_mask, before.master_mask},
                    {"slave mask", slave_mask, before.slave_mask},
                    {"master in-service", master_isr, before.master_isr},
                    {"slave in-service", slave_isr, before.slave_isr},
                    {"interrupt flag", interrupt_flag, before.interrupt_flag}};
        for (auto &r : regs)
            if (r.now != r.was) {
                std::snprintf(buf, sizeof buf, "%s %02X, was %02X", r.what, r.now, r.was);
                return buf;
            }
        return "";
    }
};

struct Outcome {
    std::string fault; // "" when the census passed every check
    sim::Time virtual_time = 0;
};

Outcome census(const vantorel::MachineFile &file) {
    Outcome o;
    sim::Machine m;
    try {
        vantorel::build_machine(file, m);
    } catch (const sim::ConfigError &e) {
        o.fault = std::string("machine refused: ") + e.what();
        return o;
    }
    std::string out;
    m.stdout_sink = [&out](const char *d, size_t n) { out.append(d, n); };
    m.clock().schedule(kLongestCensus, [] { throw TooLong{}; });
    simhost::bind(&m);
    Interrupts before(m);
    int rc = -1;
    try {
        rc = simhost::run_program();
    } catch (const sim::MachineFault &e) {
        o.fault = std::string("machine fault: ") + e.what();
    } catch (const TooLong &) {
        o.fault = "the census ran past " + std::to_string(kLongestCensus / sim::kMillisecond) +
                  " ms of virtual time";
    }
    o.virtual_time = m.now();
    if (o.fault.empty() && rc != 0) o.fault = "exit status " + std::to_string(rc);
    if (o.fault.empty()) {
        std::string changed = Interrupts(m).changed_from(before);
        if (!changed.empty()) o.fault = "not left as found: " + changed;
    }
    if (o.fault.empty()) {
        std::vector<test::Record> records;
        std::string bad = test::parse_report(out, records);
        if (bad.empty() && (records.empty() || records.back().line != test::kDmaEntry))
            bad = "the DMA entry is not last";
        // Line 0 is the timer's on every AT: no card drives it.
        for (const test::Record &r : records)
            for (unsigned irq : r.irqs)
                if (bad.empty() && irq == 0) bad = "IRQ 0 filed: '" + r.line + "'";
        if (!bad.empty()) o.fault = "report: " + bad;
    }
    simhost::release_heap();
    simhost::bind(nullptr);
    return o;
}

// The seed being run, for a crash or a sanitizer's report to name.
volatile uint64_t current_seed;
bool in_census = false;

void say_seed() {
    if (!in_census) return;
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "vantorel-chaos: while running seed %llu\n",
                          (unsigned long long)current_seed);
    if (write(STDERR_FILENO, buf, size_t(n)) < 0) return;
}

void on_crash(int sig) {
    say_seed();
    signal(sig, SIG_DFL);
    raise(sig);
}

const char kUsage[] = "usage: vantorel-chaos [--first SEED] [--count N] | --print SEED | FILE...\n"
                      "Takes the census of N random machines, seeds SEED to SEED+N-1 (default 0\n"
                      "and 1000), and checks each. Prints a line for every seed that fails and a\n"
                      "summary; exits 1 when any failed.\n"
                      "  --print SEED   print the machine file of SEED and exit\n"
                      "  FILE...        check the census of each machine file instead\n";

} // namespace

int main(int argc, char **argv) {
    static const option long_options[] = {
        {"first", required_argument, nullptr, 'f'},
        {"count", required_argument, nullptr, 'n'},
        {"print", required_argument, nullptr, 'p'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    uint64_t first = 0, count = 1000;
    int c;
    while ((c = getopt_long(argc, argv, "", long_options, nullptr)) != -1) {
        switch (c) {
        case 'f':
            first = std::strtoull(optarg, nullptr, 0);
            break;
        case 'n':
            count = std::strtoull(optarg, nullptr, 0);
            break;
        case 'p':
            std::fputs(chaos::random_machine(std::strtoull(optarg, nullptr, 0)).c_str(), stdout);
            return 0;
        case 'h':
            std::fputs(kUsage, stdout);
            return 0;
        default:
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

#ifdef VANTOREL_SANITIZED
    __sanitizer_set_death_callback(say_seed);
#endif
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        signal(sig, on_crash);

    // Machine files given: the same checks on each.
    if (optind < argc) {
        int failed_files = 0;
        for (int i = optind; i < argc; i++) {
            Outcome o;
            try {
                o = census(vantorel::read_machine_file(argv[i]));
            } catch (const sim::ConfigError &e) {
                o.fault = std::string("machine refused: ") + e.what();
            }
            std::printf("%s: %s\n", argv[i], o.fault.empty() ? "passed" : o.fault.c_str());
            failed_files += !o.fault.empty();
        }
        return failed_files ? 1 : 0;
    }

    uint64_t failed = 0;
    sim::Time longest = 0;
    uint64_t longest_seed = first;
    for (uint64_t seed = first; seed < first + count; seed++) {
        current_seed = seed;
        in_census = true;
        Outcome o;
        try {
            o = census(vantorel::parse_machine(chaos::random_machine(seed),
                                               "seed " + std::to_string(seed)));
        } catch (const sim::ConfigError &e) {
            o.fault = std::string("machine refused: ") + e.what();
        }
        in_census = false;
        if (!o.fault.empty()) {
            failed++;
            std::printf("seed %llu: %s\n", (unsigned long long)seed, o.fault.c_str());
            std::fflush(stdout);
        }
        if (o.virtual_time > longest) longest = o.virtual_time, longest_seed = seed;
    }
    std::printf("%llu censuses, seeds %llu to %llu: %llu failed; longest %.1f ms of virtual "
                "time (seed %llu)\n",
                (unsigned long long)count, (unsigned long long)first,
                (unsigned long long)(first + count - 1), (unsigned long long)failed,
                double(longest) / double(sim::kMillisecond), (unsigned long long)longest_seed);
    return failed ? 1 : 0;
}
