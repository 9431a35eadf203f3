// Machine operations on the simulated PC/AT.
#include "sim.h"

#include "kbd.h"
#include "machine.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

// The program's main, renamed for the host build so the front end can have its own.
int vantorel_main();

// The program's module state, gathered by the link (cmake/program-state.ld).
extern "C" char __vantorel_state_start[], __vantorel_state_end[];

namespace simhost {
namespace {
// The block is copied byte by byte, without the address sanitizer's checks:
// it holds the sanitizer's red zones between the globals as well, which are
// part of the image like everything else.
__attribute__((no_sanitize("address"))) void copy_state(volatile char *to,
                                                        const volatile char *from, size_t n) {
    for (size_t i = 0; i < n; i++)
        to[i] = from[i];
}

size_t state_size() {
    return size_t(__vantorel_state_end - __vantorel_state_start);
}

// Whether the program's variable at `v` lies in the gathered block.
bool gathered(const volatile void *v) {
    const volatile char *p = static_cast<const volatile char *>(v);
    return p >= __vantorel_state_start && p < __vantorel_state_end;
}

// The state as the loader left it: taken before main, before any of the
// program's code can have run. A link that did not gather the program's
// state (the link script missing, or its patterns no longer naming the
// program's objects or the sections its variables are in) would run every
// census from the last one's state: a variable of zeroed data and one of
// initialised data must both be in the block.
struct LoadImage {
    std::vector<char> bytes;
    LoadImage() : bytes(state_size()) {
        if (!gathered(&irqprobe_depth) || !gathered(&kbd_probe_irq)) {
            std::fprintf(stderr, "vantorel: the program's state was not gathered at link time\n");
            std::abort();
        }
        copy_state(bytes.data(), __vantorel_state_start, bytes.size());
    }
};
const LoadImage load_image;

sim::Machine *bound = nullptr;
long alloc_count = 0, fail_from = 0;
bool fail_only = false; // only allocation fail_from fails
std::set<void *> heap;

// The engine's entry points live in the program's segment.
constexpr uint16_t kProgramSeg = 0x0700;
farptr entry_address(int line) {
    return FARPTR(kProgramSeg, 0x0200 + 16 * line);
}
} // namespace

void start_program() {
    release_heap();
    copy_state(__vantorel_state_start, load_image.bytes.data(), load_image.bytes.size());
}

void bind(sim::Machine *m) {
    bound = m;
    if (!m) return;
    start_program();
    for (int line = 0; line < 16; line++) {
        m->install_code(entry_address(line), [m, line] {
            if (irqprobe_service(line)) {
                m->sti();
                m->chain_to_handler(irqprobe_old[line]); // PUSHF; CALL FAR
            }
            irqprobe_depth--;
        });
    }
}

sim::Machine &machine() {
    if (!bound) {
        std::fprintf(stderr, "vantorel: no simulated machine bound\n");
        std::abort();
    }
    return *bound;
}

int run_program() {
    start_program();
    return vantorel_main();
}

void fail_allocations_from(long n) {
    alloc_count = 0;
    fail_from = n;
    fail_only = false;
}

void fail_allocation(long n) {
    fail_allocations_from(n);
    fail_only = true;
}

long allocations() {
    return alloc_count;
}

void release_heap() {
    for (void *p : heap)
        std::free(p);
    heap.clear();
}

} // namespace simhost

using simhost::machine;

extern "C" {

uint8_t inb(uint16_t port) {
    return machine().in8(port);
}
void outb(uint16_t port, uint8_t value) {
    machine().out8(port, value);
}
uint16_t inw(uint16_t port) {
    return machine().in16(port);
}
void outw(uint16_t port, uint16_t value) {
    machine().out16(port, value);
}

void disable_interrupts(void) {
    machine().cli();
}
void enable_interrupts(void) {
    machine().sti();
}

farptr getvect(int n) {
    return machine().vector(n);
}
void setvect(int n, farptr handler) {
    machine().set_vector(n, handler);
}

static uint32_t linear(uint16_t seg, uint16_t off) {
    return uint32_t(seg) * 16 + off;
}
uint8_t peekb(uint16_t seg, uint16_t off) {
    return machine().mem_read8(linear(seg, off));
}
uint16_t peekw(uint16_t seg, uint16_t off) {
    return machine().mem_read16(linear(seg, off));
}
void pokeb(uint16_t seg, uint16_t off, uint8_t v) {
    machine().mem_write8(linear(seg, off), v);
}
void pokew(uint16_t seg, uint16_t off, uint16_t v) {
    machine().mem_write16(linear(seg, off), v);
}

void delay(unsigned ms) {
    machine().delay_ms(ms);
}
void clrscr(void) {
    machine().console().clear();
}

// Nothing in the census reads the keyboard; the simulated BIOS has no key
// waiting and never blocks.
uint16_t bios_getkey(void) {
    return 0;
}

void probe_mark(const char *probe, int port) {
    if (port < 0)
        machine().trace("probe %s", probe);
    else
        machine().trace("probe %s 0x%X", probe, unsigned(port));
}

farptr irqprobe_entry(int line) {
    return simhost::entry_address(line);
}

// A line of the report fits the buffer on the stack; a longer text is
// formatted again into one of its length.
int vt_printf(const char *fmt, ...) {
    va_list ap, ap2;
    va_start(ap, fmt);
    va_copy(ap2, ap);
    char line[256];
    int n = std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return n;
    }
    if (size_t(n) < sizeof line) {
        va_end(ap2);
        machine().program_write(line, size_t(n));
        return n;
    }
    std::vector<char> buf(size_t(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
    va_end(ap2);
    machine().program_write(buf.data(), size_t(n));
    return n;
}

void *vt_malloc(size_t size) {
    ++simhost::alloc_count;
    if (simhost::fail_from && (simhost::fail_only ? simhost::alloc_count == simhost::fail_from
                                                  : simhost::alloc_count >= simhost::fail_from))
        return nullptr;
    void *p = std::malloc(size ? size : 1);
    if (p) simhost::heap.insert(p);
    return p;
}

void vt_free(void *p) {
    if (!p) return;
    simhost::heap.erase(p);
    std::free(p);
}
}
