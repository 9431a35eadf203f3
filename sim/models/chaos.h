// A fault-injecting board: no real card, but the worst a broken or unknown
// card can do on the bus. It answers the port ranges it is set to, all
// sixteen address lines decoded so that it answers no alias, in one of three
// ways, and pulses interrupt lines at random times:
//
// - Random: every read of one of its ports returns a fresh random byte;
//   writes are lost.
// - StuckBits: each port holds the byte last written to it (a random one
//   at power-on), with some of its data lines stuck at 1 or at 0, a
//   different few for each port.
// - SomePorts: only some of its ports answer (about one in four), each
//   read a random byte; the others float as if the board were not there.
//
// Everything follows from the seed, so a machine that shows a fault shows
// it again on every run.
#pragma once

#include "sim/device.h"

#include <cstdint>
#include <map>
#include <vector>

namespace sim {

// SplitMix64, the board's random sequence: one multiply-xorshift step per
// number, the same sequence on every host. `mix` scrambles one word;
// `next_random` steps `state` and returns the next number.
constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;
uint64_t mix(uint64_t z);
uint64_t next_random(uint64_t &state);

class Chaos : public Device {
  public:
    enum class Mode { Random, StuckBits, SomePorts };

    // `irq_rate`: pulses a second, on lines drawn from `irq_lines` (none:
    // the board never interrupts).
    Chaos(uint64_t seed, std::vector<IoRange> ranges, Mode mode, unsigned irq_rate,
          std::vector<int> irq_lines)
        : seed_(seed), ranges_(std::move(ranges)), mode_(mode), irq_rate_(irq_rate),
          irq_lines_(std::move(irq_lines)) {}
    std::string describe() const override;
    std::vector<IoRange> io_ranges() const override { return ranges_; }
    int decoded_lines() const override { return 16; }
    bool shares_ports() const override { return true; }
    bool decodes(uint16_t port, Dir dir) const override;
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void reset() override;

  private:
    uint64_t next_random();
    // A value fixed by the seed for each port: which ports answer, which
    // bits stick.
    uint64_t port_hash(uint16_t port) const;
    void schedule_pulse();

    uint64_t seed_;
    std::vector<IoRange> ranges_;
    Mode mode_;
    unsigned irq_rate_;
    std::vector<int> irq_lines_;
    uint64_t state_ = 0;                // the random sequence
    std::map<uint16_t, uint8_t> latch_; // StuckBits: what each port holds
};

} // namespace sim
