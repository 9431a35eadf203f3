#include "bus.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace sim {

Bus::Bus() : pages_(kPages) {
    for (uint32_t p = 0; p < kRam >> kPageBits; p++)
        pages_[p].direct = ram_.data() + (p << kPageBits);
}

void Bus::fit(Device &d) {
    devices_.push_back(&d);
    reach_.push_back({&d, false, 0, false, {}});
    ports_dirty_ = memory_dirty_ = true;
}

void Bus::decoding_changed(const Device &d) {
    for (Reach &r : reach_)
        if (r.dev == &d) r.taken = false;
    ports_dirty_ = true;
}

// --- ports -------------------------------------------------------------------

// Ports are taken in pages of 256 by their high byte. For a board that
// compares A0-A9 (or fewer lines) page h looks as page h & 3 does; only the
// pages that a board with a wider decoder reaches need a table of their own.
void Bus::build_port_table() {
    ports_dirty_ = false;
    std::vector<Reach> &reach = reach_;
    std::array<bool, 256> own{true, true, true, true};
    for (Reach &r : reach) {
        if (!r.taken) {
            Device *d = r.dev;
            r = {d, true, d->port_mask(), d->decoding_changes(), d->decode_ranges()};
        }
        if (r.mask <= 0x3FF) continue;
        for (const IoRange &range : r.ranges)
            for (uint32_t q = range.first; q < uint32_t(range.first) + range.count && q <= r.mask;
                 q++)
                for (uint32_t p = q; p <= 0xFFFF; p += uint32_t(r.mask) + 1)
                    own[p >> 8] = true;
    }

    port_pages_.assign(size_t(std::count(own.begin(), own.end(), true)), PortPage{});
    candidates_.clear();
    std::vector<Hit> &hits = hits_;
    std::array<uint32_t, 256> seen;
    for (int h = 0, n = 0; h < 256; h++) {
        if (!own[h]) {
            page_of_port_[h] = page_of_port_[h & 3];
            continue;
        }
        page_of_port_[h] = uint16_t(n);
        PortPage &page = port_pages_[n++];
        hits.clear();
        seen.fill(0);
        for (uint32_t k = 1; k <= reach.size(); k++) {
            const Reach &r = reach[k - 1];
            auto take = [&](uint32_t l) {
                if (seen[l] == k) return;
                seen[l] = k;
                uint16_t local = uint16_t((h << 8 | l) & r.mask);
                for (Dir dir : {Dir::Read, Dir::Write})
                    if (r.ask || r.dev->decodes(local, dir))
                        hits.push_back({uint8_t(l), uint8_t(dir), k - 1});
            };
            for (const IoRange &range : r.ranges) {
                if ((r.mask & 0xFF) != 0xFF) { // a decoder of fewer than eight lines
                    for (uint32_t l = 0; l < 256; l++)
                        if (range.contains(uint16_t((h << 8 | l) & r.mask))) take(l);
                    continue;
                }
                // The page's ports as the board's decoder sees them.
                uint32_t base = uint32_t(h << 8) & r.mask;
                uint32_t lo = std::max<uint32_t>(range.first, base);
                uint32_t hi = std::min<uint32_t>(uint32_t(range.first) + range.count, base + 256);
                for (uint32_t l = lo - base; lo < hi; lo++, l++)
                    take(l);
            }
        }
        // Counted into the page's spans, then laid out.
        for (const Hit &x : hits)
            page[x.l][x.dir].count++;
        uint32_t next = uint32_t(candidates_.size());
        for (auto &spans : page)
            for (Span &span : spans) {
                span.begin = next;
                next += span.count;
                span.count = 0;
            }
        candidates_.resize(next);
        for (const Hit &x : hits) {
            const Reach &r = reach[x.k];
            Span &span = page[x.l][x.dir];
            candidates_[span.begin + span.count++] = {r.dev, r.mask, uint16_t((h << 8) & r.mask),
                                                      r.ask};
        }
    }
    read_drivers_.reserve(devices_.size());
}

// Written for builds without optimisation, where it runs at every cycle.
void Bus::check_decoding(uint16_t port, Dir dir, const Span &s) const {
    for (const Reach &r : reach_) {
        if (r.ask) continue;
        uint16_t local = port & r.mask;
        const IoRange *range = r.ranges.data(), *end = range + r.ranges.size();
        while (range != end && uint16_t(local - range->first) >= range->count)
            range++;
        if (range == end) continue;
        const Candidate *c = candidates_.data() + s.begin, *last = c + s.count;
        while (c != last && !(c->dev == r.dev && c->takes(port)))
            c++;
        if ((c != last) == r.dev->decodes(local, dir)) continue;
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      ": decodes the %s of port 0x%X otherwise than when the bus listed its "
                      "ports, without saying so (decoding_changes(), decoding_changed())",
                      dir == Dir::Read ? "read" : "write", local);
        throw std::logic_error(r.dev->describe() + buf);
    }
}

