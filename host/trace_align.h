// The first differing access: two traces of the same census, one from
// `vantorel --trace` and one from the tracing build of the real program in
// an emulator, laid side by side probe call by probe call.
//
// Both traces have one event a line: a time (the host's virtual time, or
// the BIOS tick count under an emulator), then `in8`, `out8`, `in16`,
// `out16` with port and value, `int` with its vector, `delay` with its
// milliseconds, or `probe` with the probe's function and its candidate
// port; a line may end in the CS:IP of the access (`  @F000:1234`). Any
// other line is a line of the census's report (the floppy writes its
// report to the same port as its trace).
//
// The k-th call of a probe at a port on one side is matched with the k-th
// call of that probe at that port on the other. Within a matched pair the
// port accesses are compared in order, and the first that differs (in its
// value, or in the port or direction when the program took another path)
// is what the comparison shows, with the accesses before it. A word access
// counts as its two byte cycles, at the port and the next, since the host's
// bus splits it so where the board takes bytes and the tracing build logs
// it as one line whatever the board. A read
// that repeats the one before it counts once (a wait polls a status
// register as often as the wait takes), and the timer's interrupts, with
// the end-of-interrupt written at once after each, are not compared (they
// come wherever the emulator's clock puts them). A report line that differs is traced to the probe
// call that filed it: of the calls given the line's port, or that take none and touched it, the one
// that made the most accesses to the device's ports; a line that a probe prints itself names the
// probe ("wd_probe: ..."), and its port is that of the probe's line before it where it names none.
#pragma once

#include <string>
#include <vector>

namespace vantorel {

// One event of a trace.
struct TraceEvent {
    std::string kind; // in8, out8, in16, out16, int, delay or probe
    std::string name; // the probe's function, for a probe mark
    long port = -1;   // the port of an access, the candidate port of a probe (or -1)
    long value = -1;  // the value read or written, the vector, the milliseconds
    std::string line; // the line as the trace has it
    int line_number = 0;

    bool access() const { return kind[0] == 'i' ? kind != "int" : kind[0] == 'o'; }
};

// A probe call: its mark and every event up to the next mark. The events
// before the first mark form a call of their own, with no probe.
struct ProbeCall {
    std::string probe;
    long port = -1;
    std::vector<TraceEvent> events;
};

struct Trace {
    std::vector<ProbeCall> calls;
    std::vector<std::string> report; // the lines that are no events
};

// Reads a trace from its text. Carriage returns at the ends of lines are
// dropped (DOS writes them).
Trace parse_trace(const std::string &text);

// Whether a line is an event of a trace; fills `event` when it is.
bool parse_trace_event(const std::string &line, TraceEvent &event);

struct Comparison {
    std::string text; // what is shown to the user
    bool differs = false;
};

// Compares the host's trace and report with the emulator's. `emulator`
// names the emulator's side in the text.
Comparison compare_traces(const Trace &host, const Trace &emu, const std::string &emulator);

} // namespace vantorel
