// The port accesses one piece of the program makes to one board, from the
// machine's trace.
#pragma once

#include "harness.h"

#include <string>
#include <vector>

namespace test {

// The accesses that f makes to the 32 ports from base; timer ticks and the
// controller accesses they cause are left out.
template <class F> std::vector<TraceLine> accesses(Pc &pc, unsigned base, F &&f) {
    pc.start();
    size_t from = pc.trace().size();
    pc.call(f);
    auto t = pc.trace();
    std::vector<TraceLine> mine;
    for (size_t i = from; i < t.size(); i++)
        if (t[i].op != "int" && t[i].op != "delay" && t[i].port - base < 32) mine.push_back(t[i]);
    return mine;
}

inline std::vector<TraceLine> writes(const std::vector<TraceLine> &t) {
    std::vector<TraceLine> w;
    for (auto &l : t)
        if (l.op == "out8" || l.op == "out16") w.push_back(l);
    return w;
}

// "op PORT VALUE" in upper-case hex, for comparing access sequences.
inline std::vector<std::string> texts(const std::vector<TraceLine> &t) {
    std::vector<std::string> v;
    for (auto &l : t) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%s %X %02X", l.op.c_str(), l.port, l.value);
        v.push_back(buf);
    }
    return v;
}

// What f does at the ports that keep() accepts, and its waits, as "in8 3F9"
// for a read (what it reads is the board's answer), "out8 3F9 0F" for a
// write and "delay 1" for a wait. Interrupts are left out; what a callback
// reads inside one shows where it happened.
template <class F, class Keep> std::vector<std::string> steps(Pc &pc, F &&f, Keep keep) {
    pc.start();
    size_t from = pc.trace().size();
    pc.call(f);
    auto t = pc.trace();
    std::vector<std::string> v;
    for (size_t i = from; i < t.size(); i++) {
        const TraceLine &l = t[i];
        char buf[40];
        if (l.op == "delay")
            std::snprintf(buf, sizeof buf, "delay %u", l.port);
        else if (l.op == "int" || !keep(l.port))
            continue;
        else if (l.op == "in8" || l.op == "in16")
            std::snprintf(buf, sizeof buf, "%s %X", l.op.c_str(), l.port);
        else
            std::snprintf(buf, sizeof buf, "%s %X %02X", l.op.c_str(), l.port, l.value);
        v.push_back(buf);
    }
    return v;
}

} // namespace test
