#include "pit8254.h"

#include "machine.h"

namespace sim {

namespace {
uint16_t to_bcd(uint32_t v) {
    return uint16_t(v % 10 | (v / 10 % 10) << 4 | (v / 100 % 10) << 8 | (v / 1000 % 10) << 12);
}
// A count written in BCD. A digit above 9 is not a decimal digit and the
// chip's behaviour is undefined; it is taken at its value here.
uint32_t from_bcd(uint32_t v) {
    return (v & 15) + (v >> 4 & 15) * 10 + (v >> 8 & 15) * 100 + (v >> 12 & 15) * 1000;
}
// Modes 6 and 7 are modes 2 and 3.
int mode_of(int mode) {
    return mode >= 6 ? mode - 4 : mode;
}
} // namespace

int64_t Pit8254::clocks_at(Time t) {
    return int64_t((__int128)t * kHz / 1000000000);
}

Time Pit8254::time_of(int64_t clocks) {
    return Time(((__int128)clocks * 1000000000 + kHz - 1) / kHz);
}

int64_t Pit8254::now_clocks() const {
    return clocks_at(machine().now());
}

void Pit8254::reset() {
    for (auto &c : c_)
        c = Counter{};
    // As the BIOS leaves it: counter 0 in mode 3 with count 65536 (written
    // as 0), counting since power-on; counter 1 paces the memory refresh,
    // mode 2 with count 18 written as its low byte.
    c_[0].mode = 3;
    c_[0].run = {65536, 0, true};
    c_[0].null_until = 0;
    c_[1].mode = 2;
    c_[1].access = 1;
    c_[1].run = {18, 0, true};
    c_[1].null_until = 0;
    schedule_irq0();
}

const Pit8254::Run &Pit8254::run_at(const Counter &c, int64_t clk) {
    return c.switching && clk >= c.switch_at ? c.next : c.run;
}

void Pit8254::settle(Counter &c, int64_t clk) {
    if (c.switching && clk >= c.switch_at) {
        c.run = c.next;
        c.switching = false;
    }
}

uint32_t Pit8254::value_at(const Counter &c, int64_t clk) {
    const Run &r = run_at(c, clk);
    if (!r.counting || clk < r.loaded) return c.held;
    int64_t e = clk - r.loaded, n = r.reload, m = modulus(c);
    switch (mode_of(c.mode)) {
    case 2: // n, n-1, ... 1, then n again
        return uint32_t((n - e % n) % m);
    case 3: {
        // Counts down by two; an odd count spends one clock more in the
        // high half, which starts from n-1 and ends at 0.
        int64_t high = (n + 1) / 2, phase = e % n;
        int64_t into = phase < high ? phase : phase - high;
        return uint32_t(((n & ~int64_t(1)) - 2 * into) % m);
    }
    default: // modes 0 and 4: one pass, then the counter wraps on
        return uint32_t((n - e % m + m) % m);
    }
}

bool Pit8254::output_at(const Counter &c, int64_t clk) {
    const Run &r = run_at(c, clk);
    if (!r.counting || clk < r.loaded) return c.mode != 0;
    int64_t e = clk - r.loaded, n = r.reload;
    switch (mode_of(c.mode)) {
    case 0:
        return e >= n;
    case 2:
        return e % n != n - 1;
    case 3:
        return e % n < (n + 1) / 2;
    case 4:
        return e != n;
    default:
        return true;
    }
}

uint16_t Pit8254::count(int n) const {
    const Counter &c = c_[n];
    uint32_t v = value_at(c, now_clocks());
    return c.bcd ? to_bcd(v) : uint16_t(v);
}
bool Pit8254::output(int n) const {
    return output_at(c_[n], now_clocks());
}

// Counter 0's output is IRQ 0. Each change of the output is an event on
// the clock; the next one is scheduled when the previous one happens.
void Pit8254::schedule_irq0() {
    auto &clock = machine().clock();
    if (irq0_event_) clock.cancel(irq0_event_);
    irq0_event_ = 0;
    Counter &c = c_[0];
    int64_t now = now_clocks();
    settle(c, now);
    set_irq(0, output_at(c, now));
    // Find the next input clock at which the output may differ.
    const Run &r = c.run;
    int64_t next = -1;
    if (r.counting && now < r.loaded) {
        next = r.loaded;
    } else if (r.counting) {
        int64_t e = now - r.loaded, n = r.reload;
        switch (mode_of(c.mode)) {
        case 0:
            next = e < n ? r.loaded + n : -1;
            break;
        case 2: { // a count of 1 (not allowed in this mode) keeps the output low
            int64_t phase = e % n;
            if (n > 1) next = now + (phase < n - 1 ? n - 1 - phase : 1);
            break;
        }
        case 3: { // likewise a count of 1 keeps it high
            int64_t phase = e % n, high = (n + 1) / 2;
            if (n > 1) next = now + (phase < high ? high - phase : n - phase);
            break;
        }
        case 4:
            next = e < n ? r.loaded + n : (e == n ? now + 1 : -1);
            break;
        default:
            break;
        }
    }
    if (c.switching && (next < 0 || c.switch_at < next)) next = c.switch_at;
    if (next < 0) return;
    irq0_event_ = clock.schedule(time_of(next), [this] {
        irq0_event_ = 0;
        schedule_irq0();
    });
}

// A complete count has been written. Modes 0 and 4 start it with the next
// input clock; modes 2 and 3 finish the cycle (mode 2) or half-cycle
// (mode 3) under way first, if they are counting; modes 1 and 5 wait for
// a gate trigger that never comes.
void Pit8254::load(int n, uint32_t written) {
    Counter &c = c_[n];
    int64_t clk = now_clocks();
    settle(c, clk);
    uint32_t count = c.bcd ? from_bcd(written) : written;
    if (count == 0) count = modulus(c);
    int mode = mode_of(c.mode);
    const Run &r = c.run;
    bool counting = r.counting && clk >= r.loaded;
    if (mode == 1 || mode == 5) {
        c.run.reload = count;
        c.null_until = kNever;
    } else if (counting && (mode == 2 || mode == 3)) {
        int64_t e = clk - r.loaded, old = r.reload;
        int64_t phase = e % old, high = (old + 1) / 2;
        if (mode == 2) {
            c.switch_at = clk - phase + old;
            c.next = {count, c.switch_at, true};
        } else if (phase < high) { // the low half follows, at the new count
            c.switch_at = clk + high - phase;
            c.next = {count, c.switch_at - int64_t(count + 1) / 2, true};
        } else {
            c.switch_at = clk + old - phase;
            c.next = {count, c.switch_at, true};
        }
        c.switching = true;
        c.null_until = c.switch_at;
    } else {
        c.held = value_at(c, clk);
        c.run = {count, clk + 1, true};
        c.switching = false;
        c.null_until = clk + 1;
    }
    if (n == 0) schedule_irq0();
}

void Pit8254::latch_count(int n) {
    Counter &c = c_[n];
    if (c.latch_reads) return; // a second latch before the read is ignored
    c.latch = count(n);
    c.latch_reads = c.access == 3 ? 2 : 1;
}

// The counter's byte pointer for reads is one, whether the count is
// latched or not; a latched count is held until it has been read in the
// programmed format.
uint8_t Pit8254::in8(uint16_t port) {
    if (port == 0x43) return 0xFF; // the control word register cannot be read
    int n = port - 0x40;
    Counter &c = c_[n];
    if (c.status_latched) {
        c.status_latched = false;
        return c.status;
    }
    uint16_t v;
    if (c.latch_reads) {
        v = c.latch;
        c.latch_reads--;
    } else {
        v = count(n);
    }
    bool lsb = c.access == 1;
    if (c.access == 3) {
        lsb = c.read_lsb_next;
        c.read_lsb_next = !lsb;
    }
    return lsb ? uint8_t(v) : uint8_t(v >> 8);
}

void Pit8254::out8(uint16_t port, uint8_t v) {
    if (port != 0x43) {
        int n = port - 0x40;
        Counter &c = c_[n];
        switch (c.access) {
        case 1:
            load(n, v);
            break;
        case 2:
            load(n, uint32_t(v) << 8);
            break;
        default:
            if (c.write_lsb_next) {
                c.low_written = v;
                c.write_lsb_next = false;
                if (mode_of(c.mode) == 0) { // writing the first byte stops mode 0
                    int64_t clk = now_clocks();
                    c.held = value_at(c, clk);
                    c.run.counting = false;
                    c.null_until = kNever;
                    if (n == 0) schedule_irq0();
                }
            } else {
                c.write_lsb_next = true;
                load(n, c.low_written | uint32_t(v) << 8);
            }
        }
        return;
    }
    int sel = v >> 6;
    if (sel == 3) { // read-back
        int64_t clk = now_clocks();
        for (int n = 0; n < 3; n++) {
            if (!(v & (2 << n))) continue;
            if (!(v & 0x20)) latch_count(n);
            Counter &c = c_[n];
            if (!(v & 0x10) && !c.status_latched) {
                c.status_latched = true;
                c.status =
                    uint8_t((output_at(c, clk) ? 0x80 : 0) | (clk < c.null_until ? 0x40 : 0) |
                            c.access << 4 | c.mode << 1 | (c.bcd ? 1 : 0));
            }
        }
        return;
    }
    int access = (v >> 4) & 3;
    if (access == 0) {
        latch_count(sel);
        return;
    }
    // A control word: the counter waits for a new count, its output at the
    // mode's idle level, its counting element holding what it showed.
    Counter &c = c_[sel];
    c.held = value_at(c, now_clocks());
    c.access = access;
    c.mode = (v >> 1) & 7;
    c.bcd = v & 1;
    c.write_lsb_next = c.read_lsb_next = true;
    c.latch_reads = 0;
    c.status_latched = false;
    c.run.counting = false;
    c.switching = false;
    c.null_until = kNever;
    if (sel == 0) schedule_irq0();
}

} // namespace sim
