/*
 * Holds the table of device types a machine may have, with the keys each type takes, and turns it
 * into answers about names and values. Small builders pass a KeySpec along by value, each adding
 * its part, until build_types lays the finished keys out in rows. machine_types builds that table
 * once, and find_type and find_key hand out pointers into it. Range::contains tests a number
 * against a key's spans, describe_key words what a key accepts from the same spans, and nearest
 * proposes a known name for a misspelt one.
 */
#include "schema.h"

#include "sim/models/3c509.h"
#include "sim/models/cdu31a.h"
#include "sim/models/hercules.h"
#include "sim/models/icl16i.h"
#include "sim/models/uart.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>

namespace vantorel {

namespace {

// Both ends are inclusive and the step is counted from min, so to(0x200, 0x3E0, 0x20) holds 0x200,
// 0x220 and so on up to 0x3E0.
Span to(int64_t min, int64_t max, int64_t step = 1) {
    return {min, max, step};
}
Range spans(std::initializer_list<Span> s) {
    return {s};
}
// Each value becomes a span whose min and max are equal. describe_range recognises such lists by
// that and words them as "one of".
Range values(std::initializer_list<int64_t> list) {
    Range r;
    for (int64_t v : list)
        r.spans.push_back({v, v, 1});
    return r;
}

// The interrupt lines every ISA slot has, for the emulators' boards: QEMU
// puts its ISA devices on any line of the two controllers.
const Range kAnyLine = spans({to(0, 15)});

// The start of every key below. Only these three fields are set here; the others keep KeySpec's
// own defaults until a later builder fills them in.
KeySpec key(std::string name, Kind kind, bool required) {
    KeySpec k;
    k.name = std::move(name);
    k.kind = kind;
    k.required = required;
    return k;
}

// An integer key starts out required, and with_default lifts that. The hex flag chooses the
// notation in which describe_key prints the key's numbers.
KeySpec integer(std::string name, Range range, std::string help, bool hex = false) {
    KeySpec k = key(std::move(name), Kind::Integer, true);
    k.range = std::move(range);
    k.hex = hex;
    k.help = std::move(help);
    return k;
}

// Giving a key a default is what makes it optional. The value is not compared with k.range, so
// whoever adds a key has to pick a default that its spans contain.
KeySpec with_default(KeySpec k, int64_t value) {
    k.required = false;
    k.default_int = value;
    return k;
}

// The rule says in words why the range is what it is. The emulated range is a second, wider one
// for an emulator's board; left out, it has no spans at all, so test for that before calling
// first() or last() on it.
KeySpec with_rule(KeySpec k, std::string rule, Range emulated = {}) {
    k.rule = std::move(rule);
    k.emulated = std::move(emulated);
    return k;
}

// A port has no default: two boards of one type need different bases, so the file has to name
// each. The true asks for hexadecimal.
KeySpec port(Range range, std::string rule, Range emulated = {}) {
    return with_rule(integer("port", std::move(range), "I/O base port", true), std::move(rule),
                     std::move(emulated));
}
// The base of the boards that decode 32 ports at a multiple of 0x20 in the
// upper half of the ISA I/O space, as most Ethernet cards of the time do.
KeySpec card_port(Range emulated = {}) {
    // Sixteen bases in all: 0x300 is one, as 0x100 past the start is a multiple of 0x20, while
    // 0x310 is not, being 0x10 off a step.
    return port(spans({to(0x200, 0x3E0, 0x20)}),
                "the board decodes 32 ports, at the base its jumpers select", std::move(emulated));
}
KeySpec irq(Range range, std::string rule, Range emulated = {}) {
    return with_rule(integer("irq", std::move(range), "interrupt line"), std::move(rule),
                     std::move(emulated));
}
// Unlike port and irq, this takes no emulated range, so a memory address has just the one set of
// spans.
KeySpec mem(Range range, std::string rule) {
    return with_rule(
        integer("mem", std::move(range), "physical address of the shared memory", true),
        std::move(rule));
}
// The range 0 to 0xFF keeps the value within the single byte that the board's register or data
// lines can carry.
KeySpec byte(std::string name, int64_t value, std::string help) {
    return with_default(integer(std::move(name), spans({to(0, 0xFF)}), std::move(help), true),
                        value);
}

// The default is kept in default_int as 0 or 1, the field integers use too; describe_key turns it
// back into a word.
KeySpec boolean(std::string name, bool value, std::string help) {
    KeySpec k = key(std::move(name), Kind::Boolean, false);
    k.default_int = value;
    k.help = std::move(help);
    return k;
}

// Required, with no default to fall back on, as two cards sharing one station address would be
// indistinguishable on a network.
KeySpec mac() {
    KeySpec k = key("mac", Kind::Mac, true);
    k.help = "station address";
    return k;
}

// The array's length is deduced from its type, so the choices follow the model's own list of names
// and no count has to be kept in step here.
template <size_t N> std::vector<std::string> names(const char *const (&list)[N]) {
    return std::vector<std::string>(std::begin(list), std::end(list));
}

// The first choice is the default, so the list must not be empty and its order matters. The
// default is copied before the list is moved away; the other way round, front() would read an
// emptied vector.
KeySpec choice(std::string name, std::vector<std::string> choices, std::string help) {
    KeySpec k = key(std::move(name), Kind::Choice, false);
    k.default_text = choices.front();
    k.choices = std::move(choices);
    k.help = std::move(help);
    return k;
}

// For a list whose default is not its first entry, such as the UART's "16550A". The value replaces
// the one taken from the front and is not looked up in the choices, so it must be spelled exactly
// as there.
KeySpec choice(std::string name, std::vector<std::string> choices, std::string value,
               std::string help) {
    KeySpec k = choice(std::move(name), std::move(choices), std::move(help));
    k.default_text = std::move(value);
    return k;
}

// A max_length of 0 stands for no limit, as description_key uses it; describe_key then mentions no
// length.
KeySpec text(std::string name, size_t max_length, std::string value, std::string help) {
    KeySpec k = key(std::move(name), Kind::String, false);
    k.max_length = max_length;
    k.default_text = std::move(value);
    k.help = std::move(help);
    return k;
}

// Below 0xA0000 the system board's RAM answers every memory cycle; a card
// set there would drive the data lines against it, so no board's jumpers or
// registers are taken to place its memory there.
constexpr int64_t kAboveRam = 0xA0000;

// Keys that several boards share are made once as locals and copied into each row, so a change to
// one of these locals reaches every type that lists it.
std::vector<TypeSpec> build_types() {
    KeySpec signature = boolean("signature", true, "PROM bytes 14 and 15 hold 0x57");
    KeySpec pages = with_default(
        integer("pages", values({32, 64, 128, 255}), "pages of 256 bytes of packet memory"), 32);
    KeySpec pio = boolean("pio", false, "programmed I/O instead of shared memory");
    KeySpec card_id =
        with_default(integer("card_id", spans({to(0, 0xFFFF)}), "card identifier", true), 0x0534);
    KeySpec count =
        with_default(integer("count", spans({to(1, 256)}), "number of consecutive ports"), 1);
    // Every board with a DP8390 shipped with National's chip.
    KeySpec controller = choice("controller", {"dp8390", "rtl8019as", "rtl8029as"},
                                "network controller: National's DP8390, or Realtek's "
                                "RTL8019AS or RTL8029AS (which QEMU's NE2000 answers as)");
    KeySpec slot = with_default(integer("slot", values({8, 16}),
                                        "width of the slot: in an 8-bit slot the "
                                        "board's bus-width bit reads 0"),
                                16);
    KeySpec printer = boolean("printer", true, "false: the card has no printer port at 0x3BC");
    // Zero needs a span of its own because it lies outside the memory window yet is the default.
    // The 0x1000 step follows from the page register: an address of 0xD0000 is held as 0xD0, and
    // the low 12 bits have nowhere to go.
    KeySpec hp_mem = with_default(
        mem(spans({to(0, 0), to(kAboveRam, 0xFF000, 0x1000)}),
            "the board's hardware page holds bits 12-19 of the address, 0 for programmed I/O; "
            "below 0xA0000 the system board's RAM answers"),
        0);
    // Replaces the help that mem() gave, which does not say what 0 means.
    hp_mem.help = "shared memory address; 0 means programmed I/O";
    // Each region has 16 settings. The upper two repeat the lower two with address bits 20 to 23
    // set, so 0xC0000 becomes 0xFC0000.
    KeySpec smc_mem = mem(spans({to(0xC0000, 0xDE000, 0x2000), to(0xE0000, 0xFE000, 0x2000),
                                 to(0xFC0000, 0xFDE000, 0x2000), to(0xFE0000, 0xFFE000, 0x2000)}),
                          "the board's memory is set in 8 KB steps in one of four regions");
    KeySpec smc_irq =
        irq(values({0, 2, 3, 5, 7, 9, 10, 11, 15}),
            "the lines the board's register offers (2 and 9 are one line on an AT; 0 for none)");
    // An NE2000 as QEMU builds it (ne2k_isa): at any base and on any line.
    const Range ne_emulated_port = spans({to(0, 0x10000 - 0x20)});

    // One row for each type: its name, its description and its keys. The types whose port and irq
    // carry emulated ranges, uart and ne2000, also list the jumpers key, which tells the two kinds
    // of board apart. Those port ranges stop where the board's last port is still 0xFFFF: 0xFFE0
    // for the 32 ports of an NE2000, 0xFFF8 for the eight of a UART. The find_type lookup returns
    // the first match, so a type's name must appear once.
    return {
        {"vga", "colour text adapter", {}},
        {"mda", "monochrome text adapter", {printer}},
        {"hercules",
         "Hercules graphics card",
         {choice("model", names(sim::Hercules::kModelNames), "which card of the family"), printer}},
        {"keyboard",
         "keyboard controller and keyboard",
         {with_default(irq(spans({to(1, 15)}),
                           "the controller's output may be wired to any line but the timer's"),
                       1),
          boolean("echo", true, "false: no keyboard on the cable; what is sent to it times out"),
          boolean("echo_ack", false,
                  "the keyboard acknowledges the echo command with 0xFA instead of echoing 0xEE")}},
        {"uart",
         "serial port",
         {port(spans({to(0x100, 0x3F8, 8)}),
               "a serial card decodes eight ports, at the base its jumpers select",
               spans({to(0, 0x10000 - 8)})),
          irq(values({2, 3, 4, 5, 7, 9, 10, 11, 12, 15}),
              "the lines a serial card's jumpers offer (its line 2 is the AT's IRQ 9)", kAnyLine),
          choice("model", names(sim::Uart::kModelNames), "16550A", "UART chip"),
          boolean("loopback", true, "false: loopback mode does not echo the modem lines"),
          jumpers_key()}},
        {"parallel",
         "parallel port",
         {port(spans({to(0, 0xFFFC, 4)}),
               "a parallel adapter's registers start at a multiple of 4 (0x3BC, 0x378 and 0x278 "
               "on the cards of the time)"),
          byte("stuck_high", 0, "data bits that always read 1"),
          byte("stuck_low", 0, "data bits that always read 0"),
          boolean("bidirectional", false,
                  "PS/2-style port: control bit 5 turns the data port to input")}},
        {"ne1000",
         "NE1000 Ethernet card",
         {card_port(),
          irq(values({2, 3, 4, 5, 7, 9}),
              "the lines the 8-bit board's jumpers offer (its line 2 is the AT's IRQ 9)"),
          mac(), signature, controller}},
        {"ne2000",
         "NE2000 Ethernet card",
         {card_port(ne_emulated_port),
          irq(values({2, 3, 4, 5, 9, 10, 11, 12, 15}),
              "the lines the board's jumpers offer (its line 2 is the AT's IRQ 9)", kAnyLine),
          mac(), signature, controller, jumpers_key()}},
        {"wd8003",
         "WD8003 Ethernet card",
         {card_port(),
          irq(values({2, 3, 4, 5, 6, 7, 9}),
              "the WD8003 can be set to IRQ 2/9, 3, 5 or 7, the old WD8003 jumpered to IRQ 2/9 "
              "and 3 to 7"),
          mem(spans({to(0x80000, 0xFE000, 0x2000)}),
              "the board's register sets its memory in 8 KB steps from 0x80000 (the old "
              "WD8003's is fixed at 0xD0000)"),
          mac(), boolean("old", false, "registers 0 to 5 mirror the station address"), controller}},
        {"wd8013",
         "WD8013 Ethernet card",
         {card_port(),
          irq(values({2, 3, 4, 5, 7, 9, 10, 11, 15}),
              "the lines the board's register offers (2 and 9 are one line on an AT)"),
          mem(spans({to(kAboveRam, 0xFFE000, 0x2000)}),
              "the board's registers set its memory in 8 KB steps below 16 MB; below 0xA0000 "
              "the system board's RAM answers"),
          mac(), slot, controller}},
        {"pdi8023",
         "PDI8023 Ethernet card",
         {card_port(),
          irq(values({1, 2, 3, 4, 5, 6, 7, 9, 10}),
              "the lines the board's configuration offers (9 as its line 2)"),
          mem(spans({to(0xC0000, 0xDC000, 0x4000)}),
              "the board's jumpers set its memory in 16 KB steps"),
          mac(), byte("model_code", 0x0A, "board model code"), controller}},
        {"smc-ultra",
         "SMC Ultra Ethernet card",
         {card_port(), smc_irq, smc_mem, mac(), pages, pio, controller}},
        {"smc-etherez",
         "SMC EtherEZ Ethernet card",
         {card_port(), smc_irq, smc_mem, mac(), pages, pio, controller}},
        {"3c509",
         "3Com EtherLink III Ethernet card",
         {port(spans({to(0x200, 0x3F0, 0x10)}),
               "the card's configuration sets its base in steps of 0x10"),
          irq(values({3, 5, 7, 9, 10, 11, 12, 15}), "the lines the card's configuration offers"),
          mac(), choice("media", names(sim::El3c509::kMediaNames), "connector in use")}},
        {"icl16i",
         "ICL EtherTeam 16i Ethernet card",
         {port(values({0x240, 0x260, 0x280, 0x2A0, 0x300, 0x320, 0x340, 0x380}),
               "the board's configuration register offers eight bases"),
          irq(values({5, 9, 10, 15}), "the board's configuration register offers four lines"),
          mac(), choice("media", names(sim::Icl16i::kMediaNames), "connector in use")}},
        {"hp-plus",
         "HP PC LAN Adapter/16 Plus Ethernet card",
         {card_port(),
          irq(values({2, 3, 4, 5, 7, 9, 10, 11, 12, 15}),
              "the lines the board's register offers (2 and 9 are one line on an AT)"),
          mac(), card_id, hp_mem,
          boolean("bad_checksum", false, "the station address PROM fails its checksum"),
          controller}},
        {"cdu31a",
         "Sony CDU31A CD-ROM drive interface",
         {port(spans({to(0x100, 0xFFFC, 4)}), "the interface decodes four ports"),
          text("vendor", sim::Cdu31a::kVendorLength, "SONY    ", "vendor name"),
          text("product", sim::Cdu31a::kProductLength, "CDU31A          ", "product name"),
          text("revision", sim::Cdu31a::kRevisionLength, "1.0     ", "product revision"),
          // Caddy loading, eject, LED, 1x speed, buffer size 1.
          byte("config1", 0x4C, "first configuration byte"),
          // Audio and volume.
          byte("config2", 0x09, "second configuration byte")}},
        {"fixed",
         "ports answering a constant byte (a chipset's or an emulator's), writes ignored",
         {port(spans({to(0, 0xFFFF)}), ""), count,
          byte("value", 0xFF, "the byte every read of the ports gives")}},
        {"chaos",
         "fault-injecting board: random answers and interrupts, never a real card",
         {integer("seed", spans({to(0, 0xFFFFFFFF)}), "where its random sequence starts"),
          text("ports", 512,
               "0x60-0x64, 0x100-0x3FF, 0x634-0x637, 0x654-0x657, 0xA79, 0x1F88-0x1F8B, 0x9A01",
               "the ports it answers (the ports the census probes, by default); they may be "
               "any other board's too, the bus then reading the AND of both"),
          choice("mode", {"random", "stuck-bits", "some-ports"},
                 "random bytes; ports that hold what was written but with stuck bits; or "
                 "random bytes at only some of its ports"),
          with_default(integer("irq_rate", spans({to(0, 1000000)}), "interrupt pulses a second"),
                       100),
          text("irqs", 64, "3-7, 9-12, 14, 15", "the interrupt lines it pulses")}},
    };
}

// The buffer has room to spare: the longest 64-bit number takes 20 characters and the terminator.
// So 768 gives "0x300" with hex and "768" without.
std::string number(int64_t v, bool hex) {
    char buf[32];
    std::snprintf(buf, sizeof buf, hex ? "0x%llX" : "%lld", (long long)v);
    return buf;
}

// Optimal string alignment distance.
size_t distance(std::string_view a, std::string_view b) {
    // d[i][j] is the number of edits between the first i letters of a and the first j of b. The
    // whole table is kept, rather than the last row, because a swap looks two rows back.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Against an empty word, every letter costs one edit, which fills the table's first column
    // and, below, its first row.
    for (size_t i = 0; i <= a.size(); i++)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); j++)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); i++)
        for (size_t j = 1; j <= b.size(); j++) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The cheapest of dropping a letter of a, inserting one of b, or putting one in place
            // of the other, which is free when they match.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbouring letters exchanged count as one edit, not two: "iqr" is 1 away from
            // "irq", being d[1][1] + 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// Folds ASCII letters alone. Unlike std::tolower it does not depend on the locale and is defined
