// vantorel on Linux: the census of a simulated PC/AT described by a machine
// file, or by the embedded default machine.
#include "host/emulator.h"
#include "host/machine_file.h"
#include "host/screen.h"
#include "sim/cpu_machine.h"
#include "src/machine/sim.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exit statuses besides the program's own.
constexpr int kBadInput = 2;     // bad usage, a machine file that cannot be built, or
                                 // output that cannot be written
constexpr int kMachineFault = 3; // the simulated machine crashed

const char kUsage[] =
    "usage: vantorel [OPTION]...\n"
    "Takes the census of the ISA devices of a simulated PC/AT.\n"
    "\n"
    "  -m, --machine FILE   the machine to simulate (default: the embedded one);\n"
    "                       - reads it from standard input\n"
    "      --screen         after the census, print the final 80x25 text screen\n"
    "      --trace FILE     write every probe call, port access, interrupt and\n"
    "                       delay to FILE\n"
    "      --stats          print virtual time, port accesses, interrupts and\n"
    "                       wall time on standard error\n"
    "      --dos[=FILE]     run the DOS program (FILE, a .COM, or the shipped\n"
    "                       VANTOREL.COM) on the simulated processor instead\n"
    "      --cpu MODEL      with --dos: 8088, 8086 or 80286 (default 80286)\n"
    "      --clock MHZ      with --dos: the processor's clock rate (default 6)\n"
    "      --no-strict      with --dos: run opcodes the processor does not\n"
    "                       define as the chip does, rather than stop\n"
    "      --print-machine  print the embedded default machine file and exit\n"
    "      --models         list the device types and their keys and exit\n"
    "      --emulator NAME  print what makes emulator NAME (qemu or bochs) build\n"
    "                       the machine with its own boards (leaving fixed\n"
    "                       devices out), and exit\n"
    "  -h, --help           print this help and exit\n"
    "  -V, --version        print the version and exit\n"
    "\n"
    "Exit status: the program's (0) after a census, 2 for bad usage, a bad\n"
    "machine file (or one the emulator cannot build) or output that cannot be\n"
    "written, 3 when the simulated machine faults.\n";

int usage_error(const std::string &what) {
    std::fprintf(stderr, "vantorel: %s\n", what.c_str());
    std::fputs(kUsage, stderr);
    return kBadInput;
}

// The option getopt_long stopped at: a short one by its letter, a long one
// as written.
std::string option_text(char **argv) {
    std::string arg = argv[optind - 1];
    if (arg.rfind("--", 0) == 0) return arg.substr(0, arg.find('='));
    return std::string("-") + char(optopt);
}

struct Options {
    const char *machine = nullptr;
    const char *emulator = nullptr;
    const char *trace = nullptr;
    bool screen = false;
    bool stats = false;
    bool print_machine = false;
    bool models = false;
    bool help = false;
    bool version = false;
    // The DOS program on the simulated processor.
    bool dos = false;
    const char *dos_file = nullptr; // null: the shipped one
    const char *cpu = nullptr;
    const char *clock = nullptr;
    bool no_strict = false;
    sim::PcProcessor::Options processor;
};

// A write that failed: the census stops at once.
struct OutputFailed {
    std::string what;
};

std::string cannot_write(const char *file, int err) {
    return std::string(file) + ": cannot write: " + std::strerror(err);
}

// Checks everything written to standard output so far, buffered or not.
bool stdout_written() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// Whether `a` and `b` name the same file, whatever the paths say.
bool same_file(const char *a, const char *b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

vantorel::MachineFile machine_file(const Options &o) {
    return o.machine ? vantorel::read_machine_file(o.machine) : vantorel::default_machine();
}

// Prints the emulator's description of the machine. The machine is built
// first, so that a file the simulator refuses is refused here too.
int emulator_description(const Options &o) {
    std::string text;
    try {
        vantorel::MachineFile file = machine_file(o);
        sim::Machine m;
        vantorel::build_machine(file, m);
        vantorel::EmulatorRun run;
        text = std::string(o.emulator) == "qemu" ? vantorel::qemu_command(file, run) + "\n"
                                                 : vantorel::bochs_config(file, run);
    } catch (const sim::ConfigError &e) {
        std::fprintf(stderr, "vantorel: %s\n", e.what());
        return kBadInput;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

// The shipped DOS program: the installed one beside the executable
// (../share/vantorel/), else the one this build made.
std::string shipped_dos_program() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, size_t(n));
        dir.resize(dir.rfind('/') + 1);
        std::string installed = dir + "../share/vantorel/VANTOREL.COM";
        if (access(installed.c_str(), R_OK) == 0) return installed;
    }
#ifdef VANTOREL_BUILD_COM
    return VANTOREL_BUILD_COM;
#else
    return "VANTOREL.COM";
#endif
}

