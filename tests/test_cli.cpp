// The vantorel command: exit statuses, what goes to standard output and
// standard error, and the screen, statistics and trace options.
#include "host/emulator.h"
#include "host/machine_file.h"
#include "host/schema.h"
#include "sim/machine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <cstdio>
#include <sstream>

namespace {

const std::string kParallelMachine = VANTOREL_SOURCE_DIR "/machines/parallel.toml";

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A scratch directory of the test's own, removed afterwards.
class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = ::testing::TempDir() + "vantorel_cli_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    struct Result {
        int status;
        std::string out, err;
    };
    // Runs vantorel in the scratch directory with `args` (shell words) and
    // standard output to a file.
    Result run(const std::string &args) { return run_with(args, ">'" + dir + "/out' </dev/null"); }
    // The same with standard input and output as `redirections` say.
    // Standard error goes to a file, after the redirections (a later
    // redirection of it wins).
    Result run_with(const std::string &args, const std::string &redirections) {
        std::remove((dir + "/out").c_str());
        std::remove((dir + "/err").c_str());
        std::string cmd = "cd '" + dir + "' && '" + VANTOREL_BINARY + "' " + args + " 2>'" + dir +
                          "/err' " + redirections;
        int raw = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(raw)) << cmd;
        return {WEXITSTATUS(raw), slurp(dir + "/out"), slurp(dir + "/err")};
    }
    struct Case {
        std::string args;
        std::string err; // must appear on standard error
    };
    // Refused: exit status 2, the message, nothing on standard output.
    void expect_refused(const Case &c) {
        SCOPED_TRACE(c.args);
        Result r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    std::string write(const std::string &name, const std::string &text) {
        std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    std::string dir;
};

TEST_F(Cli, CensusOfTheDefaultMachine) {
    Result r = run("");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("\n\nvantorel: version 0.2", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nOther probed ISA devices:\n"), std::string::npos);
    const std::string last = "DMA channels         port=0x00;\n";
    ASSERT_GE(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

TEST_F(Cli, BadInputIsRefusedWithNothingOnStandardOutput) {
    std::string bad = write("bad.toml", "[[device]]\ntype = \"parallel\"\nprot = 0x378\n");
    std::string syntax = write("syntax.toml", "[[device]\n");
    std::string overlap = write("overlap.toml", "[[device]]\ntype = \"parallel\"\nport = 0x278\n"
                                                "[[device]]\ntype = \"parallel\"\nport = 0x27C\n");
    std::string mda =
        write("mda.toml", "[[device]]\ntype = \"keyboard\"\n[[device]]\ntype = \"mda\"\n");
    const Case cases[] = {
        {"-m " + bad, bad + ":3: parallel: unknown key 'prot'; did you mean 'port'?\n"},
        {"--machine " + syntax, syntax + ":1: syntax error"},
        {"--machine=" + overlap, overlap + ":4: ports 0x27C-0x283"},
        {"-m " + dir + "/missing.toml", dir + "/missing.toml: cannot open"},
        {"--trace " + dir + "/no/such/dir/trace", "cannot write"},
        // What the emulator cannot build, named with its line; a machine the
        // simulator refuses is refused for the emulator too.
        {"--emulator qemu -m " + mda, mda + ":3: mda: QEMU has no monochrome text adapter\n"},
        {"--emulator qemu -m " + overlap, overlap + ":4: ports 0x27C-0x283"},
    };
    for (const Case &c : cases)
        expect_refused(c);
}

// Bad usage: the one line that says what is wrong and where to read more;
// nothing given is dropped unread.
TEST_F(Cli, UsageErrorsSayWhatIsWrong) {
    std::string machine = write("at286.toml", slurp(kParallelMachine));
    std::string other = write("other", slurp(kParallelMachine));
    const Case cases[] = {
        {"--frobnicate", "unknown option '--frobnicate'"},
        {"-q", "unknown option '-q'"},
        {"--help=all", "option '--help' takes no argument"},
        {"--trace", "option '--trace' needs an argument"},
        {"-m", "option '-m' needs an argument"},
        {"--emulator", "option '--emulator' needs an argument"},
        {"--emulator vice", "unknown emulator 'vice'; the emulators are qemu, bochs and dosbox"},
        {"extra", "unexpected argument 'extra'"},
        // A machine file given without -m, by its extension or as a file.
        {"missing.toml", "unexpected argument 'missing.toml'; a machine file is given with -m, "
                         "as in 'vantorel -m missing.toml'"},
        {"--screen " + other, "unexpected argument '" + other +
                                  "'; a machine file is given with -m, as in 'vantorel -m " +
                                  other + "'"},
        {"-m " + machine + " --machine=" + other, "option '-m/--machine' given twice"},
        {"--trace a --trace b", "option '--trace' given twice"},
        {"--emulator qemu --emulator bochs", "option '--emulator' given twice"},
        {"--emulator qemu --screen", "option '--screen' does nothing with '--emulator'"},
        {"--trace t --emulator bochs", "option '--trace' does nothing with '--emulator'"},
        {"--emulator qemu --stats", "option '--stats' does nothing with '--emulator'"},
        {"-m " + machine + " --models", "option '-m/--machine' does nothing with '--models'"},
        {"--print-machine --screen", "option '--screen' does nothing with '--print-machine'"},
        {"--models --print-machine",
         "options '--print-machine' and '--models' cannot be given together"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        Result r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "vantorel: " + c.err + "\nTry 'vantorel --help' for more information.\n");
    }
    // --help answers whatever else is given.
    EXPECT_EQ(run("--emulator qemu --screen --help").out, run("--help").out);
}

// Names from the command line are shown with their control characters and
// other unprintable bytes as \xNN, so that a message stays one line.
TEST_F(Cli, NamesInMessagesAreEscaped) {
    std::string bad = write("bad\x1B[2J.toml", "[[device]]\ntype = \"parallel\"\nprot = 0x378\n");
    const Case cases[] = {
        {"-m '" + dir + "/no\nsuch.toml'", dir + "/no\\x0Asuch.toml: cannot open: "},
        {"-m '" + bad + "'", dir + "/bad\\x1B[2J.toml:3: parallel: unknown key 'prot'"},
        {"--trace '" + dir + "/no\tdir/trace'", dir + "/no\\x09dir/trace: cannot write: "},
        {"--dos='" + dir + "/no\nsuch.com'", dir + "/no\\x0Asuch.com: cannot read: "},
        {"'a\\b\rc'", "unexpected argument 'a\\x5Cb\\x0Dc'"},
        {"'--bad\n'", "unknown option '--bad\\x0A'"},
    };
    for (const Case &c : cases) {
        expect_refused(c);
        std::string err = run(c.args).err;
        EXPECT_EQ(err.find_first_of("\t\r\x1B"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1 + (err.find("\nTry ") != err.npos));
    }
}

TEST_F(Cli, MachineAndTraceFilesAreChecked) {
    std::string machine = write("m.toml", slurp(kParallelMachine));
    std::string link = dir + "/link.toml";
    ASSERT_EQ(::link(machine.c_str(), link.c_str()), 0);
    const Case cases[] = {
        {"-m /dev/zero", "/dev/zero: cannot read: not a regular file\n"},
        {"-m -", "<standard input>:1: no [[device]] tables"},
        {"--trace /dev/full", "/dev/full: cannot write: No space left on device\n"},
        // The same file under another name is still the machine file.
        {"-m " + machine + " --trace " + link, link + ": is the machine file"},
        {"-m " + link + " --trace " + dir + "/./m.toml", "is the machine file"},
    };
    for (const Case &c : cases)
        expect_refused(c);
    EXPECT_EQ(slurp(machine), slurp(kParallelMachine));
    // Nor the file that standard output or error goes to, which the report
    // or a message would overwrite; nor the machine file on standard input.
    std::string out = dir + "/out", err = dir + "/err";
    const struct {
        std::string args, redirections, err;
        bool machine_kept = false;
    } clashes[] = {
        {"--trace " + out, ">'" + out + "'", out + ": is standard output"},
        {"--trace /dev/stdout", ">'" + out + "'", "/dev/stdout: is standard output"},
        {"--stats --trace " + dir + "/./out", ">>'" + out + "'", "/./out: is standard output"},
        {"--trace " + link, "2>'" + machine + "' >'" + out + "'", link + ": is standard error"},
        {"-m - --trace " + link, "<'" + machine + "' >'" + out + "'", "is the machine file", true},
    };
    for (const auto &c : clashes) {
        SCOPED_TRACE(c.args + " " + c.redirections);
        write("m.toml", slurp(kParallelMachine));
        Result r = run_with(c.args, c.redirections);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE((r.err + slurp(machine)).find(c.err), std::string::npos) << r.err;
        if (c.machine_kept) {
            EXPECT_EQ(slurp(machine), slurp(kParallelMachine));
        }
    }
    // A machine file on standard input.
    Result piped = run_with("-m -", "<'" + machine + "' >'" + dir + "/out'");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, run("-m " + machine).out);
}

// A write to standard output or error that fails is an error, however much
// was written.
TEST_F(Cli, FullOutputIsAnError) {
    for (const char *args :
         {"", "--screen", "--print-machine", "--models", "--help", "--version"}) {
        SCOPED_TRACE(args);
        Result r = run_with(args, ">/dev/full");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "vantorel: standard output: cannot write: No space left on device\n");
    }
    // Lost statistics are an error too, though nothing can say so.
    Result stats = run_with("--stats", ">/dev/null 2>/dev/full");
    EXPECT_EQ(stats.status, 2);
}

TEST_F(Cli, InformationOptions) {
    Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vantorel 0.2\n");

    Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--machine FILE"), std::string::npos);
    EXPECT_NE(help.out.find("--emulator NAME"), std::string::npos);

    Result models = run("--models");
    EXPECT_EQ(models.status, 0);
    for (const vantorel::TypeSpec &t : vantorel::machine_types())
        EXPECT_NE(("\n" + models.out).find("\n" + t.name + " "), std::string::npos) << t.name;
    EXPECT_NE(models.out.find("    stuck_high "), std::string::npos);
}

TEST_F(Cli, EmulatorPrintsTheMachine) {
    std::string qemu = VANTOREL_SOURCE_DIR "/machines/qemu-ne300.toml";
    Result r = run("--emulator qemu -m " + qemu);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, vantorel::qemu_command(vantorel::read_machine_file(qemu), {}) + "\n");
}

// The default machine is not one the emulators build; the message says so
// and names an example machine that is, which then builds.
TEST_F(Cli, EmulatorWithoutMachineFileNamesOne) {
    for (std::string emulator : {"qemu", "bochs"}) {
        SCOPED_TRACE(emulator);
        Result r = run("--emulator " + emulator);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::string example = "machines/" + emulator + "-ne300.toml";
        EXPECT_EQ(r.err.substr(r.err.find('\n') + 1),
                  "vantorel: the emulator cannot build the default machine; give it a machine "
                  "file with -m, such as " +
                      example + " (installed in share/vantorel/machines)\n");
        Result example_run =
            run("--emulator " + emulator + " -m " VANTOREL_SOURCE_DIR "/" + example);
        EXPECT_EQ(example_run.status, 0) << example_run.err;
        EXPECT_NE(example_run.out, "");
    }
}

TEST_F(Cli, PrintedMachineIsTheDefaultAndBuilds) {
    Result r = run("--print-machine");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, vantorel::default_machine_toml);
    sim::Machine m;
    EXPECT_NO_THROW(vantorel::build_machine(vantorel::parse_machine(r.out, "printed"), m));
    // And a census of the printed file is the default census.
    EXPECT_EQ(run("-m " + write("printed.toml", r.out)).out, run("").out);
}

TEST_F(Cli, ScreenFollowsTheCensus) {
    std::string census = run("-m " + kParallelMachine).out;
    Result r = run("-m " + kParallelMachine + " --screen");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.rfind(census, 0), 0u);
    std::vector<std::string> rows;
    std::istringstream screen(r.out.substr(census.size()));
    for (std::string line; std::getline(screen, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0].rfind("Vantorel", 0), 0u) << rows[0];
    bool report = false;
    for (const std::string &row : rows) {
        EXPECT_TRUE(row.empty() || row.back() != ' ') << "untrimmed: '" << row << "'";
        if (row == "PC Parallel port     port=0x378;IRQ=7;Mode=IRQ;") report = true;
    }
    EXPECT_TRUE(report) << r.out;
}

