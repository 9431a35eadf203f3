// The simulated PC/AT: port bus, memory, virtual clock, processor interrupt
// flag and vector table, the system board's chips (two 8259s, the 8254, the
// DMA page registers), a small BIOS and the DOS console, plus the boards
// that a machine file puts in its slots.
#pragma once

#include "device.h"
#include "pic8259.h"
#include "pit8254.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

// Thrown when the program does something a real PC would crash on (a jump
// through a vector that holds no code, runaway interrupt nesting).
struct MachineFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Events on the virtual clock, run in time order (ties in scheduling order).
class Clock {
  public:
    using EventId = uint64_t;
    Time now() const { return now_; }
    EventId schedule(Time at, std::function<void()> fn);
    EventId after(Time delta, std::function<void()> fn) {
        return schedule(now_ + delta, std::move(fn));
    }
    void cancel(EventId id);
    bool pending(EventId id) const;

  private:
    friend class Machine;
    struct Event {
        Time at;
        EventId id;
        bool operator>(const Event &o) const { return at != o.at ? at > o.at : id > o.id; }
    };
    // Time of the next live event, or -1.
    Time next_time();
    // Removes and returns the next live event's action.
    std::function<void()> pop();

    Time now_ = 0;
    EventId next_id_ = 1;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> queue_;
    std::map<EventId, std::function<void()>> actions_;
};

// Text output of the program as DOS shows it: teletype into the active text
// buffer with wrap and scroll, like INT 10h function 0Eh behind DOS's CON.
class DosConsole {
  public:
    explicit DosConsole(Machine &m) : m_(m) {}
    void write(char c);
    void clear();
    int row() const { return row_; }
    int col() const { return col_; }

  private:
    void put_cell(int x, int y, uint8_t ch);
    void scroll();
    Machine &m_;
    int row_ = 0, col_ = 0;
};

struct Stats {
    uint64_t port_accesses = 0;
    uint64_t interrupts = 0;
};

class Machine {
  public:
    Machine();
    ~Machine();

    // Fits a board. The machine owns it; it is reset at once.
    Device &add(std::unique_ptr<Device> dev);
    const std::vector<std::unique_ptr<Device>> &boards() const { return boards_; }
    // Once every board is fitted: the BIOS sets up the video state and
    // clears the screen, as at the end of POST.
    void power_on();

    // --- the bus -------------------------------------------------------
    // Each port access is one ISA I/O cycle of 1 us on the virtual clock; any
    // interrupt it makes pending is taken before the call returns.
    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    uint16_t in16(uint16_t port);
    void out16(uint16_t port, uint16_t value);

    // Physical memory: 640 KB of RAM below 0xA0000, whatever the boards
    // decode above it, 0xFF bytes elsewhere.
    uint8_t mem_read8(uint32_t addr);
    void mem_write8(uint32_t addr, uint8_t value);
    uint16_t mem_read16(uint32_t addr);
    void mem_write16(uint32_t addr, uint16_t value);

    // --- the processor ---------------------------------------------------
    bool interrupt_flag() const { return if_; }
    void cli();
    void sti();
    farptr_t vector(int n);
    void set_vector(int n, farptr_t handler);
    // Makes `code` the code found at far address `addr`: entering that
    // address (through a vector or a chained call) runs it.
    void install_code(farptr_t addr, std::function<void()> code);
    // Enters the code at `addr` as the processor enters an interrupt
    // handler: flags saved, interrupt flag cleared, flags restored by the
    // handler's return from interrupt.
    void call_interrupt_handler(farptr_t addr);
    // Enters the code at `addr` as PUSHF; CALL FAR does when a handler
    // chains to the one it replaced: flags saved, the interrupt flag left
    // as it is, flags restored by the handler's return from interrupt.
    void chain_to_handler(farptr_t addr);

    // --- time ------------------------------------------------------------
    Clock &clock() { return clock_; }
    Time now() const { return clock_.now(); }
    // Lets virtual time pass, running events and taking interrupts each at
    // its own time.
    void advance(Time delta);
    void delay_ms(unsigned ms);

    // --- interrupt lines ---------------------------------------------------
    void drive_irq(const void *driver, int line, bool level);
    bool irq_level(int line) const;
    Pic8259 &master_pic() { return master_; }
    Pic8259 &slave_pic() { return slave_; }
    Pit8254 &pit() { return pit_; }

    // --- screen and standard output --------------------------------------
    // Segment of the text buffer DOS writes to: 0xB800 when a colour adapter
    // was fitted at power-on, else 0xB000.
    uint16_t active_text_segment();
    DosConsole &console() { return console_; }
    // Standard output of the program: to the console and to `stdout_sink`.
    void program_write(const char *data, size_t len);
    std::function<void(const char *, size_t)> stdout_sink;

    // --- tracing -----------------------------------------------------------
    void set_trace(std::FILE *f) { trace_ = f; }
    void trace(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    const Stats &stats() const { return stats_; }

    // BIOS data area tick word (0040:006C).
    uint32_t bios_ticks();

  private:
    void take_pending_interrupts();
    void take_interrupt(uint8_t vector);
    void enter_handler(farptr_t addr, bool clear_interrupt_flag);
    void update_pic_inputs(int line);
    void bios_power_on();
    template <class F> void for_decoding(uint16_t port, Dir dir, F &&f);
    bool wide_cycle(uint16_t port, Dir dir);
    // Whether a board decodes the colour text buffer at 0xB8000 now.
    bool colour_adapter_fitted() const;

    Clock clock_;
    std::vector<uint8_t> ram_;
    std::vector<std::unique_ptr<Device>> boards_;
    std::vector<Device *> bus_;          // system chips and boards, in decoding order
    std::vector<Device *> read_drivers_; // boards driving the current read cycle
    Pic8259 master_, slave_;
    Pit8254 pit_;
    std::unique_ptr<Device> dma_pages_;
    std::map<farptr_t, std::function<void()>> code_;
    std::map<const void *, uint16_t> irq_drivers_;
    uint16_t irq_levels_ = 0;
    bool if_ = true;
    int nesting_ = 0;
    DosConsole console_;
    uint16_t text_segment_ = 0; // chosen at power-on; 0 before
    std::FILE *trace_ = nullptr;
    Stats stats_;
};

} // namespace sim
