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
#include <string_view>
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
    "                       delay to FILE; - writes them to standard output,\n"
    "                       before the report\n"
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
    "      --emulator NAME  print what makes emulator NAME (qemu, bochs or dosbox)\n"
    "                       build the machine with its own boards (leaving fixed\n"
    "                       devices out), and exit\n"
    "  -h, --help           print this help and exit\n"
    "  -V, --version        print the version and exit\n"
    "\n"
    "Exit status: the program's own after a census (0; with --dos, the DOS\n"
    "program's exit code), 2 for bad usage, a bad machine file (or one the\n"
    "emulator cannot build) or output that cannot be written, 3 when the\n"
    "simulated machine faults.\n";

// Bad usage: what was wrong and where to read more, GNU style.
int usage_error(const std::string &what) {
    std::fprintf(stderr, "vantorel: %s\nTry 'vantorel --help' for more information.\n",
                 what.c_str());
    return kBadInput;
}

// What one run does: a census unless an option chooses something else.
enum Action : unsigned {
    kCensus = 1 << 0,
    kEmulator = 1 << 1,
    kPrintMachine = 1 << 2,
    kModels = 1 << 3,
    kHelp = 1 << 4,
    kVersion = 1 << 5,
    kDos = 1 << 6, // the census by the DOS program on the simulated processor
};

struct Options {
    Action action = kCensus;
    const char *machine = nullptr;
    const char *emulator = nullptr;
    const char *trace = nullptr;
    bool screen = false;
    bool stats = false;
    // The DOS program on the simulated processor.
    const char *dos_file = nullptr; // null: the shipped one
    const char *cpu = nullptr;
    const char *clock = nullptr;
    bool no_strict = false;
    sim::PcProcessor::Options processor;
};

// Every option: where its argument goes (or the flag it sets), the action
// it chooses, if any, and the actions it has an effect on. An option given
// where it would have none is refused rather than dropped.
struct OptionRow {
    const char *name;
    char letter; // the short form, or 0
    const char *Options::*value = nullptr;
    bool Options::*flag = nullptr;
    unsigned chooses = 0;
    unsigned applies = 0;
    bool optional = false; // its argument may be left out (--dos[=FILE])
};

const OptionRow kOptions[] = {
    {"machine", 'm', &Options::machine, nullptr, 0, kCensus | kDos | kEmulator},
    {"screen", 0, nullptr, &Options::screen, 0, kCensus | kDos},
    {"trace", 0, &Options::trace, nullptr, 0, kCensus | kDos},
    {"stats", 0, nullptr, &Options::stats, 0, kCensus | kDos},
    {"dos", 0, &Options::dos_file, nullptr, kDos, kDos, true},
    {"cpu", 0, &Options::cpu, nullptr, 0, kDos},
    {"clock", 0, &Options::clock, nullptr, 0, kDos},
    {"no-strict", 0, nullptr, &Options::no_strict, 0, kDos},
    {"print-machine", 0, nullptr, nullptr, kPrintMachine, kPrintMachine},
    {"models", 0, nullptr, nullptr, kModels, kModels},
    {"emulator", 0, &Options::emulator, nullptr, kEmulator, kEmulator},
    {"help", 'h', nullptr, nullptr, kHelp, kHelp},
    {"version", 'V', nullptr, nullptr, kVersion, kVersion},
};
constexpr int kFirstLong = 256; // getopt_long's code of kOptions[0]

// An option by its names, as messages give it: "-m/--machine".
std::string spelled(const OptionRow &row) {
    return (row.letter ? std::string("-") + row.letter + "/" : std::string()) + "--" + row.name;
}

// The option getopt_long stopped at: a short one by its letter, a long one
// as written.
std::string option_text(char **argv) {
    std::string arg = argv[optind - 1];
    if (arg.rfind("--", 0) == 0) return vantorel::printable(arg.substr(0, arg.find('=')));
    return vantorel::printable(std::string("-") + char(optopt));
}

// An argument that is no option: a machine file given without -m, most
// likely, when it names one.
std::string unexpected_argument(const char *arg) {
    std::string text = "unexpected argument '" + vantorel::printable(arg) + "'";
    struct stat st;
    if (std::string_view(arg).ends_with(".toml") || (stat(arg, &st) == 0 && S_ISREG(st.st_mode)))
        text += "; a machine file is given with -m, as in 'vantorel -m " +
                vantorel::printable(arg) + "'";
    return text;
}

