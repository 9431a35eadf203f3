#include "machine.h"

#include "dma_pages.h"

#include <algorithm>
#include <cstdarg>

namespace sim {

// --- devices ---------------------------------------------------------------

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

// --- the clock -------------------------------------------------------------

Clock::EventId Clock::schedule(Time at, std::function<void()> fn) {
    EventId id = next_id_++;
    queue_.push({std::max(at, now_), id});
    actions_[id] = std::move(fn);
    return id;
}

void Clock::cancel(EventId id) {
    actions_.erase(id);
}
bool Clock::pending(EventId id) const {
    return actions_.count(id) != 0;
}

Time Clock::next_time() {
    while (!queue_.empty() && !actions_.count(queue_.top().id))
        queue_.pop();
    return queue_.empty() ? -1 : queue_.top().at;
}

std::function<void()> Clock::pop() {
    Event e = queue_.top();
    queue_.pop();
    auto it = actions_.find(e.id);
    std::function<void()> fn = std::move(it->second);
    actions_.erase(it);
    if (e.at > now_) now_ = e.at;
    return fn;
}

// --- the machine -----------------------------------------------------------

namespace {
// Where the simulated BIOS keeps its interrupt handlers.
constexpr uint16_t kBiosSeg = 0xF000;
constexpr uint16_t kTimerHandler = 0xFEA5;    // INT 08h
constexpr uint16_t kKeyboardHandler = 0xE987; // INT 09h
constexpr uint16_t kDefaultHandlers = 0xE800; // IRQ n: kDefaultHandlers + 8 * n
constexpr uint16_t kDummyIret = 0xFF53;       // every other vector
constexpr uint32_t kTickWord = 0x46C;
constexpr int kMaxNesting = 64;
} // namespace

Machine::Machine()
    : ram_(0xA0000, 0), master_(0x20, "master"), slave_(0xA0, "slave"), console_(*this) {
    dma_pages_ = std::make_unique<DmaPages>();
    for (Device *d : std::initializer_list<Device *>{&master_, &slave_, &pit_, dma_pages_.get()}) {
        d->attach(this);
        bus_.push_back(d);
    }
    // The slave's INT output is the master's input 2.
    slave_.on_change = [this] { master_.set_input(2, slave_.int_output()); };
    master_.reset();
    slave_.reset();
    // The timer has been running since power-on; the BIOS initializes the
    // controllers after it, so no stale request is left over from the
    // timer's first output edge.
    pit_.reset();
    bios_power_on();
}

Machine::~Machine() = default;

Device &Machine::add(std::unique_ptr<Device> dev) {
    Device &d = *dev;
    d.attach(this);
    bus_.push_back(&d);
    boards_.push_back(std::move(dev));
    d.reset();
    return d;
}

void Machine::bios_power_on() {
    // Both controllers initialized as the AT BIOS leaves them: IRQ 0-7 on
    // vectors 08h-0Fh, IRQ 8-15 on 70h-77h, the slave on the master's input
    // 2; timer, keyboard, cascade and floppy enabled on the master, IRQ 9,
    // 13 and 14 on the slave.
    master_.bios_init(0x08, 0x04, 0xB8);
    slave_.bios_init(0x70, 0x02, 0x9D);

    for (int v = 0; v < 256; v++)
        set_vector(v, far(kBiosSeg, kDummyIret));
    install_code(far(kBiosSeg, kDummyIret), [] {});

    // IRQ 0: advance the tick count at 0040:006C, call the user timer tick
    // (INT 1Ch, whose vector programs may take), then end of interrupt.
    set_vector(0x08, far(kBiosSeg, kTimerHandler));
    install_code(far(kBiosSeg, kTimerHandler), [this] {
        uint32_t t = bios_ticks() + 1;
        if (t >= 0x1800B0) { // midnight
            t = 0;
            mem_write8(0x470, 1);
        }
        for (int i = 0; i < 4; i++)
            mem_write8(kTickWord + i, uint8_t(t >> (8 * i)));
        call_interrupt_handler(vector(0x1C));
        out8(0x20, 0x20);
    });
    // IRQ 1: take the byte from the keyboard controller, end of interrupt.
    set_vector(0x09, far(kBiosSeg, kKeyboardHandler));
    install_code(far(kBiosSeg, kKeyboardHandler), [this] {
        in8(0x60);
        out8(0x20, 0x20);
    });
    // Every other line: end of interrupt to the controllers that own it.
    for (int line = 2; line < 16; line++) {
        farptr_t addr = far(kBiosSeg, uint16_t(kDefaultHandlers + 8 * line));
        set_vector(line < 8 ? 0x08 + line : 0x70 + line - 8, addr);
        install_code(addr, [this, line] {
            if (line >= 8) out8(0xA0, 0x20);
            out8(0x20, 0x20);
        });
    }
}

void Machine::power_on() {
    // The BIOS settles the video mode once, at the end of POST: colour when
    // a colour adapter's buffer is there. A card that maps more memory
    // later (a Hercules switched to its second page) does not move it.
    text_segment_ = colour_adapter_fitted() ? 0xB800 : 0xB000;
    bool colour = text_segment_ == 0xB800;
    // Equipment word: initial video mode 80x25 colour or monochrome.
    uint16_t equipment = colour ? 0x0020 : 0x0030;
    mem_write16(0x410, equipment);
    mem_write8(0x449, colour ? 3 : 7); // video mode
    mem_write16(0x44A, 80);            // columns
    mem_write16(0x463, colour ? 0x3D4 : 0x3B4);
    console_.clear();
}

// Each board sees the port through its own address decoder: a board that
// compares only A0-A9 is reached at every alias of its ports and answers
// as at the port its decoder sees.
template <class F> void Machine::for_decoding(uint16_t port, Dir dir, F &&f) {
    for (Device *d : bus_) {
        uint16_t local = port & d->port_mask();
        if (d->decodes(local, dir)) f(*d, local);
    }
}

// A read cycle: every board that decodes the port drives the data lines;
// a line reads 0 when any of them pulls it low, 1 when nobody drives it.
uint8_t Machine::in8(uint16_t port) {
    stats_.port_accesses++;
    uint8_t value = 0xFF;
    // Every board that drove the cycle learns what the bus settled on, however
    // many there were (a dozen cards may contend on one ID port).
    read_drivers_.clear();
    for_decoding(port, Dir::Read, [&](Device &d, uint16_t local) {
        value &= d.in8(local);
        read_drivers_.push_back(&d);
    });
    for (Device *d : read_drivers_)
        d->bus_read_done(port & d->port_mask(), value);
    trace("in8  0x%04X 0x%02X", port, value);
    advance(kMicrosecond);
    take_pending_interrupts();
    return value;
}

void Machine::out8(uint16_t port, uint8_t value) {
    stats_.port_accesses++;
    trace("out8 0x%04X 0x%02X", port, value);
    for_decoding(port, Dir::Write, [&](Device &d, uint16_t local) { d.out8(local, value); });
    advance(kMicrosecond);
    take_pending_interrupts();
}

// A word access is one 16-bit cycle when a board that decodes the port
// says it takes 16-bit cycles there. Otherwise, and always at an odd port
// (the processor splits a word that is not aligned), it is two byte
// cycles, at port and port+1.
bool Machine::wide_cycle(uint16_t port, Dir dir) {
    if (port & 1) return false;
    bool wide = false;
    for_decoding(port, dir, [&](Device &d, uint16_t local) { wide = wide || d.decodes16(local); });
    return wide;
}

// In a 16-bit cycle a board that decodes the port but answers only byte
// cycles still drives and takes the low data lines.
uint16_t Machine::in16(uint16_t port) {
    if (!wide_cycle(port, Dir::Read)) return uint16_t(in8(port) | in8(uint16_t(port + 1)) << 8);
    stats_.port_accesses++;
    uint16_t value = 0xFFFF;
    read_drivers_.clear();
    for_decoding(port, Dir::Read, [&](Device &d, uint16_t local) {
        if (d.decodes16(local)) {
            value &= d.in16(local);
        } else {
            value &= uint16_t(0xFF00 | d.in8(local));
            read_drivers_.push_back(&d);
        }
    });
    for (Device *d : read_drivers_)
        d->bus_read_done(port & d->port_mask(), uint8_t(value));
    trace("in16 0x%04X 0x%04X", port, value);
    advance(kMicrosecond);
    take_pending_interrupts();
    return value;
}

void Machine::out16(uint16_t port, uint16_t value) {
    if (!wide_cycle(port, Dir::Write)) {
        out8(port, uint8_t(value));
        out8(uint16_t(port + 1), uint8_t(value >> 8));
        return;
    }
    stats_.port_accesses++;
    trace("out16 0x%04X 0x%04X", port, value);
    for_decoding(port, Dir::Write, [&](Device &d, uint16_t local) {
        if (d.decodes16(local))
            d.out16(local, value);
        else
            d.out8(local, uint8_t(value));
    });
    advance(kMicrosecond);
    take_pending_interrupts();
}

uint8_t Machine::mem_read8(uint32_t addr) {
    addr &= 0xFFFFF;
    if (addr < ram_.size()) return ram_[addr];
    uint8_t value = 0xFF;
    for (auto &b : boards_)
        for (const MemRange &r : b->mem_ranges())
            if (r.contains(addr)) value &= b->mem_read(addr);
    return value;
}

void Machine::mem_write8(uint32_t addr, uint8_t value) {
    addr &= 0xFFFFF;
    if (addr < ram_.size()) {
        ram_[addr] = value;
        return;
    }
    for (auto &b : boards_)
        for (const MemRange &r : b->mem_ranges())
            if (r.contains(addr)) b->mem_write(addr, value);
}

uint16_t Machine::mem_read16(uint32_t addr) {
    return uint16_t(mem_read8(addr) | mem_read8(addr + 1) << 8);
}

void Machine::mem_write16(uint32_t addr, uint16_t value) {
    mem_write8(addr, uint8_t(value));
    mem_write8(addr + 1, uint8_t(value >> 8));
}

uint32_t Machine::bios_ticks() {
    uint32_t t = 0;
    for (int i = 3; i >= 0; i--)
        t = t << 8 | mem_read8(kTickWord + i);
    return t;
}

// --- the processor -------------------------------------------------------

void Machine::cli() {
    if_ = false;
}

void Machine::sti() {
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

void Machine::enter_handler(farptr_t addr, bool clear_interrupt_flag) {
    auto it = code_.find(addr);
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

void Machine::take_pending_interrupts() {
    while (if_ && master_.int_output()) {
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
        take_interrupt(vec);
    }
}

void Machine::take_interrupt(uint8_t vec) {
    stats_.interrupts++;
    trace("int  0x%02X", vec);
    call_interrupt_handler(vector(vec));
}

// --- time ----------------------------------------------------------------

void Machine::advance(Time delta) {
    Time target = clock_.now_ + delta;
    for (;;) {
        Time t = clock_.next_time();
        if (t < 0 || t > target) break;
        clock_.pop()();
        take_pending_interrupts();
    }
    // Interrupt handlers run meanwhile may have moved the clock on already.
    if (clock_.now_ < target) clock_.now_ = target;
}

void Machine::delay_ms(unsigned ms) {
    trace("delay %u", ms);
    advance(Time(ms) * kMillisecond);
}

// --- interrupt lines -------------------------------------------------------

void Machine::drive_irq(const void *driver, int line, bool level) {
    // On the AT the bus pin that the PC called IRQ 2 is wired to the slave's
    // input 1, IRQ 9; the master's input 2 is the cascade.
    if (line == 2) line = 9;
    uint16_t &lines = irq_drivers_[driver];
    lines = level ? (lines | 1 << line) : (lines & ~(1 << line));
    uint16_t all = 0;
    for (auto &[d, l] : irq_drivers_)
        all |= l;
    uint16_t changed = all ^ irq_levels_;
    irq_levels_ = all;
    for (int i = 0; i < 16; i++)
        if (changed & (1 << i)) {
            if (i < 8)
                master_.set_input(i, all & (1 << i));
            else
                slave_.set_input(i - 8, all & (1 << i));
        }
}

bool Machine::irq_level(int line) const {
    return irq_levels_ & (1 << line);
}

// --- screen and output -----------------------------------------------------

bool Machine::colour_adapter_fitted() const {
    for (auto &b : boards_)
        for (const MemRange &r : b->mem_ranges())
            if (r.contains(0xB8000)) return true;
    return false;
}

uint16_t Machine::active_text_segment() {
    if (text_segment_) return text_segment_;
    return colour_adapter_fitted() ? 0xB800 : 0xB000;
}

void Machine::program_write(const char *data, size_t len) {
    for (size_t i = 0; i < len; i++) {
        // DOS programs end their lines with CR LF.
        if (data[i] == '\n') console_.write('\r');
        console_.write(data[i]);
    }
    if (stdout_sink) stdout_sink(data, len);
}

void Machine::trace(const char *fmt, ...) {
    if (!trace_) return;
    Time t = clock_.now();
    std::fprintf(trace_, "%10lld.%03lld ", (long long)(t / 1000), (long long)(t % 1000));
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(trace_, fmt, ap);
    va_end(ap);
    std::fputc('\n', trace_);
}

// --- the DOS console -------------------------------------------------------

void DosConsole::put_cell(int x, int y, uint8_t ch) {
    uint32_t a = uint32_t(m_.active_text_segment()) * 16 + uint32_t(y * 80 + x) * 2;
    m_.mem_write8(a, ch);
}

void DosConsole::clear() {
    uint32_t base = uint32_t(m_.active_text_segment()) * 16;
    for (int i = 0; i < 80 * 25; i++)
        m_.mem_write16(base + i * 2, 0x0720);
    row_ = col_ = 0;
    m_.mem_write16(0x450, 0);
}

// The BIOS blanks the new bottom row with the attribute of the cell under
// the cursor, which stands on the bottom row.
void DosConsole::scroll() {
    uint32_t base = uint32_t(m_.active_text_segment()) * 16;
    uint8_t attr = m_.mem_read8(base + uint32_t(24 * 80 + col_) * 2 + 1);
    for (int i = 0; i < 80 * 24; i++)
        m_.mem_write16(base + i * 2, m_.mem_read16(base + (i + 80) * 2));
    for (int i = 80 * 24; i < 80 * 25; i++)
        m_.mem_write16(base + i * 2, uint16_t(attr << 8 | ' '));
}

void DosConsole::write(char c) {
    switch (c) {
    case '\r':
        col_ = 0;
        break;
    case '\n':
        row_++;
        break;
    case '\b':
        if (col_ > 0) col_--;
        break;
    case '\a':
        break;
    case '\t': // DOS expands tabs to the next multiple of eight
        do
            write(' ');
        while (col_ % 8);
        return;
    default:
        put_cell(col_, row_, uint8_t(c));
        if (++col_ == 80) {
            col_ = 0;
            row_++;
        }
    }
    if (row_ == 25) {
        scroll();
        row_ = 24;
    }
    m_.mem_write8(0x450, uint8_t(col_));
    m_.mem_write8(0x451, uint8_t(row_));
}

} // namespace sim
