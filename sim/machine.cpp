#include "machine.h"

#include "dma_pages.h"

#include <algorithm>
#include <cstdarg>

namespace sim {

namespace {
constexpr int kMaxNesting = 64;
} // namespace

Machine::Machine() : master_(0x20, "master"), slave_(0xA0, "slave"), bios_(*this), console_(*this) {
    dma_pages_ = std::make_unique<DmaPages>();
    irq_drivers_.reserve(kMaxBoards + 8); // so that driving a line never allocates
    for (Device *d : std::initializer_list<Device *>{&master_, &slave_, &pit_, dma_pages_.get()}) {
        d->attach(this);
        bus_.fit(*d);
    }
    // The slave's INT output is the master's input 2.
    slave_.on_change = [this] { master_.set_input(2, slave_.int_output()); };
    master_.reset();
    slave_.reset();
    // The timer has been running since power-on; the BIOS initializes the
    // controllers after it, so no stale request is left over from the
    // timer's first output edge.
    pit_.reset();
    bios_.power_on();
}

Machine::~Machine() = default;

Device &Machine::add(std::unique_ptr<Device> dev) {
    if (boards_.size() == kMaxBoards)
        throw std::length_error("a machine holds at most " + std::to_string(kMaxBoards) +
                                " boards");
    Device &d = *dev;
    d.attach(this);
    bus_.fit(d);
    boards_.push_back(std::move(dev));
    d.reset();
    return d;
}

void Machine::power_on() {
    // The BIOS settles the video mode once, at the end of POST. A card that
    // maps more memory later (a Hercules switched to its second page) does
    // not move it.
    bus_.prepare();
    text_segment_ = bios_.set_video_mode(bus_.board_memory_at(0xB8000));
    console_.clear();
}

// --- the bus -----------------------------------------------------------------

// A word access is one 16-bit cycle when a board that decodes the port
// says it takes 16-bit cycles there. Otherwise, and always at an odd port
// (the processor splits a word that is not aligned), it is two byte
// cycles, at port and port+1.
uint16_t Machine::in16(uint16_t port) {
    if (!bus_.wide(port, Dir::Read)) return uint16_t(in8(port) | in8(uint16_t(port + 1)) << 8);
    stats_.port_accesses++;
    uint16_t value = bus_.read16(port);
    if (trace_) trace_io("in16 0x%04X 0x%04X", port, value);
    end_cycle();
    return value;
}

void Machine::out16(uint16_t port, uint16_t value) {
    if (!bus_.wide(port, Dir::Write)) {
        out8(port, uint8_t(value));
        out8(uint16_t(port + 1), uint8_t(value >> 8));
        return;
    }
    stats_.port_accesses++;
    if (trace_) trace_io("out16 0x%04X 0x%04X", port, value);
    bus_.write16(port, value);
    end_cycle();
}

// --- the processor -------------------------------------------------------

void Machine::cli() {
    if_ = false;
}

void Machine::sti() {
    if (processor_) return; // the processor's flag, not the host's
    if_ = true;
    take_pending_interrupts();
}

farptr_t Machine::vector(int n) {
    uint32_t a = uint32_t(n & 0xFF) * 4;
    return far(mem_read16(a + 2), mem_read16(a));
}

void Machine::set_vector(int n, farptr_t handler) {
    uint32_t a = uint32_t(n & 0xFF) * 4;
    mem_write16(a, uint16_t(handler));
    mem_write16(a + 2, uint16_t(handler >> 16));
}

void Machine::install_code(farptr_t addr, std::function<void()> code) {
    code_[addr] = std::move(code);
}

void Machine::call_interrupt_handler(farptr_t addr) {
    enter_handler(addr, true);
}

void Machine::chain_to_handler(farptr_t addr) {
    enter_handler(addr, false);
}

bool Machine::run_installed_code(farptr_t addr) {
    auto it = code_.find(addr);
    if (it == code_.end()) return false;
    if (++nesting_ > kMaxNesting) throw MachineFault("interrupt handlers nested too deeply");
    std::function<void()> code = it->second; // the code may replace itself
    code();
    nesting_--;
    return true;
}

bool Machine::has_installed_code(uint32_t begin, uint32_t end) const {
    for (const auto &[addr, code] : code_) {
        uint32_t a = (addr >> 16) * 16 + (addr & 0xFFFF);
        if (a >= begin && a < end) return true;
    }
    return false;
}

void Machine::set_processor(Processor *p) {
    processor_ = p;
    // The processor's interrupt flag decides from now on; the machine's
    // own stays clear, so that it never takes an interrupt itself.
    if (p) if_ = false;
}

void Machine::enter_handler(farptr_t addr, bool clear_interrupt_flag) {
    auto it = code_.find(addr);
    if (it == code_.end() && processor_) {
        if (++nesting_ > kMaxNesting) throw MachineFault("interrupt handlers nested too deeply");
        processor_->run_handler(addr, clear_interrupt_flag);
        nesting_--;
        return;
    }
    if (it == code_.end()) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "jump to %04X:%04X, where there is no code", addr >> 16,
                      addr & 0xFFFF);
        throw MachineFault(buf);
    }
    if (++nesting_ > kMaxNesting) throw MachineFault("interrupt handlers nested too deeply");
    bool saved = if_;
    if (clear_interrupt_flag) if_ = false;
    std::function<void()> code = it->second; // the code may replace itself
    code();
    if_ = saved; // IRET
    nesting_--;
}