int census(const Options &o) {
    auto wall_start = std::chrono::steady_clock::now();
    sim::Machine m;
    try {
        vantorel::build_machine(machine_file(o), m);
    } catch (const sim::ConfigError &e) {
        std::fprintf(stderr, "vantorel: %s\n", e.what());
        return kBadInput;
    }
    std::unique_ptr<sim::PcProcessor> processor;
    if (o.dos) {
        std::string file = o.dos_file ? o.dos_file : shipped_dos_program();
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "vantorel: %s: cannot read: %s\n", file.c_str(),
                         std::strerror(errno));
            return kBadInput;
        }
        std::vector<uint8_t> program((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
        // DOS loads a .COM into one 64 KB segment, behind the 256 bytes of
        // its PSP, and leaves room for the stack.
        if (in.bad() || program.empty() || program.size() > 0xFF00) {
            std::fprintf(stderr, "vantorel: %s: %s\n", file.c_str(),
                         in.bad()          ? "cannot read"
                         : program.empty() ? "is empty"
                                           : "is too large for a .COM (more than 65,280 bytes)");
            return kBadInput;
        }
        processor = std::make_unique<sim::PcProcessor>(m, o.processor);
        processor->load_com(program);
    }

    // The trace is opened before the census starts. While it is written,
    // the report is held back and goes to standard output only once the
    // whole trace is written: a trace that fails stops the census at the
    // program's next line of output, with nothing on standard output.
    std::FILE *trace = nullptr;
    std::string held;
    if (o.trace) {
        if (o.machine && same_file(o.trace, o.machine)) {
            std::fprintf(stderr, "vantorel: %s: is the machine file; not overwritten\n", o.trace);
            return kBadInput;
        }
        trace = std::fopen(o.trace, "w");
        if (!trace) {
            std::fprintf(stderr, "vantorel: %s\n", cannot_write(o.trace, errno).c_str());
            return kBadInput;
        }
        m.set_trace(trace);
        m.stdout_sink = [&](const char *d, size_t n) {
            if (std::ferror(trace)) {
                std::fflush(trace); // tries the write again, for its error number
                throw OutputFailed{cannot_write(o.trace, errno)};
            }
            held.append(d, n);
        };
    } else {
        m.stdout_sink = [](const char *d, size_t n) {
            if (std::fwrite(d, 1, n, stdout) != n)
                throw OutputFailed{cannot_write("standard output", errno)};
        };
    }

    if (!processor) simhost::bind(&m);
    int rc;
    bool faulted = false;
    std::string failed;
    try {
        rc = processor ? processor->run() : simhost::run_program();
    } catch (const sim::MachineFault &e) {
        failed = std::string("the simulated machine faulted: ") + e.what();
        rc = kMachineFault;
        faulted = true;
    } catch (const OutputFailed &e) {
        failed = e.what;
        rc = kBadInput;
        held.clear();
    }
    simhost::release_heap();
    simhost::bind(nullptr);

    if (trace) {
        m.set_trace(nullptr);
        if (std::fclose(trace) != 0 && failed.empty()) {
            failed = cannot_write(o.trace, errno);
            rc = kBadInput;
            held.clear();
        }
        std::fwrite(held.data(), 1, held.size(), stdout);
    }
    if (!failed.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "vantorel: %s\n", failed.c_str());
        if (!faulted) return rc;
    }
    if (!faulted && o.screen) {
        bool ansi = isatty(STDOUT_FILENO);
        std::fputs(vantorel::render_screen(m, ansi).c_str(), stdout);
    }
    if (o.stats) {
        double wall_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start)
                .count();
        const sim::Stats &s = m.stats();
        std::fflush(stdout); // the report first, then the statistics
        std::fprintf(
            stderr, "stats: virtual_ms=%.3f port_accesses=%llu interrupts=%llu wall_ms=%.3f",
            double(m.now()) / double(sim::kMillisecond), (unsigned long long)s.port_accesses,
            (unsigned long long)s.interrupts, wall_ms);
        if (processor)
            std::fprintf(stderr, " instructions=%llu clocks=%llu",
                         (unsigned long long)processor->cpu.instructions(),
                         (unsigned long long)processor->cpu.clocks());
        std::fputc('\n', stderr);
    }
    return rc;
}

} // namespace

