#include "chaos.h"

#include "sim/model_registry.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace sim {

namespace {

// The narrowest pulse on a line, and the widest; no wider than the mean gap
// between pulses either, so that a high rate is a storm of edges.
constexpr Time kShortestPulse = 1 * kMicrosecond, kLongestPulse = 20 * kMicrosecond;

} // namespace

std::string Chaos::describe() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "chaos board (seed %llu)", (unsigned long long)seed_);
    return buf;
}

uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t next_random(uint64_t &state) {
    state += kGolden;
    return mix(state);
}

uint64_t Chaos::next_random() {
    return sim::next_random(state_);
}

uint64_t Chaos::port_hash(uint16_t port) const {
    return mix(seed_ ^ (uint64_t(port) * kGolden));
}

bool Chaos::decodes(uint16_t port, Dir dir) const {
    if (!Device::decodes(port, dir)) return false;
    return mode_ != Mode::SomePorts || (port_hash(port) & 3) == 0;
}

uint8_t Chaos::in8(uint16_t port) {
    if (mode_ != Mode::StuckBits) return uint8_t(next_random());
    auto it = latch_.find(port);
    if (it == latch_.end()) it = latch_.emplace(port, uint8_t(port_hash(port) >> 8)).first;
    // Each line is stuck with a chance of one in eight, high or low alike.
    uint64_t h = port_hash(port);
    uint8_t stuck = uint8_t(h >> 16) & uint8_t(h >> 24) & uint8_t(h >> 32);
    uint8_t high = stuck & uint8_t(h >> 40);
    return uint8_t((it->second & ~stuck) | high);
}

void Chaos::out8(uint16_t port, uint8_t value) {
    if (mode_ == Mode::StuckBits) latch_[port] = value;
}

void Chaos::reset() {
    state_ = mix(seed_);
    latch_.clear();
    for (int line : irq_lines_)
        set_irq(line, false);
    schedule_pulse();
}

// The gaps between pulses are drawn evenly between none and twice the mean
// the rate gives.
void Chaos::schedule_pulse() {
    if (!irq_rate_ || irq_lines_.empty()) return;
    Time mean = Time(1000) * kMillisecond / irq_rate_;
    Time gap = Time(next_random() % uint64_t(2 * mean + 1));
    schedule_after(gap, [this, mean] {
        int line = irq_lines_[next_random() % irq_lines_.size()];
        Time widest = std::clamp(mean, kShortestPulse, kLongestPulse);
        Time width = kShortestPulse + Time(next_random() % uint64_t(widest - kShortestPulse + 1));
        set_irq(line, true);
        schedule_after(width, [this, line] {
            set_irq(line, false);
            schedule_pulse();
        });
    });
}

namespace {

// Reads "A-B, C, ..." of numbers written in decimal or with 0x; false when
// the text is not such a list or a number is not in [min, max].
bool parse_list(const std::string &text, long min, long max,
                std::vector<std::pair<long, long>> &out) {
    size_t i = 0;
    auto skip_blanks = [&] {
        while (i < text.size() && text[i] == ' ')
            i++;
    };
    auto number = [&](long &v) {
        skip_blanks();
        size_t used = 0;
        try {
            v = std::stol(text.substr(i, 8), &used, 0);
        } catch (const std::exception &) {
            return false;
        }
        i += used;
        skip_blanks();
        return v >= min && v <= max;
    };
    for (;;) {
        long first, last;
        if (!number(first)) return false;
        last = first;
        if (i < text.size() && text[i] == '-' && (++i, !number(last))) return false;
        if (last < first) return false;
        out.emplace_back(first, last);
        if (i == text.size()) return true;
        if (text[i++] != ',') return false;
    }
}

std::vector<IoRange> port_ranges(const DeviceConfig &c) {
    std::vector<std::pair<long, long>> list;
    if (!parse_list(c.string("ports"), 0, 0xFFFF, list))
        c.fail("ports", "must be a list of ports and ranges like \"0x200-0x21F, 0x300\"");
    std::vector<IoRange> ranges;
    for (auto [first, last] : list) {
        // IoRange counts at most 0xFFFF ports: the whole space is two ranges.
        for (long from = first; from <= last; from += 0x8000) {
            long to = std::min(last, from + 0x7FFF);
            ranges.push_back({uint16_t(from), uint16_t(to - from + 1)});
        }
    }
    return ranges;
}

// The interrupt lines of the ISA slot: IRQ 2 of the slot is IRQ 9 on the
// AT; 0, 1, 8 and 13 belong to the system board.
std::vector<int> irq_lines(const DeviceConfig &c) {
    std::vector<std::pair<long, long>> list;
    constexpr uint16_t kIsaLines = 0xDEFC;
    bool ok = parse_list(c.string("irqs"), 0, 15, list);
    std::vector<int> lines;
    for (auto [first, last] : list)
        for (long l = first; l <= last; l++) {
            if (!(kIsaLines & (1 << l))) ok = false;
            lines.push_back(int(l));
        }
    if (!ok)
        c.fail("irqs", "must be a list of ISA interrupt lines (2-7, 9-12, 14, 15) like \"3-5, 9\"");
    return lines;
}

Chaos::Mode mode(const std::string &name) {
    if (name == "stuck-bits") return Chaos::Mode::StuckBits;
    if (name == "some-ports") return Chaos::Mode::SomePorts;
    return Chaos::Mode::Random;
}

const ModelRegistration chaos_model("chaos", [](const DeviceConfig &c) {
    return std::make_unique<Chaos>(uint64_t(c.integer("seed")), port_ranges(c),
                                   mode(c.string("mode")), unsigned(c.integer("irq_rate")),
                                   irq_lines(c));
});

} // namespace

} // namespace sim