void Machine::take_interrupts() {
    // One interrupt: the interrupted code takes a step before the next.
    call_interrupt_handler(vector(acknowledge_interrupt()));
}

uint8_t Machine::acknowledge_interrupt() {
    int ir = master_.acknowledge();
    uint8_t vec;
    if (master_.cascade_inputs() & (1 << ir)) {
        // The master puts the input's number on the cascade lines; the
        // slave answers only to its own address. With none answering,
        // nothing drives the data lines.
        vec = slave_.slave_id() == ir ? slave_.vector_for(slave_.acknowledge()) : 0xFF;
    } else {
        vec = master_.vector_for(ir);
    }
    stats_.interrupts++;
    if (trace_) trace("int  0x%02X", vec);
    return vec;
}

// --- time ----------------------------------------------------------------

void Machine::advance(Time delta) {
    Time target = clock_.now() + delta;
    // What is pending when the wait begins is taken at once, and what an
    // event makes pending right after it; another request that came in
    // while the handler ran is taken once the handler has cost some time,
    // and never past the end of the wait.
    auto serve = [this, target] {
        for (Time last = -1; if_ && master_.int_output() && now() != last && now() < target;) {
            last = now();
            take_interrupts();
        }
    };
    serve();
    clock_.run_until(target, serve);
}

void Machine::delay_ms(unsigned ms) {
    if (trace_) trace("delay %u", ms);
    advance(Time(ms) * kMillisecond);
}

// --- interrupt lines -------------------------------------------------------

void Machine::drive_irq(const void *driver, int line, bool level) {
    // On the AT the bus pin that the PC called IRQ 2 is wired to the slave's
    // input 1, IRQ 9; the master's input 2 is the cascade.
    if (line == 2) line = 9;
    uint16_t bit = uint16_t(1 << line);
    auto it = std::lower_bound(irq_drivers_.begin(), irq_drivers_.end(), driver,
                               [](const auto &d, const void *p) { return d.first < p; });
    if (it == irq_drivers_.end() || it->first != driver) it = irq_drivers_.insert(it, {driver, 0});
    uint16_t &lines = it->second;
    if (bool(lines & bit) == level) return;
    lines ^= bit;
    uint32_t &high = irq_drivers_high_[size_t(line)];
    high += level ? 1 : -1;
    if (bool(high) == bool(irq_levels_ & bit)) return;
    irq_levels_ ^= bit;
    if (line < 8)
        master_.set_input(line, high);
    else
        slave_.set_input(line - 8, high);
}

bool Machine::irq_level(int line) const {
    return irq_levels_ & (1 << line);
}

// --- screen and output -----------------------------------------------------

uint16_t Machine::active_text_segment() {
    if (text_segment_) return text_segment_;
    return bus_.board_memory_at(0xB8000) ? 0xB800 : 0xB000;
}

void Machine::program_write(const char *data, size_t len) {
    for (size_t i = 0; i < len; i++) {
        // DOS programs end their lines with CR LF.
        if (data[i] == '\n') console_.write('\r');
        console_.write(data[i]);
    }
    if (stdout_sink) stdout_sink(data, len);
}

void Machine::trace_io(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    write_trace(fmt, ap, processor_ != nullptr);
    va_end(ap);
}

void Machine::trace(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    write_trace(fmt, ap, false);
    va_end(ap);
}

void Machine::write_trace(const char *fmt, va_list ap, bool where) {
    if (!trace_) return;
    Time t = clock_.now();
    std::fprintf(trace_, "%10lld.%03lld ", (long long)(t / 1000), (long long)(t % 1000));
    std::vfprintf(trace_, fmt, ap);
    if (where) {
        farptr_t at = processor_->instruction_address();
        std::fprintf(trace_, "  @%04X:%04X", unsigned(at >> 16), unsigned(at & 0xFFFF));
    }
    std::fputc('\n', trace_);
}

} // namespace sim
