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

} // namespace test
