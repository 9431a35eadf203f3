// The host interface of Sony's CDU31A CD-ROM drive: four ports from the
// base, on Sony's adapter or on a sound card.
//
//   base+0 read   status: 0x80 busy (a command or a reset is in progress),
//                 0x08 result ready, 0x02 parameters waiting, 0x01
//                 attention (the drive has something to report; raised when
//                 a reset completes)
//   base+0 write  command, taken only while the drive is idle: it takes the
//                 waiting parameters, drops any unread result, keeps the
//                 drive busy for a few milliseconds and leaves its result
//   base+1 read   the next result byte; 0x00 once the result is read
//   base+1 write  a parameter for the next command
//   base+2 read   sector data (no disc is read here: 0x00)
//   base+3 write  control: 0x80 resets the drive, 0x01 clears attention,
//                 0x02 drops the result; 0x10, 0x20 and 0x40 enable the
//                 result, data and attention interrupts, whose line is not
//                 wired in this model: the bits have no effect here
//   base+3 read   nothing drives the bus: 0xFF
//
// A reset stops whatever the drive was doing and forgets parameters and
// result; the drive is busy until it has come up again, about 50 ms later,
// with attention set. Command 0x00 answers the drive's configuration: two
// status bytes (0), the count 0x22, vendor (8 bytes), product (16),
// revision (8) and two configuration bytes. Any other command is refused
// with the result 0x20 (error), 0x10 (illegal command).
//
// Address decoding depends on the card that carries the interface. Sony's
// own adapter and the sound cards that put it at 0x230-0x360 decode A0-A9,
// as the ISA boards of their time. Media Vision's Pro Audio Spectrum cards
// put it at 0x1F88 and keep their own registers at addresses such as
// 0x0B88, 0x7F89 and the wake-up port 0x9A01, which only a full decoder
// keeps apart from the ten-bit ports of other boards: they decode all
// sixteen lines. So an interface at a port above 0x3FF decodes sixteen.
#pragma once

#include "sim/device.h"

#include <string>
#include <vector>

namespace sim {

class Cdu31a : public Device {
  public:
    struct Identity {
        std::string vendor, product, revision; // blank-padded to 8, 16 and 8
        uint8_t config1, config2;
    };
    static constexpr size_t kVendorLength = 8, kProductLength = 16, kRevisionLength = 8;

    Cdu31a(uint16_t port, const Identity &id);
    std::string describe() const override;
    std::vector<IoRange> io_ranges() const override { return {{port_, 4}}; }
    int decoded_lines() const override { return port_ > 0x3FF ? 16 : 10; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void reset() override;

  private:
    void start_reset();
    void command(uint8_t code);
    void finish(uint8_t code);
    void clear_result() { result_.clear(), result_pos_ = 0; }

    uint16_t port_;
    std::vector<uint8_t> configuration_; // the answer to command 0x00
    std::vector<uint8_t> result_;        // what is left of it from result_pos_
    size_t result_pos_ = 0;
    std::vector<uint8_t> params_;
    bool busy_ = false, attention_ = true;
    uint64_t pending_ = 0; // event that ends the command or reset in progress
};

} // namespace sim
