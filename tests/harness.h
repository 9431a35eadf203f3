// Test harness: a simulated PC with the program bound to it, its standard
// output, its port trace and its screen.
#pragma once

#include "sim/machine.h"
#include "sim/model_registry.h"
#include "src/machine/sim.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace test {

// Reads one board of type `type` with the TOML lines `keys` as a machine
// file "m.toml" (its [[device]] on line 1, the type on line 2, the keys from
// line 3 on) and builds it: the refusal's message, or "" when it was built.
std::string board_refusal(const std::string &type, const std::string &keys);
// `keys` (TOML lines) with the line of `key` made a comment and `key` =
// `value` added at the end, so that it stands on the line after them.
std::string with_last(std::string keys, const std::string &key, int64_t value);

struct TraceLine {
    double us;
    std::string op;    // in8, out8, in16, out16, int, delay, probe
    unsigned port;     // vector for int, milliseconds for delay, candidate port for probe
    unsigned value;    // probe: 1 when the mark names a port
    std::string probe; // the probe function a probe mark names
};

class Pc {
  public:
    Pc();
    ~Pc();
    Pc(const Pc &) = delete;
    Pc &operator=(const Pc &) = delete;

    template <class D, class... A> D &add(A &&...args) {
        return static_cast<D &>(m.add(std::make_unique<D>(std::forward<A>(args)...)));
    }
    // Ends the power-on (BIOS video set-up) and binds the program to this
    // machine; called by the first run or call.
    void start();
    // Runs the whole program; returns its standard output.
    std::string run();
    // Runs one piece of the program (a probe) and returns what it printed.
    template <class F> std::string call(F &&f) {
        start();
        size_t from = out.size();
        f();
        return out.substr(from);
    }
    // Every port access, interrupt and delay so far.
    std::vector<TraceLine> trace();
    // Row y of the text buffer at segment seg, characters only.
    std::string screen_row(uint16_t seg, int y);

    sim::Machine m;
    std::string out;

  private:
    bool started_ = false;
    char *trace_buf_ = nullptr;
    size_t trace_len_ = 0;
    std::FILE *trace_file_ = nullptr;
};

// A board that pulses an ISA interrupt line at a virtual time, as another
// card's interrupt would.
struct LinePulser : sim::Device {
    std::string describe() const override { return "line pulser"; }
    void pulse_at(sim::Time at, int line) {
        machine().clock().schedule(at, [this, line] { set_irq(line, true); });
        machine().clock().schedule(at + 5 * sim::kMicrosecond,
                                   [this, line] { set_irq(line, false); });
    }
};

// Lines of a text, without their newlines.
std::vector<std::string> lines(const std::string &text);

// The station address written as a machine file writes it
// ("00:60:8C:12:34:56"); a text that is not one fails the test.
sim::Mac mac(const char *text);

} // namespace test
