// The ISA bus and the memory map: which boards take part in each I/O
// cycle and answer each memory address, and the 640 KB of RAM.
//
// A read cycle is the AND of what every board that decodes the port drives
// (a line reads 0 when any of them pulls it low, 1 when nobody drives it);
// a write reaches every board that decodes the port. Each board sees the
// port through its own decoder (port & its mask), so a board that compares
// only A0-A9 takes part at every alias of its ports.
//
// The boards that may take part at a port are listed in a table per port
// and direction, built once the boards are fitted: a board whose decoding
// is fixed where it decodes the port, asked once; a board whose decoding
// changes from cycle to cycle at every port it may decode, and asked at
// each cycle whether it decodes the port now. A board whose decoding
// changes seldom says so, and the table is built again before the next
// cycle. The memory map is a table of 4 KB pages: RAM, and pages that one
// board maps as a plain buffer, are read and written directly; the other
// pages list the boards that map part of them. A board whose mapping
// changes says so, and the map is built again before the next memory
// access.
#pragma once

#include "device.h"
#include "memory.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

class Bus {
  public:
    Bus();

    // Fits a device: it takes part in cycles after those fitted before it.
    void fit(Device &d);
    // A board's memory mapping has changed.
    void memory_map_changed() { memory_dirty_ = true; }
    // A board decodes other ports now (Device::decoding_changed).
    void decoding_changed(const Device &d);
    // Builds the tables now, rather than at the first access after a board
    // was fitted.
    void prepare() {
        if (ports_dirty_) build_port_table();
        if (memory_dirty_) build_memory_map();
    }

    // One byte or word cycle, without its time on the clock.
    uint8_t read8(uint16_t port) {
        const Span &s = candidates(port, Dir::Read);
        if (s.count != 1) return read8_shared(port, s);
        const Candidate &c = candidates_[s.begin];
        if (c.ask || !c.takes(port)) return read8_shared(port, s);
        // The one board that takes every read here.
        uint16_t local = port & c.mask;
        uint8_t value = c.dev->in8(local);
        if (c.dev->watches_reads()) c.dev->bus_read_done(local, value);
        return value;
    }
    void write8(uint16_t port, uint8_t value) {
        for_decoding(port, Dir::Write,
                     [&](const Candidate &c, uint16_t local) { c.dev->out8(local, value); });
    }
    // Whether a board that decodes the even port takes a 16-bit cycle there.
    bool wide(uint16_t port, Dir dir);
    uint16_t read16(uint16_t port);
    void write16(uint16_t port, uint16_t value);

    uint16_t mem_read16(uint32_t addr) {
        Page &p = page(addr);
        uint32_t offset = addr & kPageMask;
        if (p.direct && offset != kPageMask)
            return uint16_t(p.direct[offset] | p.direct[offset + 1] << 8);
        return uint16_t(mem_read8(addr) | mem_read8(addr + 1) << 8);
    }
    uint8_t mem_read8(uint32_t addr) {
        Page &p = page(addr);
        return p.direct ? p.direct[addr & kPageMask] : boards_read(p, addr & 0xFFFFF);
    }
    void mem_write8(uint32_t addr, uint8_t value) {
        Page &p = page(addr);
        if (p.direct)
            p.direct[addr & kPageMask] = value;
        else
            boards_write(p, addr & 0xFFFFF, value);
    }
    // The `n` bytes from `addr` as a plain buffer, when they lie in one page
    // that is read and written directly; else null.
    uint8_t *direct(uint32_t addr, uint32_t n) {
        Page &p = page(addr);
        uint32_t offset = addr & kPageMask;
        return p.direct && offset + n <= kPageMask + 1 ? p.direct + offset : nullptr;
    }
    // Whether any board maps `addr` now.
    bool board_memory_at(uint32_t addr);

  private:
    struct Candidate {
        Device *dev;
        uint16_t mask; // the board's decoder: it sees port & mask
        // The high byte of the ports it is listed for, as its decoder sees
        // them: a page of ports that shares its table with another (see
        // build_port_table) reaches a board that decodes more than ten lines
        // only where they agree.
        uint16_t high;
        bool ask; // its decoding changes: asked at every cycle
        bool takes(uint16_t port) const { return (port & mask & 0xFF00) == high; }
    };
    struct Span {
        uint32_t begin = 0, count = 0;
    };
    // By the port's low byte, then by direction.
    using PortPage = std::array<std::array<Span, 2>, 256>;
    struct Mapped {
        Device *dev;
        MemRange range;
    };
    struct Page {
        uint8_t *direct = nullptr; // the page's first byte, when read directly
        Span boards;               // else the boards that map part of it
    };
    static constexpr uint32_t kRam = 0xA0000, kPageBits = 12, kPages = 0x100000 >> kPageBits,
                              kPageMask = (1u << kPageBits) - 1;

    const Span &candidates(uint16_t port, Dir dir) {
        if (ports_dirty_) build_port_table();
        const Span &s = port_pages_[page_of_port_[port >> 8]][port & 0xFF][int(dir)];
#ifndef NDEBUG
        check_decoding(port, dir, s);
#endif
        return s;
    }
    // That every board asked once still decodes the port as the table has
    // it; throws std::logic_error naming a board that does not.
    void check_decoding(uint16_t port, Dir dir, const Span &s) const;
    Page &page(uint32_t addr) {
        if (memory_dirty_) build_memory_map();
        return pages_[(addr & 0xFFFFF) >> kPageBits];
    }
    template <class F> void for_decoding(uint16_t port, Dir dir, F &&f) {
        const Span &s = candidates(port, dir);
        for (uint32_t i = s.begin; i < s.begin + s.count; i++) {
            const Candidate &c = candidates_[i];
            uint16_t local = port & c.mask;
            if (c.takes(port) && (!c.ask || c.dev->decodes(local, dir))) f(c, local);
        }
    }
    uint8_t read8_shared(uint16_t port, const Span &s);
    uint8_t boards_read(const Page &p, uint32_t addr);
    void boards_write(const Page &p, uint32_t addr, uint8_t value);
    void build_port_table();
    void build_memory_map();

    std::vector<Device *> devices_; // in decoding order
    Memory ram_{kRam};

    bool ports_dirty_ = true;
    // Each board's decoding, as the port table was last built from it: taken
    // again only from a board that said it changed, so that building the
    // table again does not allocate.
    struct Reach {
        Device *dev;
        bool taken = false;
        uint16_t mask = 0;
        bool ask = false;
        std::vector<IoRange> ranges;
    };
    std::vector<Reach> reach_; // in decoding order
    // Where each board may decode in a page: a board taken once at each
    // port and direction, in decoding order.
    struct Hit {
        uint8_t l, dir;
        uint32_t k;
    };
    std::vector<Hit> hits_;
    std::array<uint16_t, 256> page_of_port_{}; // by high byte: index in port_pages_
    std::vector<PortPage> port_pages_;
    std::vector<Candidate> candidates_;
    std::vector<Candidate> read_drivers_; // boards driving the current read cycle that watch it

    bool memory_dirty_ = true;
    std::vector<Page> pages_;
    std::vector<Mapped> mapped_;
    struct At {
        uint32_t page, order;
        Mapped m;
    };
    std::vector<At> at_; // kept, so that building the map again does not allocate
};

} // namespace sim
