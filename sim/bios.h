// The simulated PC's BIOS: what POST leaves in the interrupt controllers,
// the vector table and the BIOS data area, and the interrupt handlers that
// the BIOS keeps in its segment (timer tick, keyboard, end of interrupt for
// every other line).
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

  private:
    void timer_tick();
    Machine &m_;
};

} // namespace sim
