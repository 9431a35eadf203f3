// The virtual clock: time since power-on and the events scheduled on it.
#pragma once

#include "device.h"

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace sim {

// Events run in time order, ties in the order they were scheduled. The
// earliest event stands at the top of a heap; an event's action lives in a
// slot that its identifier names, so finding, running or cancelling an
// event looks nothing up in a tree.
class Clock {
  public:
    using EventId = uint64_t;
    Clock();
    Time now() const { return now_; }
    // The time of the next event (perhaps one since cancelled); INT64_MAX
    // when none is scheduled.
    Time next_event() const { return next_; }
    EventId schedule(Time at, std::function<void()> fn);
    EventId after(Time delta, std::function<void()> fn) {
        return schedule(now_ + delta, std::move(fn));
    }
    void cancel(EventId id);
    bool pending(EventId id) const;

    // Lets time pass until `target`: runs every event due by then, each at
    // its own time, calling `after_each` once each has run. Actions may
    // move the clock on themselves; time never goes back.
    template <class F> void run_until(Time target, F &&after_each) {
        if (next_ <= target) run_due(target, after_each); // at most cycles nothing falls due
        if (now_ < target) now_ = target;
    }

  private:
    // The identifier's low bits name the action's slot; the high bits count
    // the events scheduled, so identifiers grow in scheduling order.
    static constexpr int kSlotBits = 24;
    static constexpr EventId kSlotMask = (EventId(1) << kSlotBits) - 1;
    struct Event {
        Time at;
        EventId id;
        bool operator>(const Event &o) const { return at != o.at ? at > o.at : id > o.id; }
    };
    struct Slot {
        EventId id = 0; // 0: free
        std::function<void()> fn;
    };
    bool live(EventId id) const { return slots_[id & kSlotMask].id == id; }
    // Whether the next live event is due by `t`; drops cancelled ones due
    // by then from the top of the heap on the way.
    bool due_by(Time t) {
        while (!queue_.empty() && queue_.top().at <= t) {
            if (live(queue_.top().id)) return true;
            pop();
        }
        return false;
    }
    void pop() {
        queue_.pop();
        next_ = queue_.empty() ? kNever : queue_.top().at;
    }
    template <class F> [[gnu::noinline]] void run_due(Time target, F &after_each) {
        while (due_by(target)) {
            take_next()();
            after_each();
        }
    }
    // Removes the next live event, moves time to it and returns its action.
    std::function<void()> take_next();
    void release(EventId id);

    static constexpr Time kNever = INT64_MAX;
    Time now_ = 0;
    Time next_ = kNever; // the time at the top of the heap
    uint64_t scheduled_ = 0;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> queue_;
    std::vector<Slot> slots_{1}; // slot 0 is never used: no identifier is 0
    std::vector<uint32_t> free_;
};

} // namespace sim