// for a negative char, which a byte above 0x7F can be.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

// The match is exact, letter case included. The pointer leads into this TypeSpec's keys, so it
// lasts no longer than they do; null means the type has no such key.
const KeySpec *TypeSpec::find_key(std::string_view key) const {
    for (const KeySpec &k : keys)
        if (k.name == key) return &k;
    return nullptr;
}

// Built on the first call and then shared, so the reference stays good for the rest of the run.
// MachineFile::address_bits starts at the same default of 10, and the two have to be changed
// together.
const KeySpec &address_bits_key() {
    static const KeySpec k = [] {
        return with_default(integer("address_bits", values({10, 16}),
                                    "address lines the boards decode: 10 as "
                                    "on a real AT, 16 as on an emulator"),
                            10);
    }();
    return k;
}

// The default here repeats the initial value of MachineFile::irq9_redirect, so the two have to
// agree.
const KeySpec &irq9_redirect_key() {
    static const KeySpec k = boolean("irq9_redirect", true,
                                     "the BIOS passes IRQ 9 on to IRQ 2's handler (INT 0Ah), as "
                                     "the AT BIOS does");
    return k;
}

const KeySpec &description_key() {
    static const KeySpec k = text("description", 0, "", "what the machine is, for the reader");
    return k;
}

// build_types copies this key into the types that have emulated ranges. It has a static of its
// own, so calling it while machine_types is still building its table is fine.
const KeySpec &jumpers_key() {
    static const KeySpec k = boolean("jumpers", true,
                                     "false: an emulator's board, which takes every setting of "
                                     "the emulated ranges, not only the real card's jumpers");
    return k;
}

