// Intel 8254 programmable interval timer, clocked at 1.193182 MHz.
//
// Three counters with modes 0 to 5, binary or BCD counting, the four
// access modes, the counter latch and read-back commands. Counter 0's
// output drives IRQ 0: as the BIOS programs it (mode 3, count 65536) it
// rises every 65,536 input clocks, about 18.2 times a second. The gates are
// tied high: modes 0, 2, 3 and 4 count, while modes 1 and 5, which wait for
// a rising edge of the gate, never start.
#pragma once

#include "device.h"

namespace sim {

class Pit8254 : public Device {
  public:
    static constexpr int64_t kHz = 1193182;

    std::string describe() const override { return "8254 timer at 0x40"; }
    std::vector<IoRange> io_ranges() const override { return {{0x40, 4}}; }
    // The system board's decoder selects the timer at its four ports only.
    int decoded_lines() const override { return 16; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void reset() override;

    // Input clocks since power-on at time t, and the first time at which
    // `clocks` input clocks have passed.
    static int64_t clocks_at(Time t);
    static Time time_of(int64_t clocks);

    // The value counter n shows now (in BCD when it counts in BCD), and its
    // output.
    uint16_t count(int n) const;
    bool output(int n) const;

  private:
    static constexpr int64_t kNever = INT64_MAX;
    // One stretch of counting: `reload` input clocks a pass (1..65536, or
    // 1..10000 in BCD) from input clock `loaded` on.
    struct Run {
        uint32_t reload = 0;
        int64_t loaded = 0;
        bool counting = false; // false: the counting element holds still
    };
    struct Counter {
        int mode = 0;
        int access = 3; // 1 LSB, 2 MSB, 3 LSB then MSB
        bool bcd = false;
        Run run;
        uint32_t held = 0; // what the counting element shows while it holds still
        // A count written in mode 2 or 3 while counting takes over at input
        // clock `switch_at`, at the end of the cycle or half-cycle.
        bool switching = false;
        Run next;
        int64_t switch_at = 0;
        int64_t null_until = kNever; // the written count is in the counting element from here
        bool write_lsb_next = true, read_lsb_next = true;
        uint8_t low_written = 0;
        int latch_reads = 0; // bytes still to be read from the output latch
        uint16_t latch = 0;
        bool status_latched = false;
        uint8_t status = 0;
    };
    static const Run &run_at(const Counter &c, int64_t clk);
    static uint32_t modulus(const Counter &c) { return c.bcd ? 10000 : 65536; }
    // The counting element's value as a number of clocks (0..modulus-1).
    static uint32_t value_at(const Counter &c, int64_t clk);
    static bool output_at(const Counter &c, int64_t clk);
    int64_t now_clocks() const;
    void settle(Counter &c, int64_t clk);
    void load(int n, uint32_t written);
    void latch_count(int n);
    void schedule_irq0();

    Counter c_[3];
    uint64_t irq0_event_ = 0;
};

} // namespace sim
