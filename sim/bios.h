// The simulated PC's BIOS: what POST leaves in the interrupt controllers,
// the vector table and the BIOS data area, and the interrupt handlers that
// the BIOS keeps in its segment (timer tick, keyboard, IRQ 9 passed on to
// IRQ 2's handler, end of interrupt for every other line).
#pragma once

#include <cstdint>

namespace sim {

class Machine;

class Bios {
  public:
    explicit Bios(Machine &m) : m_(m) {}
    // The start of POST: the controllers initialized, the vectors and
    // handlers in place.
    void power_on();
    // The end of POST, once every board is fitted: the video mode settled
    // (colour when a colour adapter's buffer is there) and its state in the
    // BIOS data area. Returns the segment of the text buffer.
    uint16_t set_video_mode(bool colour);
    // The tick count at 0040:006C.
    uint32_t ticks();
    // IRQ 9's handler: the AT BIOS's (the default) ends the interrupt at the
    // slave and passes it on to IRQ 2's handler through INT 0Ah, so that
    // software written for a card on the PC's IRQ 2, the line the AT's slot
    // wires to IRQ 9, still sees it; BIOSes that do not (SeaBIOS) end it at
    // both controllers, as on every other line.
    void set_irq9_redirect(bool redirect);

  private:
    void timer_tick();
    Machine &m_;
};

} // namespace sim
