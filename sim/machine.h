// The simulated PC/AT, composed of its parts: the bus and memory map
// (bus.h), the virtual clock (clock.h), the processor's interrupt flag and
// vector table, the interrupt lines, the system board's chips (two 8259s,
// the 8254, the DMA page registers), the BIOS (bios.h) and the DOS console
// (dos_console.h), plus the boards that a machine file puts in its slots.
#pragma once

#include "bios.h"
#include "bus.h"
#include "clock.h"
#include "device.h"
#include "dos_console.h"
#include "pic8259.h"
#include "pit8254.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// Thrown when the program does something a real PC would crash on (a jump
// through a vector that holds no code, runaway interrupt nesting).
struct MachineFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A processor that runs the real-mode code in the machine's memory
// (sim/cpu_machine.h). While one is fitted it holds the interrupt flag and
// takes the interrupts at its instruction boundaries; the machine takes
// none itself.
class Processor {
  public:
    virtual ~Processor() = default;
    // Runs the real-mode code at `addr` as an interrupt handler (flags
    // saved; IF and TF cleared when `clear_interrupt_flag`) to its IRET.
    virtual void run_handler(farptr_t addr, bool clear_interrupt_flag) = 0;
    // The CS:IP of the instruction being executed.
    virtual farptr_t instruction_address() const = 0;
};

struct Stats {
    uint64_t port_accesses = 0;
    uint64_t interrupts = 0;
};

class Machine {
  public:
    Machine();
    ~Machine();

    // The boards a machine holds at most. A PC/AT has eight slots beside
    // the system board's own devices; a machine file describes each
    // function of a card, a chipset's registers (`fixed`) and a fault
    // injector (`chaos`) as a board of its own, so a machine may hold
    // several times that many, and no more: every board a read cycle
    // reaches answers it, and the port table holds an entry for each port
    // a board decodes, so that this many keep a census within a second and
    // 200 MB whatever ports they decode. (What an interrupt storm costs
    // goes with its pulses, one event on the clock for each edge.)
    static constexpr size_t kMaxBoards = 64;
    // Fits a board (at most kMaxBoards). The machine owns it; it is reset at
    // once.
    Device &add(std::unique_ptr<Device> dev);
    const std::vector<std::unique_ptr<Device>> &boards() const { return boards_; }
    // Once every board is fitted: the BIOS sets up the video state and
    // clears the screen, as at the end of POST.
    void power_on();

    // --- the bus -------------------------------------------------------
    // Each port access is one ISA I/O cycle of 1 us on the virtual clock. The
    // processor takes at most one interrupt at the end of it, before the call
    // returns: an interrupt is acknowledged between two instructions, and the
    // interrupted code makes at least one more before the next, however
    // many lines are asking.
    uint8_t in8(uint16_t port) {
        stats_.port_accesses++;
        uint8_t value = bus_.read8(port);
        if (trace_) trace_io("in8  0x%04X 0x%02X", port, value);
        end_cycle();
        return value;
    }
    void out8(uint16_t port, uint8_t value) {
        stats_.port_accesses++;
        if (trace_) trace_io("out8 0x%04X 0x%02X", port, value);
        bus_.write8(port, value);
        end_cycle();
    }
    uint16_t in16(uint16_t port);
    void out16(uint16_t port, uint16_t value);

    // Physical memory: 640 KB of RAM below 0xA0000, whatever the boards
    // decode above it, 0xFF bytes elsewhere.
    uint8_t mem_read8(uint32_t addr) { return bus_.mem_read8(addr); }
    void mem_write8(uint32_t addr, uint8_t value) { bus_.mem_write8(addr, value); }
    uint16_t mem_read16(uint32_t addr) { return bus_.mem_read16(addr); }
    void mem_write16(uint32_t addr, uint16_t value) {
        mem_write8(addr, uint8_t(value));
        mem_write8(addr + 1, uint8_t(value >> 8));
    }
    // The `n` bytes from `addr` as a plain buffer when they are one board's
    // (or RAM's) and reading and writing them does nothing else; else null.
    uint8_t *direct_memory(uint32_t addr, uint32_t n) { return bus_.direct(addr, n); }

