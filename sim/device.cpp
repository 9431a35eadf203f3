/*
 * Shared behaviour of a board on the bus: its fixed port ranges are copied when it is fitted, and
 * interrupts, timed events and change notices go on to its machine.
 */
#include "device.h"

#include "machine.h"

namespace sim {

void Device::attach(Machine *machine) {
    machine_ = machine;
    ranges_ = io_ranges();
    ranges_taken_ = true;
}

bool Device::decodes(uint16_t port, Dir) const {
    if (!ranges_taken_) { // not fitted yet
        for (const IoRange &r : io_ranges())
            if (r.contains(port)) return true;
        return false;
    }
    for (const IoRange &r : ranges_)
        if (r.contains(port)) return true;
    return false;
}

void Device::set_irq(int line, bool level) {
    machine().drive_irq(this, line, level);
}

void Device::schedule_after(Time delta, std::function<void()> fn) {
    machine().clock().after(delta, std::move(fn));
}

void Device::memory_map_changed() {
    // A board not fitted yet has no machine to tell.
    if (machine_) machine_->memory_map_changed();
}

void Device::decoding_changed() {
    if (machine_) machine_->decoding_changed();
}

} // namespace sim
