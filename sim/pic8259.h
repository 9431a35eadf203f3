// Intel 8259A programmable interrupt controller.
//
// Edge-triggered requests (a request is latched on a rising edge of its
// input and dropped again if the input falls before it is acknowledged)
// or level-triggered ones, the interrupt mask, in-service bits with fully
// nested priorities (special fully nested on a master) and rotation, the
// initialization sequence ICW1..ICW4, OCW2 (EOI and priority commands) and
// OCW3 (IRR/ISR reads, the poll command, special mask mode). The cascade
// is wired by the machine.
#pragma once

#include "device.h"

#include <functional>

namespace sim {

class Pic8259 : public Device {
  public:
    Pic8259(uint16_t base, const char *name) : base_(base), name_(name) {}
    std::string describe() const override;
    std::vector<IoRange> io_ranges() const override { return {{base_, 2}}; }
    // The system board's decoder selects the controller at its two ports only.
    int decoded_lines() const override { return 16; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void reset() override;

    // The level of input IRn.
    void set_input(int ir, bool level);
    // The INT output: a request is waiting that outranks everything in service.
    bool int_output() const { return (irr_ & ~imr_) && best_request() >= 0; }
    // The interrupt acknowledge cycle: marks the winning request in service
    // and returns its IR number, or 7 for a spurious request (nothing set in
    // service then).
    int acknowledge();
    // The vector this controller puts on the bus for input IRn.
    uint8_t vector_for(int ir) const { return uint8_t((icw2_ & 0xF8) | ir); }
    // The inputs that have slaves on them (ICW3 of a master in cascade
    // mode; none in single mode).
    uint8_t cascade_inputs() const { return single_ ? 0 : icw3_; }
    // The cascade address a slave answers to (ICW3 of a slave).
    int slave_id() const { return icw3_ & 7; }

    uint8_t imr() const { return imr_; }
    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }

    // Called whenever the INT output may have changed.
    std::function<void()> on_change;

    // The state the BIOS leaves: initialized for vectors `vector_base`, the
    // given mask.
    void bios_init(uint8_t vector_base, uint8_t icw3, uint8_t mask);

  private:
    int best_request() const;
    int highest_in_service() const;
    void changed() {
        if (on_change) on_change();
    }

    uint16_t base_;
    const char *name_;
    uint8_t inputs_ = 0, irr_ = 0, isr_ = 0, imr_ = 0xFF;
    uint8_t icw2_ = 0, icw3_ = 0;
    bool level_mode_ = false, need_icw4_ = false, single_ = true, auto_eoi_ = false;
    bool special_nested_ = false; // ICW4 SFNM
    int init_step_ = 0;           // 0: operating; 2, 3, 4: next ICW expected
    int lowest_ = 7;              // the input with the lowest priority
    bool read_isr_ = false;
    bool rotate_in_aeoi_ = false;
    bool poll_ = false;         // the next read is a poll
    bool special_mask_ = false; // OCW3 SMM
};

} // namespace sim
