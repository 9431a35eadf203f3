/*
 * Keeps pending events in a heap and their actions in reusable slots. Cancelling only frees the
 * slot; the heap entry stays behind, no longer matching its slot's identifier, until it is popped
 * as stale.
 */
#include "clock.h"

#include <algorithm>

namespace sim {

// Room for more events than a machine's chips keep pending at once, so that
// scheduling on a port access does not allocate.
Clock::Clock() {
    constexpr size_t kRoom = 256;
    std::vector<Event> heap;
    heap.reserve(kRoom);
    queue_ = decltype(queue_)(std::greater<Event>(), std::move(heap));
    slots_.reserve(kRoom);
    free_.reserve(kRoom);
}

Clock::EventId Clock::schedule(Time at, std::function<void()> fn) {
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = uint32_t(slots_.size());
        slots_.emplace_back();
    }
    EventId id = ++scheduled_ << kSlotBits | slot;
    slots_[slot].id = id;
    slots_[slot].fn = std::move(fn);
    // A time already past is raised to now, so such an event is due at once.
    queue_.push({std::max(at, now_), id});
    next_ = queue_.top().at;
    return id;
}

void Clock::release(EventId id) {
    Slot &s = slots_[id & kSlotMask];
    s.id = 0;
    s.fn = nullptr;
    free_.push_back(uint32_t(id & kSlotMask));
}

void Clock::cancel(EventId id) {
    if (id && live(id)) release(id);
}

bool Clock::pending(EventId id) const {
    return id && live(id);
}

std::function<void()> Clock::take_next() {
    Event e = queue_.top();
    pop();
    // The action is moved out before release() clears the slot, which the action may get again
    // when it schedules.
    std::function<void()> fn = std::move(slots_[e.id & kSlotMask].fn);
    release(e.id);
    if (e.at > now_) now_ = e.at;
    return fn;
}

} // namespace sim
