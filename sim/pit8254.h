// Intel 8254 programmable interval timer, clocked at 1.193182 MHz.
//
// Three counters with modes 0 to 5, the four access modes, the counter
// latch and read-back commands. Counter 0's output drives IRQ 0: as the
// BIOS programs it (mode 3, count 65536) it rises every 65,536 input clocks,
// about 18.2 times a second. The gates are tied high.
#pragma once

#include "device.h"

namespace sim {

class Pit8254 : public Device {
  public:
    static constexpr int64_t kHz = 1193182;

    std::string describe() const override { return "8254 timer at 0x40"; }
    std::vector<IoRange> io_ranges() const override { return {{0x40, 4}}; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void reset() override;

    // Input clocks since power-on at time t, and the first time at which
    // `clocks` input clocks have passed.
    static int64_t clocks_at(Time t);
    static Time time_of(int64_t clocks);

    // The value counter n shows now, and its output.
    uint16_t count(int n) const;
    bool output(int n) const;

  private:
    struct Counter {
        int mode = 0;
        int access = 3;      // 1 LSB, 2 MSB, 3 LSB then MSB
        uint32_t reload = 0; // 1..65536
        int64_t loaded = -1; // input clock at which counting began; -1: no count
        bool write_lsb_next = true, read_lsb_next = true;
        uint8_t low_written = 0;
        bool latched = false, latch_lsb_next = true;
        uint16_t latch = 0;
        bool status_latched = false;
        uint8_t status = 0;
        bool null_count = true;
    };
    uint16_t count_at(const Counter &c, int64_t clk) const;
    bool output_at(const Counter &c, int64_t clk) const;
    void load(int n, uint32_t value);
    void latch_count(int n);
    void schedule_irq0();

    Counter c_[3];
    uint64_t irq0_event_ = 0;
};

} // namespace sim
