// The first differing access between two traces of one census.
#include "host/trace_align.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <utility>

namespace vantorel {

namespace {

bool all_of_class(const std::string &s, const char *chars, size_t from = 0) {
    return s.size() > from && s.find_first_not_of(chars, from) == std::string::npos;
}

const char kDigits[] = "0123456789";
const char kHexDigits[] = "0123456789ABCDEFabcdef";

// "0x" and hex digits.
bool hex_number(const std::string &s, long &v) {
    if (s.size() > 10 || s.rfind("0x", 0) != 0 || !all_of_class(s, kHexDigits, 2)) return false;
    v = std::stol(s.substr(2), nullptr, 16);
    return true;
}

// The time column: the host's microseconds with three decimals, or a tick
// count.
bool time_column(const std::string &s) {
    size_t dot = s.find('.');
    if (dot == std::string::npos) return all_of_class(s, kDigits);
    return all_of_class(s.substr(0, dot), kDigits) && all_of_class(s, kDigits, dot + 1);
}

// "@CCCC:IIII", the address of the instruction that made the access.
bool code_address(const std::string &s) {
    return s.size() == 10 && s[0] == '@' && s[5] == ':' &&
           all_of_class(s.substr(1, 4), kHexDigits) && all_of_class(s, kHexDigits, 6);
}

bool probe_name(const std::string &s) {
    return all_of_class(s, "abcdefghijklmnopqrstuvwxyz0123456789_");
}

std::string ordinal(size_t n) {
    const char *suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

std::string hex(long v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%lX", v);
    return buf;
}

std::string call_name(const ProbeCall &c) {
    if (c.probe.empty()) return "the start, before the first probe call";
    return c.port < 0 ? c.probe : c.probe + " " + hex(c.port);
}

bool same_access(const TraceEvent &a, const TraceEvent &b) {
    return a.kind == b.kind && a.port == b.port && a.value == b.value;
}

// The vectors of the interrupts a call took, but for the timer's (IRQ 0,
// vector 0x08), of which an emulator takes as many as its clock ticks.
std::vector<long> interrupts(const ProbeCall &c) {
    std::vector<long> v;
    for (const TraceEvent &e : c.events)
        if (e.kind == "int" && e.value != 0x08) v.push_back(e.value);
    std::sort(v.begin(), v.end());
    return v;
}

std::string vectors_text(const std::vector<long> &v) {
    if (v.empty()) return "none";
    std::string s;
    for (long x : v) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%s0x%02lX", s.empty() ? "" : " ", x);
        s += buf;
    }
    return s;
}

// Where the two sides of one probe call part.
struct CallDiff {
    bool differs = false;
    size_t host_event = 0, emu_event = 0; // the differing events (or the ends)
    size_t access = 0;                    // which access of the call, from 1
    std::string interrupts;               // the interrupts taken, when only they differ
};

// The next access of a call from event `i` that is compared. A read that
// repeats the one before it (the same port, the same answer) counts once:
// a program that waits for a status bit reads the register as many times
// as the wait takes, and how long that is depends on the emulator's speed.
// The timer's interrupt comes wherever the emulator's clock puts it: the
// end-of-interrupt written to the master controller at once after it is
// the timer's, not the program's.
size_t next_access(const ProbeCall &c, size_t i, const TraceEvent *last) {
    bool after_timer = false;
    for (; i < c.events.size(); i++) {
        const TraceEvent &e = c.events[i];
        bool timer_eoi = after_timer && e.kind == "out8" && e.port == 0x20 && e.value == 0x20;
        after_timer = (e.kind == "int" && e.value == 0x08) || timer_eoi;
        if (!e.access() || timer_eoi) continue;
        if (last && e.kind[0] == 'i' && same_access(e, *last)) continue;
        return i;
    }
    return i;
}

CallDiff compare_call(const ProbeCall &h, const ProbeCall &e) {
    CallDiff d;
    const TraceEvent *last = nullptr;
    for (size_t i = 0, j = 0;; i++, j++) {
        i = next_access(h, i, last);
        j = next_access(e, j, last);
        bool host_end = i == h.events.size(), emu_end = j == e.events.size();
        if (host_end && emu_end) break;
        if (host_end || emu_end || !same_access(h.events[i], e.events[j])) {
            d.differs = true;
            d.host_event = i;
            d.emu_event = j;
            for (size_t k = 0; k <= i && k < h.events.size(); k++)
                d.access += h.events[k].access();
            if (host_end) d.access++;
            return d;
        }
        last = &h.events[i];
    }
    std::vector<long> hv = interrupts(h), ev = interrupts(e);
    if (hv != ev) {
        d.differs = true;
        d.interrupts = vectors_text(hv) + "|" + vectors_text(ev);
    }
    return d;
}

// A call on both sides; `emu` is null where the emulator's trace has none.
struct CallPair {
    const ProbeCall *host = nullptr, *emu = nullptr;
    CallDiff diff;
};

// The k-th call of a probe at a port on one side with the k-th on the
// other.
std::vector<CallPair> pair_calls(const Trace &host, const Trace &emu, size_t &emu_only) {
    using Key = std::pair<std::string, long>;
    std::map<Key, std::vector<const ProbeCall *>> emu_calls;
    for (const ProbeCall &c : emu.calls)
        emu_calls[{c.probe, c.port}].push_back(&c);
    std::map<Key, size_t> taken;
    std::vector<CallPair> pairs;
    for (const ProbeCall &c : host.calls) {
        CallPair p;
        p.host = &c;
        Key k{c.probe, c.port};
        size_t n = taken[k]++;
        auto it = emu_calls.find(k);
        if (it != emu_calls.end() && n < it->second.size()) {
            p.emu = it->second[n];
            p.diff = compare_call(c, *p.emu);
        } else {
            p.diff.differs = true;
        }
        pairs.push_back(p);
    }
    emu_only = 0;
    for (const auto &[k, calls] : emu_calls) {
        size_t used = taken.count(k) ? taken[k] : 0;
        if (calls.size() > used) emu_only += calls.size() - used;
    }
    return pairs;
}

// The line of a side at its differing event, or what stands there.
std::string side_line(const ProbeCall *c, size_t event) {
    if (!c) return "(no such probe call)";
    if (event == c->events.size()) return "(no further access in this call)";
    return c->events[event].line;
}

// The difference of one call: both sides' lines (and, with `context`, the
// events before them on the host's side).
std::string describe(const CallPair &p, const std::string &emulator, int context,
                     const std::string &indent) {
    std::string text;
    const CallDiff &d = p.diff;
    if (!p.emu) return indent + emulator + "'s trace has no such probe call\n";
    if (!d.interrupts.empty()) {
        size_t bar = d.interrupts.find('|');
        return indent + "the interrupts taken differ: vantorel " + d.interrupts.substr(0, bar) +
               ", " + emulator + " " + d.interrupts.substr(bar + 1) + "\n";
    }
    size_t from = d.host_event > size_t(context) ? d.host_event - context : 0;
    for (size_t k = from; k < d.host_event; k++)
        text += indent + "          " + p.host->events[k].line + "\n";
    std::string label = "vantorel:";
    std::string emu_label = emulator + ":";
    size_t width = std::max(label.size(), emu_label.size()) + 1;
    label.resize(width, ' ');
    emu_label.resize(width, ' ');
    text += indent + label + side_line(p.host, d.host_event) + "\n";
    text += indent + emu_label + side_line(p.emu, d.emu_event) + "\n";
    return text;
}

std::string heading(const CallPair &p, size_t index, size_t calls) {
    std::string s = call_name(*p.host);
    if (!p.emu) return s;
    if (!p.diff.interrupts.empty()) return s + ", after the same accesses";
    return s + " (the " + ordinal(index + 1) + " of " + std::to_string(calls) +
           (calls == 1 ? " probe call), its " : " probe calls), its ") + ordinal(p.diff.access) +
           " access";
}

// The port a report line names ("port=0x2E8;", "found at 0x240"), or -1.
long line_port(const std::string &line) {
    for (const char *mark : {"port=0x", " at 0x"}) {
        size_t at = line.find(mark);
        if (at == std::string::npos) continue;
        size_t from = at + std::string(mark).size() - 2;
        size_t end = line.find_first_not_of(kHexDigits, from + 2);
        long v = -1;
        if (hex_number(line.substr(from, end - from), v)) return v;
    }
    return -1;
}

// Where a report line comes from: the probe that printed it, for the lines
// a probe prints itself ("wd_probe: WD8013 at 0x280, ..."), and the port.
struct LineSource {
    std::string probe;
    long port = -1;
    bool operator<(const LineSource &o) const {
        return probe != o.probe ? probe < o.probe : port < o.port;
    }
};

LineSource line_source(const std::string &line) {
    LineSource s;
    size_t colon = line.find(": ");
    if (colon != std::string::npos && probe_name(line.substr(0, colon)) &&
        line.compare(colon >= 6 ? colon - 6 : 0, 6, "_probe") == 0)
        s.probe = line.substr(0, colon);
    s.port = line_port(line);
    return s;
}

// A board's ports span at most 32 from its base.
constexpr long kDeviceSpan = 0x20;

size_t device_accesses(const ProbeCall &c, long port) {
    size_t n = 0;
    for (const TraceEvent &e : c.events)
        if (e.access() && e.port >= port && e.port < port + kDeviceSpan) n++;
    return n;
}

// The call that filed a report line at `port` on a side: of the calls
// given that port, and of the calls that take no port, the one that made
// the most accesses to the device's ports.
const ProbeCall *filing_call(const Trace &t, const LineSource &source) {
    const ProbeCall *best = nullptr;
    size_t most = 0;
    long port = source.port;
    for (const ProbeCall &c : t.calls) {
        if (c.probe.empty() || (c.port != port && c.port >= 0)) continue;
        if (!source.probe.empty() && c.probe != source.probe) continue;
        size_t n = device_accesses(c, port);
        if (c.port == port || n > 0) {
            if (!best || n > most) best = &c, most = n;
        }
    }
    return best;
}

// The lines of two reports, each marked ' ', '-' (the host's only) or '+'
// (the emulator's only), from their longest common subsequence.
std::vector<std::pair<char, std::string>> report_diff(const std::vector<std::string> &a,
                                                      const std::vector<std::string> &b) {
    std::vector<std::vector<unsigned>> lcs(a.size() + 1, std::vector<unsigned>(b.size() + 1));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            lcs[i][j] =
                a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::vector<std::pair<char, std::string>> out;
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            out.emplace_back(' ', a[i++]);
            j++;
        } else if (j == b.size() || (i < a.size() && lcs[i + 1][j] >= lcs[i][j + 1])) {
            out.emplace_back('-', a[i++]);
        } else {
            out.emplace_back('+', b[j++]);
        }
    }
    return out;
}

} // namespace