// The bounds are tested first, so the remainder is never taken of a negative number. Steps count
// from each span's own min, not from zero, and a step must not be 0. An empty range contains
// nothing.
bool Range::contains(int64_t v) const {
    for (const Span &s : spans)
        if (v >= s.min && v <= s.max && (v - s.min) % s.step == 0) return true;
    return false;
}

// Spans may be listed in any order, so all are looked at. The range must have at least one span,
// as front() of an empty vector is undefined.
int64_t Range::first() const {
    int64_t v = spans.front().min;
    for (const Span &s : spans)
        v = std::min(v, s.min);
    return v;
}

// Gives the largest max as written, without checking that the steps land on it, so a span should
// end on a value it contains. As with first(), the range must not be empty.
int64_t Range::last() const {
    int64_t v = spans.front().max;
    for (const Span &s : spans)
        v = std::max(v, s.max);
    return v;
}

// These types are matched by name, so renaming their rows in build_types means changing this test
// too. Every other type counts as a card.
bool on_system_board(std::string_view type) {
    return type == "keyboard" || type == "fixed";
}

// The table is const and never grows once built, which is what keeps the pointers from find_type
// valid until the program ends.
const std::vector<TypeSpec> &machine_types() {
    static const std::vector<TypeSpec> types = build_types();
    return types;
}

