#include "pit8254.h"

#include "machine.h"

namespace sim {

int64_t Pit8254::clocks_at(Time t) {
    return int64_t((__int128)t * kHz / 1000000000);
}

Time Pit8254::time_of(int64_t clocks) {
    return Time(((__int128)clocks * 1000000000 + kHz - 1) / kHz);
}

void Pit8254::reset() {
    for (auto &c : c_)
        c = Counter{};
    // As the BIOS leaves it: counter 0 in mode 3 with count 65536 (written
    // as 0), counting since power-on.
    c_[0].mode = 3;
    c_[0].reload = 65536;
    c_[0].loaded = 0;
    c_[0].null_count = false;
    schedule_irq0();
}

// The counter value after `e` input clocks of counting from `n`.
uint16_t Pit8254::count_at(const Counter &c, int64_t clk) const {
    if (c.loaded < 0 || clk < c.loaded) return uint16_t(c.reload);
    int64_t e = clk - c.loaded, n = c.reload;
    switch (c.mode) {
    case 2:
    case 6:
        return uint16_t(n - e % n);
    case 3:
    case 7: {
        // Counts down by two; an odd count spends one clock more in the
        // high half.
        int64_t high = (n + 1) / 2, phase = e % n;
        int64_t start = n & ~int64_t(1);
        int64_t into = phase < high ? phase : phase - high;
        return uint16_t(start - 2 * into);
    }
    default: // modes 0, 1, 4, 5: one pass, then the counter wraps on
        return uint16_t(n - e);
    }
}

bool Pit8254::output_at(const Counter &c, int64_t clk) const {
    if (c.loaded < 0 || clk < c.loaded) return c.mode != 0;
    int64_t e = clk - c.loaded, n = c.reload;
    switch (c.mode) {
    case 0:
        return e >= n;
    case 2:
    case 6:
        return e % n != n - 1;
    case 3:
    case 7:
        return e % n < (n + 1) / 2;
    case 4:
    case 5:
        return e != n;
    default:
        return true;
    }
}

uint16_t Pit8254::count(int n) const {
    return count_at(c_[n], clocks_at(machine().now()));
}
bool Pit8254::output(int n) const {
    return output_at(c_[n], clocks_at(machine().now()));
}

// Counter 0's output is IRQ 0. Each change of the output is an event on
// the clock; the next one is scheduled when the previous one happens.
void Pit8254::schedule_irq0() {
    auto &clock = machine().clock();
    if (irq0_event_) clock.cancel(irq0_event_);
    irq0_event_ = 0;
    const Counter &c = c_[0];
    int64_t now = clocks_at(machine().now());
    bool level = output_at(c, now);
    set_irq(0, level);
    if (c.loaded < 0) return;
    // Find the next input clock at which the output differs.
    int64_t e = now - c.loaded, n = c.reload, next = -1;
    switch (c.mode) {
    case 0:
        next = e < n ? c.loaded + n : -1;
        break;
    case 2:
    case 6: {
        int64_t phase = e % n;
        next = now + (phase < n - 1 ? n - 1 - phase : 1);
        break;
    }
    case 3:
    case 7: {
        int64_t phase = e % n, high = (n + 1) / 2;
        next = now + (phase < high ? high - phase : n - phase);
        break;
    }
    case 4:
    case 5:
        next = e < n ? c.loaded + n : (e == n ? now + 1 : -1);
        break;
    default:
        break;
    }
    if (next < 0) return;
    irq0_event_ = clock.schedule(time_of(next), [this] {
        irq0_event_ = 0;
        schedule_irq0();
    });
}

void Pit8254::load(int n, uint32_t value) {
    Counter &c = c_[n];
    c.reload = value ? value : 65536;
    // Counting starts with the next input clock.
    c.loaded = clocks_at(machine().now()) + 1;
    c.null_count = false;
    if (n == 0) schedule_irq0();
}

void Pit8254::latch_count(int n) {
    Counter &c = c_[n];
    if (c.latched) return; // a second latch before the read is ignored
    c.latched = true;
    c.latch_lsb_next = true;
    c.latch = count(n);
}

uint8_t Pit8254::in8(uint16_t port) {
    if (port == 0x43) return 0xFF; // the control word register cannot be read
    int n = port - 0x40;
    Counter &c = c_[n];
    if (c.status_latched) {
        c.status_latched = false;
        return c.status;
    }
    uint16_t v;
    bool lsb;
    if (c.latched) {
        v = c.latch;
        if (c.access == 3) {
            lsb = c.latch_lsb_next;
            c.latch_lsb_next = !lsb;
            if (!lsb) c.latched = false;
        } else {
            lsb = c.access == 1;
            c.latched = false;
        }
    } else {
        v = count(n);
        if (c.access == 3) {
            lsb = c.read_lsb_next;
            c.read_lsb_next = !lsb;
        } else {
            lsb = c.access == 1;
        }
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
                if (c.mode == 0) { // writing the first byte stops mode 0
                    c.loaded = -1;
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
        for (int n = 0; n < 3; n++) {
            if (!(v & (2 << n))) continue;
            if (!(v & 0x20)) latch_count(n);
            if (!(v & 0x10) && !c_[n].status_latched) {
                Counter &c = c_[n];
                c.status_latched = true;
                c.status = uint8_t((output(n) ? 0x80 : 0) | (c.null_count ? 0x40 : 0) |
                                   c.access << 4 | (c.mode & 7) << 1);
            }
        }
        return;
    }
    int access = (v >> 4) & 3;
    if (access == 0) {
        latch_count(sel);
        return;
    }
    Counter &c = c_[sel];
    c.access = access;
    c.mode = (v >> 1) & 7;
    c.write_lsb_next = c.read_lsb_next = true;
    c.latched = c.status_latched = false;
    c.loaded = -1; // waits for a new count; the output takes its mode's idle level
    c.null_count = true;
    if (sel == 0) schedule_irq0();
}

} // namespace sim