bool parse_trace_event(const std::string &line, TraceEvent &event) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    if (w.size() > 2 && code_address(w.back())) w.pop_back();
    if (w.size() < 2 || !time_column(w[0])) return false;
    TraceEvent e;
    e.kind = w[1];
    e.line = line;
    if (e.kind == "in8" || e.kind == "out8" || e.kind == "in16" || e.kind == "out16") {
        if (w.size() != 4 || !hex_number(w[2], e.port) || !hex_number(w[3], e.value)) return false;
    } else if (e.kind == "int") {
        if (w.size() != 3 || !hex_number(w[2], e.value)) return false;
    } else if (e.kind == "delay") {
        if (w.size() != 3 || !all_of_class(w[2], kDigits) || w[2].size() > 9) return false;
        e.value = std::stol(w[2]);
    } else if (e.kind == "probe") {
        if (w.size() < 3 || w.size() > 4 || !probe_name(w[2])) return false;
        e.name = w[2];
        if (w.size() == 4 && !hex_number(w[3], e.port)) return false;
    } else {
        return false;
    }
    event = e;
    return true;
}

Trace parse_trace(const std::string &text) {
    Trace t;
    t.calls.emplace_back(); // the events before the first probe call
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        number++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        TraceEvent e;
        if (!parse_trace_event(line, e)) {
            t.report.push_back(line);
            continue;
        }
        e.line_number = number;
        if (e.kind == "probe") {
            t.calls.emplace_back();
            t.calls.back().probe = e.name;
            t.calls.back().port = e.port;
        } else if (e.kind == "in16" || e.kind == "out16") {
            // A word access is compared as its two byte cycles, as the
            // host's bus makes them where the board takes bytes only: the
            // tracing build logs each word access as one line whatever the
            // board, so either side may show the word for the two bytes.
            TraceEvent low = e, high = e;
            low.kind = high.kind = e.kind == "in16" ? "in8" : "out8";
            low.value = e.value & 0xFF;
            high.port = (e.port + 1) & 0xFFFF;
            high.value = (e.value >> 8) & 0xFF;
            t.calls.back().events.push_back(low);
            t.calls.back().events.push_back(high);
        } else {
            t.calls.back().events.push_back(e);
        }
    }
    if (t.calls.front().events.empty()) t.calls.erase(t.calls.begin());
    return t;
}

