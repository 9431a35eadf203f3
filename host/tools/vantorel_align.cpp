// vantorel-align: the first access at which an emulator's trace of the
// census parts from vantorel's, and the access behind each report line
// that differs.
#include "host/trace_align.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char kUsage[] =
    "usage: vantorel-align [OPTION]... HOST-TRACE EMULATOR-TRACE\n"
    "Shows the first port access at which the emulator's trace of the census\n"
    "differs from vantorel's, and for each report line that differs the first\n"
    "differing access of the probe call that filed it.\n"
    "\n"
    "HOST-TRACE is what vantorel --trace wrote; EMULATOR-TRACE is the tracing\n"
    "program's trace, in which lines that are no trace events are its report.\n"
    "\n"
    "      --host-report FILE      vantorel's report (its standard output)\n"
    "      --emulator-report FILE  the emulator's report, where its trace has none\n"
    "      --name NAME             the emulator's name in the output\n"
    "  -h, --help                  print this help and exit\n"
    "\n"
    "Exit status: 0 when the traces and reports are the same, 1 when they\n"
    "differ, 2 for bad usage or a file that cannot be read.\n";

constexpr int kBadInput = 2;

int usage_error(const std::string &what) {
    std::fprintf(stderr, "vantorel-align: %s\nTry 'vantorel-align --help'.\n", what.c_str());
    return kBadInput;
}

// Replaces `text` with the file's bytes, unchanged because of binary mode. An empty file is no
// failure: it gives an empty text and true.
bool read_file(const char *name, std::string &text) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vantorel-align: %s: %s\n", name, std::strerror(errno));
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

} // namespace

int main(int argc, char **argv) {
    // The values start above any character code, so a long option cannot be mistaken for 'h', ':'
    // or '?' in the switch.
    enum { kHostReport = 256, kEmulatorReport, kName };
    static const option long_options[] = {
        {"host-report", required_argument, nullptr, kHostReport},
        {"emulator-report", required_argument, nullptr, kEmulatorReport},
        {"name", required_argument, nullptr, kName},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    const char *host_report = nullptr, *emu_report = nullptr;
    std::string name = "emulator";
    // Silences getopt's own messages; the leading ':' in the option string makes a missing
    // argument come back as ':' instead of '?', so the two errors can be worded apart.
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":h", long_options, nullptr)) != -1) {
        switch (c) {
        case kHostReport:
            host_report = optarg;
            break;
        case kEmulatorReport:
            emu_report = optarg;
            break;
        case kName:
            name = optarg;
            break;
        case 'h':
            std::fputs(kUsage, stdout);
            // Flushing here lets a failed write of the help text show in the exit status.
            return std::fflush(stdout) == 0 ? 0 : kBadInput;
        case ':':
            return usage_error(std::string("option '") + argv[optind - 1] + "' needs an argument");
        default:
            return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // The loop leaves optind at the first operand: the host's trace, then the emulator's. Their
    // order matters, as compare_traces labels the sides by it.
    if (argc - optind != 2) return usage_error("two traces are needed");

    std::string host_text, emu_text, report;
    if (!read_file(argv[optind], host_text) || !read_file(argv[optind + 1], emu_text))
        return kBadInput;
    vantorel::Trace host = vantorel::parse_trace(host_text);
    vantorel::Trace emu = vantorel::parse_trace(emu_text);
    // A program that was not the tracing build writes its report alone.
    for (int i : {0, 1})
        if ((i == 0 ? host : emu).calls.empty()) {
            // parse_trace drops its opening call when that holds no events, so `calls` is empty
            // just when no line was a trace event; a single probe line is enough to pass.
            std::fprintf(stderr, "vantorel-align: %s: no trace events\n", argv[optind + i]);
            return kBadInput;
        }
    // The pairs hold pointers so that the assignment below changes host and emu themselves, which
    // must happen before they are compared. Without a file, a side keeps the report lines found in
    // its trace.
    for (auto [file, trace] : {std::pair{host_report, &host}, std::pair{emu_report, &emu}}) {
        if (!file) continue;
        // The report goes through parse_trace like a trace, so both sides lose carriage returns
        // and event lines in the same way before their lines are matched.
        if (!read_file(file, report)) return kBadInput;
        // A report of its own stands for the trace's lines that are no events.
        trace->report = vantorel::parse_trace(report).report;
    }
    vantorel::Comparison r = vantorel::compare_traces(host, emu, name);
    std::fputs(r.text.c_str(), stdout);
    // Output is buffered, so a full disk may show only at the flush. Such a failure exits with 2,
    // so that a caller does not take a cut-off comparison for a result of 0 or 1.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "vantorel-align: standard output: %s\n", std::strerror(errno));
        return kBadInput;
    }
    return r.differs ? 1 : 0;
}