int main(int argc, char **argv) {
    enum {
        kScreen = 256,
        kTrace,
        kStats,
        kPrintMachine,
        kModels,
        kEmulator,
        kDos,
        kCpu,
        kClock,
        kNoStrict
    };
    static const option long_options[] = {
        {"machine", required_argument, nullptr, 'm'},
        {"screen", no_argument, nullptr, kScreen},
        {"trace", required_argument, nullptr, kTrace},
        {"stats", no_argument, nullptr, kStats},
        {"print-machine", no_argument, nullptr, kPrintMachine},
        {"models", no_argument, nullptr, kModels},
        {"emulator", required_argument, nullptr, kEmulator},
        {"dos", optional_argument, nullptr, kDos},
        {"cpu", required_argument, nullptr, kCpu},
        {"clock", required_argument, nullptr, kClock},
        {"no-strict", no_argument, nullptr, kNoStrict},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    Options o;
    opterr = 0; // the messages below say what was wrong
    int c;
    while ((c = getopt_long(argc, argv, ":m:hV", long_options, nullptr)) != -1) {
        switch (c) {
        case 'm':
            o.machine = optarg;
            break;
        case kScreen:
            o.screen = true;
            break;
        case kTrace:
            o.trace = optarg;
            break;
        case kStats:
            o.stats = true;
            break;
        case kPrintMachine:
            o.print_machine = true;
            break;
        case kModels:
            o.models = true;
            break;
        case kEmulator:
            if (std::strcmp(optarg, "qemu") != 0 && std::strcmp(optarg, "bochs") != 0)
                return usage_error("unknown emulator '" + std::string(optarg) +
                                   "'; the emulators are qemu and bochs");
            o.emulator = optarg;
            break;
        case kDos:
            o.dos = true;
            o.dos_file = optarg;
            break;
        case kCpu:
            if (!sim::parse_cpu_model(optarg, o.processor.model))
                return usage_error("unknown processor '" + std::string(optarg) +
                                   "'; the processors are 8088, 8086 and 80286");
            o.cpu = optarg;
            break;
        case kClock: {
            char *end;
            errno = 0;
            double mhz = std::strtod(optarg, &end);
            if (end == optarg || *end || errno || !(mhz >= 0.1 && mhz <= 100))
                return usage_error("bad clock rate '" + std::string(optarg) +
                                   "'; give it in MHz, from 0.1 to 100");
            o.processor.mhz = mhz;
            o.clock = optarg;
            break;
        }
        case kNoStrict:
            o.no_strict = true;
            o.processor.strict = false;
            break;
        case 'h':
            o.help = true;
            break;
        case 'V':
            o.version = true;
            break;
        case ':':
            return usage_error("option '" + option_text(argv) + "' needs an argument");
        default:
            return usage_error("unknown option '" + option_text(argv) + "'");
        }
    }
    if (optind < argc)
        return usage_error("unexpected argument '" + std::string(argv[optind]) + "'");
    if (!o.dos && (o.cpu || o.clock || o.no_strict))
        return usage_error(std::string(o.cpu     ? "--cpu"
                                       : o.clock ? "--clock"
                                                 : "--no-strict") +
                           " needs --dos");

    int rc = 0;
    if (o.help) {
        std::fputs(kUsage, stdout);
    } else if (o.version) {
        std::puts("vantorel 0.2");
    } else if (o.print_machine) {
        std::fputs(vantorel::default_machine_toml, stdout);
    } else if (o.models) {
        std::fputs(vantorel::describe_models().c_str(), stdout);
    } else if (o.emulator) {
        rc = emulator_description(o);
    } else {
        try {
            rc = census(o);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "vantorel: internal error: %s\n", e.what());
            return kMachineFault;
        }
    }
    // Whatever is still buffered goes out now, so that a full disk or a
    // closed pipe is reported rather than lost at exit.
    if (!stdout_written()) {
        int err = errno;
        if (rc == 0 || rc == kMachineFault)
            std::fprintf(stderr, "vantorel: %s\n", cannot_write("standard output", err).c_str());
        return rc == 0 ? kBadInput : rc;
    }
    return rc;
}