Comparison compare_traces(const Trace &host, const Trace &emu, const std::string &emulator) {
    Comparison result;
    size_t emu_only = 0;
    std::vector<CallPair> pairs = pair_calls(host, emu, emu_only);
    std::string &out = result.text;

    const CallPair *first = nullptr;
    for (const CallPair &p : pairs)
        if (p.diff.differs) {
            first = &p;
            break;
        }
    if (first) {
        out +=
            "The first differing access: " + heading(*first, first - pairs.data(), pairs.size()) +
            "\n";
        out += describe(*first, emulator, 4, "");
    } else if (emu_only == 0) {
        out += "Every probe call made the same accesses and read the same values.\n";
    }
    if (emu_only)
        out += std::to_string(emu_only) + " probe call" + (emu_only == 1 ? "" : "s") + " of " +
               emulator + "'s trace " + (emu_only == 1 ? "is" : "are") + " not in vantorel's.\n";

    // The report lines that differ, grouped by the port they name, each
    // group with the first differing access of the call that filed it.
    std::vector<std::pair<char, std::string>> lines = report_diff(host.report, emu.report);
    // A line a probe prints after its first names no port of its own: it
    // comes from the port of that probe's line before it.
    std::vector<LineSource> sources;
    std::map<LineSource, std::vector<std::pair<char, std::string>>> by_source;
    std::map<std::string, long> last_port;
    for (const auto &l : lines) {
        LineSource source = line_source(l.second);
        if (!source.probe.empty()) {
            if (source.port < 0 && last_port.count(source.probe))
                source.port = last_port[source.probe];
            last_port[source.probe] = source.port;
        }
        if (l.first == ' ') continue;
        if (!by_source.count(source)) sources.push_back(source);
        by_source[source].push_back(l);
    }
    if (!sources.empty()) out += "\nReport lines that differ (-vantorel, +" + emulator + "):\n";
    for (const LineSource &source : sources) {
        const auto &group = by_source[source];
        for (const auto &l : group)
            out += l.first + l.second + "\n";
        long port = source.port;
        if (port < 0) {
            out += "    (a line that names no port)\n";
            continue;
        }
        const ProbeCall *filer = filing_call(group.front().first == '-' ? host : emu, source);
        const CallPair *pair = nullptr;
        for (const CallPair &p : pairs)
            if (filer && (p.host == filer || p.emu == filer)) pair = &p;
        if (!filer) {
            out += "    filed by no probe call at " + hex(port) + "\n";
        } else if (!pair) {
            out += "    filed by " + call_name(*filer) + ", which vantorel's trace does not have\n";
        } else if (!pair->diff.differs) {
            out += "    filed by " + call_name(*filer) +
                   ", whose accesses are the same on both sides: an earlier call left the "
                   "device otherwise\n";
        } else {
            out += "    filed by " + heading(*pair, pair - pairs.data(), pairs.size()) + "\n";
            out += describe(*pair, emulator, 0, "    ");
        }
    }
    result.differs = first || emu_only || !sources.empty();
    return result;
}

} // namespace vantorel
