// One card or chip on the simulated ISA bus.
//
// A device claims I/O port ranges (and, for video adapters, memory ranges),
// answers 8- and 16-bit bus cycles, drives at most a few ISA interrupt lines,
// and schedules its own timing as events on the machine's virtual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

class Machine;

// A real-mode far address: segment in the high word, offset in the low word.
using farptr_t = uint32_t;
constexpr farptr_t far(uint16_t seg, uint16_t off) {
    return uint32_t(seg) << 16 | off;
}

// Virtual time in nanoseconds since power-on.
using Time = int64_t;
constexpr Time kMicrosecond = 1000;
constexpr Time kMillisecond = 1000 * kMicrosecond;

struct IoRange {
    uint16_t first;
    uint16_t count;
    bool contains(uint16_t port) const { return port >= first && port - first < count; }
};

struct MemRange {
    uint32_t first;
    uint32_t count;
    bool contains(uint32_t addr) const { return addr >= first && addr - first < count; }
};

// The memory windows of a board: a few at most, held without allocating,
// since the memory map asks for them whenever a board moves its memory.
class MemRanges {
  public:
    static constexpr size_t kMax = 4;
    MemRanges() = default;
    MemRanges(std::initializer_list<MemRange> ranges) {
        for (const MemRange &r : ranges)
            push_back(r);
    }
    void push_back(const MemRange &r) {
        if (n_ == kMax) throw std::length_error("a board maps more than four memory windows");
        r_[n_++] = r;
    }
    const MemRange *begin() const { return r_; }
    const MemRange *end() const { return r_ + n_; }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }

  private:
    MemRange r_[kMax] = {};
    size_t n_ = 0;
};

enum class Dir { Read, Write };

class Device {
  public:
    virtual ~Device() = default;

    // Short human-readable identity, e.g. "parallel at 0x378".
    virtual std::string describe() const = 0;

    // The port ranges the board is set to occupy: fixed when the board is
    // built, as its jumpers are. Used to refuse machines whose boards
    // overlap, and by the default decoding below.
    virtual std::vector<IoRange> io_ranges() const { return {}; }

    // Whether the board may answer ports that other boards answer too: a
    // fault injector sits on the bus on top of whatever else decodes its
    // ports, and the bus reads the AND of both, as when two real boards
    // contend. Machine files do not refuse its overlaps with other boards.
    virtual bool shares_ports() const { return false; }

    // Every port the board may decode (as its decoder sees them) until it
    // next says decoding_changed(): by default its io_ranges(). A board
    // whose decoding changes at run time (a card that is activated later,
    // at a base of its choosing; a register block that moves) lists all of
    // them here; the bus asks the board at these ports only.
    virtual std::vector<IoRange> decode_ranges() const { return io_ranges(); }

    // Whether the board takes part in a bus cycle at this port (one of its
    // decode_ranges()) right now. By default: whether the port lies in
    // io_ranges(), as they stood when the board was fitted. Boards whose
    // decoding changes at run time (a card that is activated later, one
    // that listens to writes but answers reads only in certain states)
    // override this, and either say so in decoding_changes() or call
    // decoding_changed() whenever the answer changes. In a build with
    // assertions the bus checks at every cycle that a board it asked once
    // still answers as it did, and throws std::logic_error naming the
    // board that does not.
    virtual bool decodes(uint16_t port, Dir dir) const;
    // Whether decodes() may answer differently from one cycle to the next.
    // When it may not, the bus asks it once for each port and direction
    // when the boards are fitted, and again only after decoding_changed().
    virtual bool decoding_changes() const { return false; }

    // The address lines the board's own decoder compares. The ISA boards of
    // this era compare A0-A9 only (10): an access at any port that agrees
    // with one of theirs in its low ten bits reaches them. Boards documented
    // to decode more lines, and the system board's chips, say so here.
    virtual int decoded_lines() const { return 10; }
    // The machine's decoding, from its machine file: 10 for boards that
    // decode as their own decoders do, 16 for every board decoding all
    // sixteen lines, as emulators' boards do. Set before the board is fitted.
    void set_address_bits(int bits) { address_bits_ = bits; }
    // What the board's decoder passes on: an access at port p reaches the
    // board, and is answered by it, as port p & port_mask().
    uint16_t port_mask() const {
        int bits = decoded_lines() > address_bits_ ? decoded_lines() : address_bits_;
        return uint16_t((1u << bits) - 1);
    }

    // Whether the board answers a 16-bit cycle at this port itself. When it
    // does not, a 16-bit access becomes two byte cycles at port and port+1.
    virtual bool decodes16(uint16_t /*port*/) const { return false; }

    virtual uint8_t in8(uint16_t /*port*/) { return 0xFF; }
    virtual void out8(uint16_t /*port*/, uint8_t /*value*/) {}
    virtual uint16_t in16(uint16_t /*port*/) { return 0xFFFF; }
    virtual void out16(uint16_t /*port*/, uint16_t /*value*/) {}

    // Called after a read cycle that this board took part in, with the value
    // the bus settled on (the AND of everything driven), for boards that
    // must see whether another board pulled a data line low. Overriding it
    // is all a board does to be told: this version, which the others do not
    // call, marks the board as one that does not watch, and the bus calls
    // it no more.
    virtual void bus_read_done(uint16_t /*port*/, uint8_t /*bus_value*/) { watches_reads_ = false; }
    // Whether the bus still calls bus_read_done() after the board's reads.
    bool watches_reads() const { return watches_reads_; }

    // Memory the board decodes (video buffers). Absent memory reads 0xFF.
    virtual MemRanges mem_ranges() const { return {}; }
    virtual uint8_t mem_read(uint32_t /*addr*/) { return 0xFF; }
    virtual void mem_write(uint32_t /*addr*/, uint8_t /*value*/) {}
    // The board's memory from `addr` (at a 4 KB boundary within one of its
    // ranges) as a plain buffer of 4 KB, when reading and writing
    // it does nothing else: the bus then reads and writes those bytes
    // directly. Null: every access goes through mem_read and mem_write.
    virtual uint8_t *mem_direct(uint32_t /*addr*/) { return nullptr; }

    // Power-on state. Called once the board is attached to its machine.
    virtual void reset() {}

    // Fits the board into `machine`; the bus decodes its ranges from now on.
    void attach(Machine *machine);

  protected:
    Machine &machine() const { return *machine_; }
    // Says that mem_ranges() or mem_direct() answer differently now (a
    // board that switched its memory on, off or elsewhere).
    void memory_map_changed();
    // Says that decode_ranges(), or the answers of a decodes() that the bus
    // takes once, are different now (a register block that moved, a card
    // activated at its base). The bus lists the ports again before the
    // next cycle.
    void decoding_changed();
    // Drives ISA interrupt line `line` (0..15) high or low. Several boards
    // may drive one line; the line is high while any of them drives it high.
    void set_irq(int line, bool level);
    // Schedules on the machine's clock, for the chips a board carries.
    std::function<void(Time, std::function<void()>)> clock_hook() {
        return
            [this](Time delta, std::function<void()> fn) { schedule_after(delta, std::move(fn)); };
    }
    void schedule_after(Time delta, std::function<void()> fn);

  private:
    Machine *machine_ = nullptr;
    // io_ranges() taken once when the board is fitted, for decodes().
    std::vector<IoRange> ranges_;
    bool ranges_taken_ = false;
    bool watches_reads_ = true; // until bus_read_done() says otherwise
    int address_bits_ = 10;
};

} // namespace sim