    // --- the processor ---------------------------------------------------
    bool interrupt_flag() const { return if_; }
    void cli();
    void sti();
    farptr_t vector(int n);
    void set_vector(int n, farptr_t handler);
    // Makes `code` the code found at far address `addr`: entering that
    // address (through a vector or a chained call) runs it.
    void install_code(farptr_t addr, std::function<void()> code);
    // Runs the code installed at `addr`, if any (false when there is none),
    // as the processor does on entering such an address.
    bool run_installed_code(farptr_t addr);
    // Whether code is installed anywhere in linear [begin, end).
    bool has_installed_code(uint32_t begin, uint32_t end) const;
    // Fits the processor that runs the real-mode code (null: none, the
    // host's code is the program).
    void set_processor(Processor *p);
    // The master controller's INT output, and the acknowledge cycle that
    // takes the vector (from the slave for a cascaded line).
    bool interrupt_requested() const { return master_.int_output(); }
    uint8_t acknowledge_interrupt();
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
    // Lets virtual time pass, as a wait loop of instructions does: events
    // run each at its own time, and an interrupt that one makes pending is
    // taken right after it. Between two interrupts taken in one wait the
    // clock moves on by what the handler cost, so a storm of requests
    // takes at most the wait's time to serve.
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
    bool tracing() const { return trace_ != nullptr; }
    // One line of the trace, stamped with the time; nothing is formatted
    // while no trace is written.
    void trace(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    // A port access's line: with a processor fitted, the CS:IP of the
    // instruction that made it at the end ("  @CCCC:IIII").
    void trace_io(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    const Stats &stats() const { return stats_; }

    // BIOS data area tick word (0040:006C).
    uint32_t bios_ticks() { return bios_.ticks(); }
    Bios &bios() { return bios_; }
    // A board's memory mapping has changed (Device::memory_map_changed).
    void memory_map_changed() { bus_.memory_map_changed(); }
    // A board's decoding has changed (Device::decoding_changed).
    void decoding_changed(const Device &d) { bus_.decoding_changed(d); }

  private:
    // Takes the interrupt the master controller asks for, if any, while the
    // interrupt flag is set: one, since the code it interrupted makes a step
    // before the next (the caller's next port access, or a wait's time).
    void take_pending_interrupts() {
        if (if_ && master_.int_output()) take_interrupts();
    }
    // Acknowledges the request at the controllers and takes that interrupt.
    void take_interrupts();
    void write_trace(const char *fmt, va_list ap, bool where);
    void enter_handler(farptr_t addr, bool clear_interrupt_flag);
    // The end of an I/O cycle: its microsecond on the clock, with the
    // events that fall due in it, then at most one interrupt.
    void end_cycle() {
        clock_.run_until(clock_.now() + kMicrosecond, [] {});
        take_pending_interrupts();
    }

    Clock clock_;
    Bus bus_;
    Pic8259 master_, slave_;
    Pit8254 pit_;
    std::unique_ptr<Device> dma_pages_;
    std::vector<std::unique_ptr<Device>> boards_;
    std::map<farptr_t, std::function<void()>> code_;
    // The lines each driver drives high, by the driver's address, and how
    // many drivers drive each line high: a line is high while any does.
    std::vector<std::pair<const void *, uint16_t>> irq_drivers_;
    std::array<uint32_t, 16> irq_drivers_high_{};
    uint16_t irq_levels_ = 0;
    bool if_ = true;
    int nesting_ = 0;
    Bios bios_;
    DosConsole console_;
    uint16_t text_segment_ = 0; // chosen at power-on; 0 before
    std::FILE *trace_ = nullptr;
    Stats stats_;
    Processor *processor_ = nullptr;
};

} // namespace sim