TEST_F(Cli, StatsLineOnStandardError) {
    Result plain = run("");
    Result r = run("--stats");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, plain.out);
    double virtual_ms = 0, wall_ms = 0;
    unsigned long accesses = 0, interrupts = 0;
    int end = 0;
    ASSERT_EQ(std::sscanf(r.err.c_str(),
                          "stats: virtual_ms=%lf port_accesses=%lu interrupts=%lu wall_ms=%lf%n",
                          &virtual_ms, &accesses, &interrupts, &wall_ms, &end),
              4)
        << r.err;
    EXPECT_EQ(r.err.substr(size_t(end)), "\n") << r.err;
    EXPECT_GT(virtual_ms, 0);
    EXPECT_GT(accesses, 0u);
}

TEST_F(Cli, TraceWritesEveryAccess) {
    std::string path = dir + "/trace";
    Result r = run("-m " + kParallelMachine + " --trace " + path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run("-m " + kParallelMachine).out);
    std::istringstream trace(slurp(path));
    int lines = 0, latch_writes = 0;
    for (std::string line; std::getline(trace, line); lines++) {
        // Virtual time in microseconds, what happened, and its operands.
        std::istringstream f(line);
        std::string time, op, a, b, rest;
        f >> time >> op >> a >> b >> rest;
        SCOPED_TRACE(line);
        EXPECT_EQ(time.size() - time.find('.'), 4u);
        EXPECT_NE(std::string(" in8 out8 in16 out16 int delay probe ").find(" " + op + " "),
                  std::string::npos);
        if (op == "probe") {
            EXPECT_EQ(a.substr(a.size() - 6), "_probe");
            EXPECT_TRUE(b.empty() || b.rfind("0x", 0) == 0);
        } else if (op == "delay" || op == "int") {
            EXPECT_EQ(a.size(), op == "int" ? 4u : std::strspn(a.c_str(), "0123456789"));
            EXPECT_EQ(b, "");
        } else {
            EXPECT_EQ(a.size(), 6u); // 0xPPPP
            EXPECT_EQ(b.size(), op.back() == '8' ? 4u : 6u);
        }
        EXPECT_EQ(rest, "");
        if (op == "out8" && a == "0x0378") latch_writes++;
    }
    EXPECT_GT(lines, 10);
    EXPECT_GT(latch_writes, 0);

    // "-" is standard output: the whole trace, then the report from its
    // first (empty) line on, then the screen.
    Result both = run("-m " + kParallelMachine + " --trace - --screen");
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, slurp(path) + run("-m " + kParallelMachine + " --screen").out);
    EXPECT_EQ(both.out.find("\n\n"), slurp(path).size() - 1);
}

