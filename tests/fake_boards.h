// Small stand-ins for boards that misbehave in one particular way, for the
// network card tests.
#pragma once

#include "sim/machine.h"

#include <array>

namespace test {

// Sixteen or thirty-two ports that read as given; with `latch` set, each
// port then reads what was last written to it.
class RegisterBlock : public sim::Device {
  public:
    RegisterBlock(uint16_t port, std::array<uint8_t, 32> values, bool latch)
        : port_(port), regs_(values), latch_(latch) {}
    std::string describe() const override { return "register block"; }
    std::vector<sim::IoRange> io_ranges() const override { return {{port_, 32}}; }
    uint8_t in8(uint16_t port) override { return regs_[port - port_]; }
    void out8(uint16_t port, uint8_t v) override {
        if (latch_) regs_[port - port_] = v;
    }
    uint8_t reg(int off) const { return regs_[off]; }

  private:
    uint16_t port_;
    std::array<uint8_t, 32> regs_;
    bool latch_;
};

// Pulses `line` whenever `value` is written to `port`: an interrupt from
// elsewhere that arrives together with, or right after, the one a probe
// provokes. The pulse ends 10 us later; a request the controller has not
// taken by then is lost, as on the edge-triggered AT.
class LateInterrupter : public sim::Device {
  public:
    LateInterrupter(uint16_t port, uint8_t value, int line)
        : port_(port), value_(value), line_(line) {}
    std::string describe() const override { return "late interrupter"; }
    std::vector<sim::IoRange> decode_ranges() const override { return {{port_, 1}}; }
    bool decodes(uint16_t port, sim::Dir dir) const override {
        return dir == sim::Dir::Write && port == port_;
    }
    void out8(uint16_t, uint8_t v) override {
        if (v != value_) return;
        set_irq(line_, true);
        machine().clock().after(10 * sim::kMicrosecond, [this] { set_irq(line_, false); });
    }

  private:
    uint16_t port_;
    uint8_t value_;
    int line_;
};

// Holds an interrupt line high from power-on, as a second board set to the
// same line would: the line never rises again, so nothing else on it is
// ever seen.
class LineHolder : public sim::Device {
  public:
    explicit LineHolder(int line) : line_(line) {}
    std::string describe() const override { return "line holder"; }
    void reset() override { set_irq(line_, true); }

  private:
    int line_;
};

// An interrupt storm: from `from` until `until` the line rises every
// `period` and falls for a moment (0.5 us) before the next rise, faster
// than any handler can serve it, as a stuck or badly configured card may
// do.
class InterruptStorm : public sim::Device {
  public:
    InterruptStorm(int line, sim::Time period, sim::Time from, sim::Time until)
        : line_(line), period_(period), from_(from), until_(until) {}
    std::string describe() const override { return "interrupt storm"; }
    void reset() override {
        machine().clock().schedule(from_, [this] { toggle(); });
    }

  private:
    void toggle() {
        high_ = !high_;
        set_irq(line_, high_);
        if (high_ || machine().now() < until_)
            schedule_after(high_ ? period_ - kLow : kLow, [this] { toggle(); });
    }
    static constexpr sim::Time kLow = 500;
    int line_;
    sim::Time period_, from_, until_;
    bool high_ = false;
};

} // namespace test