const TypeSpec *find_type(std::string_view name) {
    for (const TypeSpec &t : machine_types())
        if (t.name == name) return &t;
    return nullptr;
}

// Returns the candidate in its own spelling, or an empty string when none is close enough or there
// are no candidates.
std::string nearest(std::string_view word, const std::vector<std::string> &candidates) {
    // No name is longer than a few dozen letters: a longer word is near
    // none of them, and comparing it would cost its length times theirs.
    constexpr size_t kLongestWord = 64;
    if (word.size() > kLongestWord) return "";
    // Distances are measured on lower-case copies, while the word as written is kept for the
    // comparison that charges for a difference of case.
    std::string folded(word);
    std::transform(folded.begin(), folded.end(), folded.begin(), lower);
    std::string best;
    size_t best_distance = 0;
    for (const std::string &c : candidates) {
        std::string c_folded = c;
        std::transform(c_folded.begin(), c_folded.end(), c_folded.begin(), lower);
        // A difference of letter case alone counts as half an edit.
        size_t d = 2 * distance(folded, c_folded) + (c != word);
        // Distances are doubled to make room for that half edit: for "NE2000", the candidate
        // "ne2000" scores 1 and "ne1000" scores 3. Only a strictly smaller score replaces the
        // best, so the earlier candidate wins a tie.
        if (best.empty() || d < best_distance) best = c, best_distance = d;
    }
    // Close enough: at most two edits, or a third of the longer word.
    size_t longest = std::max(word.size(), best.size());
    // Halving with integer division drops the half edit again, so case never tips a word over the
    // limit. With 6 letters up to 2 edits pass, with 13 letters up to 4.
    if (best.empty() || best_distance / 2 > std::max<size_t>(2, longest / 3)) return "";
    return best;
}