// --dos: the .COM given, on the processor and clock given; its output with
// LF line ends, its exit status, and each port access's line in the trace
// ending with its instruction's CS:IP.
TEST_F(Cli, DosRunsTheComFileGiven) {
    Result r = run("--dos=" VANTOREL_CPU_TESTS "/agree.bin --cpu 8088 --clock 4.77 --trace '" +
                   dir + "/trace'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "agreement check: lpt1 status 7F, irq mask B8\n");
    std::string trace = slurp(dir + "/trace");
    EXPECT_NE(trace.find("in8  0x0379 0x7F  @1000:0103\n"), std::string::npos) << trace;
}

// A 386 instruction stops the machine (status 3) with a message naming
// it.
TEST_F(Cli, DosStopsAtA386Instruction) {
    std::string com = dir + "/movzx.com";
    {
        std::ofstream f(com, std::ios::binary);
        f.write("\x0F\xB6\xC0\xCD\x20", 5); // movzx ax, al; int 20h
    }
    Result strict = run("--dos=" + com);
    EXPECT_EQ(strict.status, 3);
    EXPECT_NE(strict.err.find("undefined opcode 0F B6 C0 CD at 1000:0100 on the 80286"),
              std::string::npos)
        << strict.err;
}

TEST_F(Cli, ProcessorOptionsNeedDos) {
    for (const char *args :
         {"--cpu 8086", "--clock 8", "--no-strict", "--dos --cpu 386", "--dos --clock fast"})
        EXPECT_EQ(run(args).status, 2) << args;
}

} // namespace
