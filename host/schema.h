// The machine-file format: every device type a machine file may name and
// the keys each type takes, with their kinds, defaults and allowed values.
// The models read their keys through sim::DeviceConfig, which the machine
// file reader fills from this table, defaults included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

enum class Kind {
    Integer, // written in decimal or hex
    Boolean,
    String,
    Mac,    // a station address "00:00:E8:1A:2B:3C"
    Choice, // one of a list of strings
};

// The values an integer key takes: a list of spans, each from `min` to `max`
// in steps of `step` (a single value is a span of one).
struct Span {
    int64_t min = 0, max = 0, step = 1;
};
struct Range {
    std::vector<Span> spans;

    bool contains(int64_t v) const;
    // The smallest and the largest value taken.
    int64_t first() const;
    int64_t last() const;
};

struct KeySpec {
    std::string name;
    Kind kind = Kind::Integer;
    bool required = false;
    // Integer: the values the real board can be set to, shown in hex when
    // `hex` is set; `rule` says why, for the refusal.
    Range range;
    bool hex = false;
    std::string rule;
    // Integer: the values an emulator's board of the type takes where the
    // real board's jumpers allow fewer; a board with `jumpers = false`
    // takes these. Empty when no emulator builds more than the real board.
    Range emulated;
    // Choice: the allowed strings. String: the longest allowed length, 0 for
    // any.
    std::vector<std::string> choices;
    size_t max_length = 0;
    // Default of a key that is not required: `default_int` for integers and
    // booleans, `default_text` for the others.
    int64_t default_int = 0;
    std::string default_text;
    std::string help;
};

struct TypeSpec {
    std::string name;
    std::string help;
    std::vector<KeySpec> keys;

    const KeySpec *find_key(std::string_view key) const;
};

// Every device type, in the order they are listed to the user.
const std::vector<TypeSpec> &machine_types();
const TypeSpec *find_type(std::string_view name);

// Which address lines the boards decode: the machine file's top-level key
// for every board, and the same key on one [[device]] for that board alone.
// 10, the default, is a real AT's bus: each board decodes the lines its own
// decoder compares (A0-A9 on the boards of the time) and answers at every
// alias of its ports; 16 is an emulator's bus, where every line is decoded.
const KeySpec &address_bits_key();
// Whether the BIOS passes IRQ 9 on to IRQ 2's handler (INT 0Ah), as the AT
// BIOS does (the default), or ends it itself: a top-level key.
const KeySpec &irq9_redirect_key();
// The top-level `description`, a free text naming the machine.
const KeySpec &description_key();
// The key of the boards an emulator builds in more settings than the real
// card's jumpers offer: `jumpers = false` makes the board take every
// setting of its keys' emulated ranges. Taken by the types that have one.
const KeySpec &jumpers_key();
// Whether a type's ports are decoded in full rather than by a board in a
// slot (the system board's keyboard controller; the constant answers of a
// chipset or an emulator): it takes no address_bits.
bool on_system_board(std::string_view type);

// The candidate nearest to `word` by edit distance (a swap of two
// neighbouring letters counts as one edit), or empty when none is close
// enough to be what was meant.
std::string nearest(std::string_view word, const std::vector<std::string> &candidates);

// A range as the user reads it: "0x200..0x3E0 in steps of 0x20", "one of
// 3, 5, 7".
std::string describe_range(const Range &r, bool hex);

// How a key is written and what it defaults to, for the user: "integer
// 0x0..0xFFFF, required", "one of \"hgc\", \"plus\", \"incolor\" (default
// \"hgc\")".
std::string describe_key(const KeySpec &key);

} // namespace vantorel
