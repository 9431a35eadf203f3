/*
 * Turns a seed into the text of a machine file holding ordinary boards and fault-injecting chaos
 * boards. The schema's types and keys drive the choice: each board is written as a text block with
 * drawn values, the blocks are shuffled, and each is kept only if the machine still builds with
 * it. All draws come from one Rng passed by reference, so an added or removed draw shifts every
 * choice after it.
 */
#include "random_machine.h"

#include "host/machine_file.h"
#include "host/schema.h"
#include "sim/machine.h"
#include "sim/models/chaos.h"

#include <cstdio>
#include <map>
#include <vector>

namespace chaos {

uint64_t Rng::next() {
    return sim::next_random(state_);
}

namespace {

std::string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// Both ends are included, and last must lie a whole number of steps above first for port_for to
// reach it.
struct Places {
    unsigned first, last, step;
};

// Where each kind of card is usually jumpered: mostly the places the census
// looks, now and then anywhere in the I/O space cards use.
const std::map<std::string, std::vector<unsigned>> kFixedPorts = {
    {"uart", {0x3F8, 0x2F8, 0x3E8, 0x2E8}},
    {"parallel", {0x3BC, 0x378, 0x278}},
    {"cdu31a", {0x230, 0x320, 0x330, 0x340, 0x360, 0x634, 0x654, 0x1F88}},
};
// Consulted only for types absent from kFixedPorts; a type in neither table falls back to
// kNetworkPorts.
const std::map<std::string, Places> kPortRanges = {
    {"3c509", {0x200, 0x3F0, 0x10}},
    {"icl16i", {0x200, 0x300, 0x10}},
    {"hp-plus", {0x200, 0x340, 0x20}},
};
const Places kNetworkPorts = {0x200, 0x3E0, 0x20};
const unsigned kIsaLines[] = {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 14, 15};

unsigned port_for(const std::string &type, Rng &rng) {
    // Gives multiples of 8 from 0x100 to 0x3F8, whatever the type.
    if (rng.one_in(8)) return 0x100 + 8 * rng.below(0x60);
    auto fixed = kFixedPorts.find(type);
    if (fixed != kFixedPorts.end()) return fixed->second[rng.below(unsigned(fixed->second.size()))];
    auto range = kPortRanges.find(type);
    Places p = range != kPortRanges.end() ? range->second : kNetworkPorts;
    // The + 1 makes the last place reachable: kNetworkPorts has 0x1E0 / 0x20 + 1 = 16 places,
    // 0x200 to 0x3E0.
    return p.first + p.step * rng.below((p.last - p.first) / p.step + 1);
}

std::string random_mac(Rng &rng) {
    std::string s;
    for (int i = 0; i < 6; i++) {
        char buf[4];
        std::snprintf(buf, sizeof buf, i ? ":%02X" : "%02X", unsigned(rng.below(256)));
        s += buf;
    }
    return s;
}

// A value for one key: the keys every card has get values a real card
// could be set to; the others any value their key allows.
std::string value_for(const std::string &type, const vantorel::KeySpec &k, Rng &rng) {
    using vantorel::Kind;
    // Keys matched by name return before the switch, so the schema's own range is not consulted
    // for them.
    if (k.name == "port") return hex(port_for(type, rng));
    if (k.name == "irq")
        return std::to_string(type == "keyboard" && !rng.one_in(4)
                                  ? 1
                                  : kIsaLines[rng.below(sizeof kIsaLines / sizeof *kIsaLines)]);
    // The address is one of 24 steps of 8 KB, 0xC0000 to 0xEE000.
    if (k.name == "mem")
        return hex(type == "hp-plus" && rng.one_in(2) ? 0 : 0xC0000 + 0x2000 * rng.below(24));
    switch (k.kind) {
    case Kind::Integer: {
        // The span is drawn first, then a value in it, so a narrow span is as likely as a wide
        // one. A span of 0 to 64 in steps of 16 offers five values. The step must not be 0.
        const vantorel::Span &s = k.range.spans[rng.below(unsigned(k.range.spans.size()))];
        return std::to_string(
            s.min + s.step * int64_t(rng.next() % uint64_t((s.max - s.min) / s.step + 1)));
    }
    case Kind::Boolean:
        return rng.one_in(2) ? "true" : "false";
    case Kind::Mac:
        return "\"" + random_mac(rng) + "\"";
    case Kind::Choice:
        return "\"" + k.choices[rng.below(unsigned(k.choices.size()))] + "\"";
    case Kind::String: {
        std::string s;
        // The length is counted before escaping and may be 0; without a maximum it goes up to 16.
        size_t n = rng.below(unsigned(k.max_length ? k.max_length : 16) + 1);
        for (size_t i = 0; i < n; i++)
            s += char(rng.one_in(2) ? 'A' + rng.below(26) : ' ' + rng.below(95));
        // Advancing by 2 passes both the inserted backslash and the character it escapes; a
        // smaller advance would find that character again and never finish.
        for (size_t at = 0; (at = s.find_first_of("\"\\", at)) != std::string::npos; at += 2)
            s.insert(at, "\\");
        return "\"" + s + "\"";
    }
    }
    return "0";
}

// The port ranges the census probes, where chaos boards are put.
const Places kProbedAreas[] = {{0x60, 0x64, 1},    {0x100, 0x3FF, 1}, {0x634, 0x637, 1},
                               {0x654, 0x657, 1},  {0xA79, 0xA79, 1}, {0x1F88, 0x1F8B, 1},
                               {0x9A01, 0x9A01, 1}};

std::string chaos_board(Rng &rng) {
    std::string ports;
    for (unsigned n = 1 + rng.below(4); n; n--) {
        const Places &a = kProbedAreas[rng.below(sizeof kProbedAreas / sizeof *kProbedAreas)];
        unsigned first = a.first + rng.below(a.last - a.first + 1);
        static const unsigned spans[] = {1, 8, 32, 256};
        // Clamping keeps the range inside its area: first 0x3F0 plus 31 would be 0x40F, and
        // becomes 0x3FF.
        unsigned last = std::min(a.last, first + rng.below(spans[rng.below(4)]));
        ports += (ports.empty() ? "" : ", ") + hex(first) + (last > first ? "-" + hex(last) : "");
    }
    static const char *const modes[] = {"random", "stuck-bits", "some-ports"};
    static const unsigned rates[] = {0, 10, 100, 1000, 10000, 100000, 1000000};
    std::string irqs;
    // Lines are drawn independently, so one may be listed twice.
    for (unsigned n = 1 + rng.below(4); n; n--)
        irqs += (irqs.empty() ? "" : ", ") +
                std::to_string(kIsaLines[rng.below(sizeof kIsaLines / sizeof *kIsaLines)]);
    return "[[device]]\ntype = \"chaos\"\nseed = " + std::to_string(rng.below(1u << 31)) +
           "\nports = \"" + ports + "\"\nmode = \"" + modes[rng.below(3)] +
           "\"\nirq_rate = " + std::to_string(rates[rng.below(7)]) + "\nirqs = \"" + irqs + "\"\n";
}

std::string board(const vantorel::TypeSpec &t, Rng &rng) {
    std::string s = "[[device]]\ntype = \"" + t.name + "\"\n";
    // Required keys are always written; an optional one is left out half the time, so its absence
    // is exercised too.
    for (const vantorel::KeySpec &k : t.keys)
        if (k.required || rng.one_in(2)) s += k.name + " = " + value_for(t.name, k, rng) + "\n";
    return s;
}

// Whether the machine builds: every board fits beside the others.
bool fits(const std::string &text) {
    // Builds a throwaway machine from the whole text. Only a ConfigError counts as a misfit;
    // another exception passes to the caller.
    try {
        sim::Machine m;
        vantorel::build_machine(vantorel::parse_machine(text, "random"), m);
        return true;
    } catch (const sim::ConfigError &) {
        return false;
    }
}

} // namespace

std::string random_machine(uint64_t seed) {
    Rng rng(seed);
    std::string text = "description = \"random machine, seed " + std::to_string(seed) + "\"\n";
    std::vector<std::string> boards;
    for (const vantorel::TypeSpec &t : vantorel::machine_types()) {
        // Chaos boards are added below by chaos_board, which aims their ports at the probed areas.
        if (t.name == "chaos") continue;
        // Most kinds are missing, some are there once, a few twice or more.
        unsigned copies = rng.below(8) < 5 ? 0 : rng.one_in(4) ? 2 + rng.below(2) : 1;
        for (unsigned i = 0; i < copies; i++)
            boards.push_back(board(t, rng));
    }
    for (unsigned n = rng.below(4); n; n--)
        boards.push_back(chaos_board(rng));
    // In random order; a board that does not fit beside those before it is
    // left out, as one would pull a card whose jumpers clash.
    for (size_t i = boards.size(); i > 1; i--)
        std::swap(boards[i - 1], boards[rng.below(unsigned(i))]);
    // The text grows only after a successful trial build, so a rejected board leaves no trace and
    // later ones are tried against the accepted boards alone.
    bool any = false;
    for (const std::string &b : boards)
        if (fits(text + "\n" + b)) text += "\n" + b, any = true;
    // With no board accepted, a lone VGA card keeps the file from having no device.
    return any ? text : text + "\n[[device]]\ntype = \"vga\"\n";
}

} // namespace chaos