// Reads the command line into `o`; a usage error's exit status, or 0.
int parse_options(int argc, char **argv, Options &o) {
    constexpr size_t n = std::size(kOptions);
    option long_options[n + 1] = {};
    std::string letters = ":"; // a missing argument is told from an unknown option
    for (size_t i = 0; i < n; i++) {
        const OptionRow &row = kOptions[i];
        long_options[i] = {row.name,
                           !row.value     ? no_argument
                           : row.optional ? optional_argument
                                          : required_argument,
                           nullptr, kFirstLong + int(i)};
        if (row.letter) letters += std::string(1, row.letter) + (row.value ? ":" : "");
    }
    bool given[n] = {};
    opterr = 0; // the messages below say what was wrong
    for (int c; (c = getopt_long(argc, argv, letters.c_str(), long_options, nullptr)) != -1;) {
        if (c == ':') return usage_error("option '" + option_text(argv) + "' needs an argument");
        size_t i = 0;
        while (i < n && c != kFirstLong + int(i) && c != kOptions[i].letter)
            i++;
        if (i == n) {
            // glibc leaves the option's code in optopt when a long option
            // that takes no argument is given one.
            if (c == '?' && optopt >= kFirstLong)
                return usage_error("option '" + option_text(argv) + "' takes no argument");
            return usage_error("unknown option '" + option_text(argv) + "'");
        }
        const OptionRow &row = kOptions[i];
        if (row.value && given[i]) return usage_error("option '" + spelled(row) + "' given twice");
        given[i] = true;
        if (row.value) o.*row.value = optarg;
        if (row.flag) o.*row.flag = true;
    }
    if (optind < argc) return usage_error(unexpected_argument(argv[optind]));
    if (o.emulator && std::strcmp(o.emulator, "qemu") != 0 &&
        std::strcmp(o.emulator, "bochs") != 0 && std::strcmp(o.emulator, "dosbox") != 0)
        return usage_error("unknown emulator '" + vantorel::printable(o.emulator) +
                           "'; the emulators are qemu, bochs and dosbox");

    // --help and --version answer whatever other options are given, as
    // everywhere.
    const OptionRow *chosen = nullptr;
    for (size_t i = 0; i < n; i++) {
        if (!given[i] || !kOptions[i].chooses) continue;
        if (kOptions[i].chooses & (kHelp | kVersion)) {
            o.action = Action(kOptions[i].chooses);
            return 0;
        }
        if (chosen)
            return usage_error("options '" + spelled(*chosen) + "' and '" + spelled(kOptions[i]) +
                               "' cannot be given together");
        chosen = &kOptions[i];
        o.action = Action(chosen->chooses);
    }
    for (size_t i = 0; i < n; i++)
        if (given[i] && !(kOptions[i].applies & o.action))
            return usage_error("option '" + spelled(kOptions[i]) + "' does nothing " +
                               (chosen ? "with '" + spelled(*chosen) + "'" : "in a census"));

    // The simulated processor.
    if (o.cpu && !sim::parse_cpu_model(o.cpu, o.processor.model))
        return usage_error("unknown processor '" + vantorel::printable(o.cpu) +
                           "'; the processors are 8088, 8086 and 80286");
    if (o.clock) {
        char *end;
        errno = 0;
        double mhz = std::strtod(o.clock, &end);
        if (end == o.clock || *end || errno || !(mhz >= 0.1 && mhz <= 100))
            return usage_error("bad clock rate '" + vantorel::printable(o.clock) +
                               "'; give it in MHz, from 0.1 to 100");
        o.processor.mhz = mhz;
    }
    o.processor.strict = !o.no_strict;
    return 0;
}

// A write that failed: the census stops at once.
struct OutputFailed {
    std::string what;
};

std::string cannot_write(const std::string &file, int err) {
    return file + ": cannot write: " + std::strerror(err);
}