// Every board that drove the cycle learns what the bus settled on, however
// many there were (a dozen cards may contend on one ID port).
uint8_t Bus::read8_shared(uint16_t port, const Span &s) {
    if (s.count == 0) return 0xFF;
    uint8_t value = 0xFF;
    read_drivers_.clear();
    for_decoding(port, Dir::Read, [&](const Candidate &c, uint16_t local) {
        value &= c.dev->in8(local);
        if (c.dev->watches_reads()) read_drivers_.push_back(c);
    });
    for (const Candidate &c : read_drivers_)
        c.dev->bus_read_done(port & c.mask, value);
    return value;
}

bool Bus::wide(uint16_t port, Dir dir) {
    if (port & 1) return false;
    bool wide = false;
    for_decoding(port, dir, [&](const Candidate &c, uint16_t local) {
        wide = wide || c.dev->decodes16(local);
    });
    return wide;
}

// In a 16-bit cycle a board that decodes the port but answers only byte
// cycles still drives and takes the low data lines.
uint16_t Bus::read16(uint16_t port) {
    uint16_t value = 0xFFFF;
    read_drivers_.clear();
    for_decoding(port, Dir::Read, [&](const Candidate &c, uint16_t local) {
        if (c.dev->decodes16(local)) {
            value &= c.dev->in16(local);
        } else {
            value &= uint16_t(0xFF00 | c.dev->in8(local));
            if (c.dev->watches_reads()) read_drivers_.push_back(c);
        }
    });
    for (const Candidate &c : read_drivers_)
        c.dev->bus_read_done(port & c.mask, uint8_t(value));
    return value;
}

void Bus::write16(uint16_t port, uint16_t value) {
    for_decoding(port, Dir::Write, [&](const Candidate &c, uint16_t local) {
        if (c.dev->decodes16(local))
            c.dev->out16(local, value);
        else
            c.dev->out8(local, uint8_t(value));
    });
}

// --- memory ------------------------------------------------------------------

void Bus::build_memory_map() {
    memory_dirty_ = false;
    std::vector<At> &at = at_;
    at.clear();
    for (Device *d : devices_)
        for (const MemRange &r : d->mem_ranges()) {
            // Conventional memory is the system board's; what lies above
            // the first megabyte is never addressed.
            uint64_t first = std::max<uint64_t>(r.first, kRam);
            uint64_t end = std::min<uint64_t>(uint64_t(r.first) + r.count, 0x100000);
            for (uint64_t a = first >> kPageBits << kPageBits; a < end; a += 1u << kPageBits)
                at.push_back({uint32_t(a >> kPageBits), uint32_t(at.size()), {d, r}});
        }
    // By page, the boards of a page in decoding order. (A stable sort would
    // take a buffer of its own.)
    std::sort(at.begin(), at.end(), [](const At &a, const At &b) {
        return a.page != b.page ? a.page < b.page : a.order < b.order;
    });

    mapped_.clear();
    for (uint32_t p = kRam >> kPageBits; p < kPages; p++)
        pages_[p] = {};
    for (size_t i = 0; i < at.size();) {
        Page &page = pages_[at[i].page];
        page.boards.begin = uint32_t(mapped_.size());
        size_t j = i;
        for (; j < at.size() && at[j].page == at[i].page; j++)
            mapped_.push_back(at[j].m);
        page.boards.count = uint32_t(j - i);
        uint32_t base = at[i].page << kPageBits;
        const MemRange &r = at[i].m.range;
        if (page.boards.count == 1 && r.first <= base &&
            uint64_t(base) + (1u << kPageBits) <= uint64_t(r.first) + r.count)
            page.direct = at[i].m.dev->mem_direct(base);
        i = j;
    }
}

// Where several boards map one address, a read is the AND of what they
// drive; absent memory reads 0xFF.
uint8_t Bus::boards_read(const Page &p, uint32_t addr) {
    uint8_t value = 0xFF;
    for (uint32_t i = p.boards.begin; i < p.boards.begin + p.boards.count; i++)
        if (mapped_[i].range.contains(addr)) value &= mapped_[i].dev->mem_read(addr);
    return value;
}

void Bus::boards_write(const Page &p, uint32_t addr, uint8_t value) {
    for (uint32_t i = p.boards.begin; i < p.boards.begin + p.boards.count; i++)
        if (mapped_[i].range.contains(addr)) mapped_[i].dev->mem_write(addr, value);
}

bool Bus::board_memory_at(uint32_t addr) {
    addr &= 0xFFFFF;
    Page &p = page(addr);
    if (addr < kRam) return false;
    if (p.direct) return true;
    for (uint32_t i = p.boards.begin; i < p.boards.begin + p.boards.count; i++)
        if (mapped_[i].range.contains(addr)) return true;
    return false;
}

} // namespace sim