// The wording follows the spans in their listed order: the slot key gives "one of 8, 16",
// card_port gives "0x200..0x3E0 in steps of 0x20".
std::string describe_range(const Range &r, bool hex) {
    // One true interval among the spans is enough to drop "one of", as in hp_mem's "0x0,
    // 0xA0000..0xFF000 in steps of 0x1000".
    bool singles =
        std::all_of(r.spans.begin(), r.spans.end(), [](const Span &s) { return s.min == s.max; });
    std::string text = singles ? "one of" : "";
    for (size_t i = 0; i < r.spans.size(); i++) {
        const Span &s = r.spans[i];
        // The first item needs a space only when "one of" stands before it.
        text += i ? ", " : singles ? " " : "";
        text += number(s.min, hex);
        if (s.max != s.min) text += ".." + number(s.max, hex);
        if (s.step != 1) text += " in steps of " + number(s.step, hex);
    }
    return text;
}

// Built in two parts: what the key accepts, then whether it is required or what it defaults to.
// The card_id key comes out as "integer 0x0..0xFFFF (default 0x534)".
std::string describe_key(const KeySpec &k) {
    std::string s;
    switch (k.kind) {
    case Kind::Integer:
        s = describe_range(k.range, k.hex);
        // Relies on describe_range starting a list of single values with exactly these words; if
        // that wording changes, lists would read "integer one of".
        if (s.rfind("one of", 0) != 0) s = "integer " + s;
        break;
    case Kind::Boolean:
        s = "true or false";
        break;
    case Kind::String:
        s = "string";
        if (k.max_length) s += " of at most " + std::to_string(k.max_length) + " characters";
        break;
    case Kind::Mac:
        s = "station address like \"00:00:E8:1A:2B:3C\"";
        break;
    case Kind::Choice:
        s = "one of";
        for (size_t i = 0; i < k.choices.size(); i++)
            s += (i ? ", \"" : " \"") + k.choices[i] + "\"";
        break;
    }
    // A required key has no default worth showing, so it ends here and the switch below sees
    // optional keys alone.
    if (k.required) return s + ", required";
    switch (k.kind) {
    case Kind::Integer:
        return s + " (default " + number(k.default_int, k.hex) + ")";
    case Kind::Boolean:
        return s + " (default " + (k.default_int ? "true" : "false") + ")";
    // Strings and choices both keep their default in default_text. It is shown in quotes, so an
    // empty default or trailing spaces, as in the CD-ROM drive's padded names, can be seen.
    default:
        return s + " (default \"" + k.default_text + "\")";
    }
}

} // namespace vantorel