// Checks everything written to standard output so far, buffered or not.
bool stdout_written() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// Why the trace may not go to the file at o.trace, or empty. Only a
// regular file can lose anything (a terminal or a pipe takes the writes of
// every descriptor in turn): it must not be the machine file, nor the file
// standard output or standard error goes to, as the report or a message
// written there through a descriptor of its own would land over the trace.
std::string trace_clash(const Options &o) {
    struct stat t, s;
    if (stat(o.trace, &t) != 0 || !S_ISREG(t.st_mode)) return "";
    auto same = [&] { return s.st_dev == t.st_dev && s.st_ino == t.st_ino; };
    const bool from_stdin = o.machine && std::strcmp(o.machine, "-") == 0;
    if (o.machine && (from_stdin ? fstat(STDIN_FILENO, &s) : stat(o.machine, &s)) == 0 && same())
        return "is the machine file; not overwritten";
    if (fstat(STDOUT_FILENO, &s) == 0 && same())
        return "is standard output, where the report goes; --trace - writes the trace there, "
               "before the report";
    if (fstat(STDERR_FILENO, &s) == 0 && same())
        return "is standard error, where messages go; give the trace a file of its own";
    return "";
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
        std::string emulator = o.emulator;
        text = emulator == "qemu"    ? vantorel::qemu_command(file, run) + "\n"
               : emulator == "bochs" ? vantorel::bochs_config(file, run)
                                     : vantorel::dosbox_config(file);
    } catch (const sim::ConfigError &e) {
        std::fprintf(stderr, "vantorel: %s\n", e.what());
        if (!o.machine) {
            const std::string example = std::strcmp(o.emulator, "dosbox") == 0
                                            ? "dosbox-irq11"
                                            : std::string(o.emulator) + "-ne300";
            std::fprintf(stderr,
                         "vantorel: the emulator cannot build the default machine; give it a "
                         "machine file with -m, such as machines/%s.toml (installed in "
                         "share/vantorel/machines)\n",
                         example.c_str());
        }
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
    if (o.action == kDos) {
        std::string file = o.dos_file ? o.dos_file : shipped_dos_program();
        const std::string shown = vantorel::printable(file);
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "vantorel: %s: cannot read: %s\n", shown.c_str(),
                         std::strerror(errno));
            return kBadInput;
        }
        std::vector<uint8_t> program((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
        // DOS loads a .COM into one 64 KB segment, behind the 256 bytes of
        // its PSP, and leaves room for the stack.
        if (in.bad() || program.empty() || program.size() > 0xFF00) {
            std::fprintf(stderr, "vantorel: %s: %s\n", shown.c_str(),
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
    // With --trace -, the trace goes to standard output and the report
    // after it.
    std::FILE *trace = nullptr;
    std::string held;
    std::string trace_name;
    if (o.trace) {
        const bool to_stdout = std::strcmp(o.trace, "-") == 0;
        trace_name = to_stdout ? "standard output" : vantorel::printable(o.trace);
        std::string clash = to_stdout ? "" : trace_clash(o);
        if (!clash.empty()) {
            std::fprintf(stderr, "vantorel: %s: %s\n", trace_name.c_str(), clash.c_str());
            return kBadInput;
        }
        trace = to_stdout ? stdout : std::fopen(o.trace, "w");
        if (!trace) {
            std::fprintf(stderr, "vantorel: %s\n", cannot_write(trace_name, errno).c_str());
            return kBadInput;
        }
        m.set_trace(trace);
        m.stdout_sink = [&](const char *d, size_t n) {
            if (std::ferror(trace)) {
                std::fflush(trace); // tries the write again, for its error number
                throw OutputFailed{cannot_write(trace_name, errno)};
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
        const bool closed = trace == stdout ? stdout_written() : std::fclose(trace) == 0;
        if (!closed && failed.empty()) {
            failed = cannot_write(trace_name, errno);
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
    Options o;
    if (int status = parse_options(argc, argv, o)) return status;

    int rc = 0;
    switch (o.action) {
    case kHelp:
        std::fputs(kUsage, stdout);
        break;
    case kVersion:
        std::puts("vantorel 0.2");
        break;
    case kPrintMachine:
        std::fputs(vantorel::default_machine_toml, stdout);
        break;
    case kModels:
        std::fputs(vantorel::describe_models().c_str(), stdout);
        break;
    case kEmulator:
        rc = emulator_description(o);
        break;
    case kCensus:
    case kDos:
        try {
            rc = census(o);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "vantorel: internal error: %s\n", e.what());
            return kMachineFault;
        }
        break;
    }
    // Whatever is still buffered goes out now, so that a full disk or a
    // closed pipe is reported rather than lost at exit.
    if (!stdout_written()) {
        int err = errno;
        if (rc == 0 || rc == kMachineFault)
            std::fprintf(stderr, "vantorel: %s\n", cannot_write("standard output", err).c_str());
        if (rc == 0) rc = kBadInput;
    }
    // Statistics or a message lost on standard error fail the run as well,
    // though nothing can say so there.
    if (std::ferror(stderr) && rc == 0) rc = kBadInput;
    return rc;
}
