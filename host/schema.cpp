#include "schema.h"

#include <algorithm>
#include <cstdio>

namespace vantorel {

namespace {

constexpr int64_t kMaxPort = 0xFFFF, kMaxIrq = 15, kMaxByte = 0xFF, kMaxMem = 0xFFFFFF;

KeySpec key(std::string name, Kind kind, bool required) {
    KeySpec k;
    k.name = std::move(name);
    k.kind = kind;
    k.required = required;
    return k;
}

KeySpec integer(std::string name, int64_t max, std::string help, bool hex = false) {
    KeySpec k = key(std::move(name), Kind::Integer, true);
    k.max = max;
    k.hex = hex;
    k.help = std::move(help);
    return k;
}

KeySpec with_default(KeySpec k, int64_t value) {
    k.required = false;
    k.default_int = value;
    return k;
}

KeySpec port() {
    return integer("port", kMaxPort, "I/O base port", true);
}
KeySpec irq() {
    return integer("irq", kMaxIrq, "interrupt line");
}
KeySpec mem() {
    return integer("mem", kMaxMem, "physical address of the shared memory", true);
}
KeySpec byte(std::string name, int64_t value, std::string help) {
    return with_default(integer(std::move(name), kMaxByte, std::move(help), true), value);
}

KeySpec boolean(std::string name, bool value, std::string help) {
    KeySpec k = key(std::move(name), Kind::Boolean, false);
    k.default_int = value;
    k.help = std::move(help);
    return k;
}

KeySpec mac() {
    KeySpec k = key("mac", Kind::Mac, true);
    k.help = "station address";
    return k;
}

KeySpec choice(std::string name, std::vector<std::string> choices, std::string help) {
    KeySpec k = key(std::move(name), Kind::Choice, false);
    k.default_text = choices.front();
    k.choices = std::move(choices);
    k.help = std::move(help);
    return k;
}

KeySpec choice(std::string name, std::vector<std::string> choices, std::string value,
               std::string help) {
    KeySpec k = choice(std::move(name), std::move(choices), std::move(help));
    k.default_text = std::move(value);
    return k;
}

KeySpec text(std::string name, size_t max_length, std::string value, std::string help) {
    KeySpec k = key(std::move(name), Kind::String, false);
    k.max_length = max_length;
    k.default_text = std::move(value);
    k.help = std::move(help);
    return k;
}

std::vector<TypeSpec> build_types() {
    KeySpec signature = boolean("signature", true, "PROM bytes 14 and 15 hold 0x57");
    KeySpec pages = with_default(integer("pages", 255, "pages of 256 bytes of packet memory"), 32);
    pages.values = {32, 64, 128, 255};
    KeySpec pio = boolean("pio", false, "programmed I/O instead of shared memory");
    KeySpec card_id = with_default(integer("card_id", 0xFFFF, "card identifier", true), 0x0534);
    KeySpec count = with_default(integer("count", 256, "number of consecutive ports"), 1);
    count.min = 1;
    // Every board with a DP8390 shipped with National's chip.
    KeySpec controller = choice("controller", {"dp8390", "rtl8019as", "rtl8029as"},
                                "network controller: National's DP8390, or Realtek's "
                                "RTL8019AS or RTL8029AS (which QEMU's NE2000 answers as)");
    KeySpec slot = with_default(integer("slot", 16,
                                        "width of the slot: in an 8-bit slot the "
                                        "board's bus-width bit reads 0"),
                                16);
    slot.values = {8, 16};
    KeySpec printer = boolean("printer", true, "false: the card has no printer port at 0x3BC");
    KeySpec hp_mem = with_default(mem(), 0);
    hp_mem.help = "shared memory address; 0 means programmed I/O";

    return {
        {"vga", "colour text adapter", {}},
        {"mda", "monochrome text adapter", {printer}},
        {"hercules",
         "Hercules graphics card",
         {choice("model", {"hgc", "plus", "incolor"}, "which card of the family"), printer}},
        {"keyboard",
         "keyboard controller and keyboard",
         {with_default(irq(), 1),
          boolean("echo", true, "false: no keyboard on the cable; what is sent to it times out"),
          boolean("echo_ack", false,
                  "the keyboard acknowledges the echo command with 0xFA instead of echoing 0xEE")}},
        {"uart",
         "serial port",
         {port(), irq(),
          choice("model", {"8250", "16450", "16550", "16550A"}, "16550A", "UART chip"),
          boolean("loopback", true, "false: loopback mode does not echo the modem lines")}},
        {"parallel",
         "parallel port",
         {port(), byte("stuck_high", 0, "data bits that always read 1"),
          byte("stuck_low", 0, "data bits that always read 0"),
          boolean("bidirectional", false,
                  "PS/2-style port: control bit 5 turns the data port to input")}},
        {"ne1000", "NE1000 Ethernet card", {port(), irq(), mac(), signature, controller}},
        {"ne2000", "NE2000 Ethernet card", {port(), irq(), mac(), signature, controller}},
        {"wd8003",
         "WD8003 Ethernet card",
         {port(), irq(), mem(), mac(),
          boolean("old", false, "registers 0 to 5 mirror the station address"), controller}},
        {"wd8013", "WD8013 Ethernet card", {port(), irq(), mem(), mac(), slot, controller}},
        {"pdi8023",
         "PDI8023 Ethernet card",
         {port(), irq(), mem(), mac(), byte("model_code", 0x0A, "board model code"), controller}},
        {"smc-ultra",
         "SMC Ultra Ethernet card",
         {port(), irq(), mem(), mac(), pages, pio, controller}},
        {"smc-etherez",
         "SMC EtherEZ Ethernet card",
         {port(), irq(), mem(), mac(), pages, pio, controller}},
        {"3c509",
         "3Com EtherLink III Ethernet card",
         {port(), irq(), mac(), choice("media", {"10baseT", "AUI", "BNC"}, "connector in use")}},
        {"icl16i",
         "ICL EtherTeam 16i Ethernet card",
         {port(), irq(), mac(),
          choice("media", {"BNC", "DIX", "TP", "AUTO", "FROM_EPROM"}, "connector in use")}},
        {"hp-plus",
         "HP PC LAN Adapter/16 Plus Ethernet card",
         {port(), irq(), mac(), card_id, hp_mem,
          boolean("bad_checksum", false, "the station address PROM fails its checksum"),
          controller}},
        {"cdu31a",
         "Sony CDU31A CD-ROM drive interface",
         {port(), text("vendor", 8, "SONY    ", "vendor name"),
          text("product", 16, "CDU31A          ", "product name"),
          text("revision", 8, "1.0     ", "product revision"),
          // Caddy loading, eject, LED, 1x speed, buffer size 1.
          byte("config1", 0x4C, "first configuration byte"),
          // Audio and volume.
          byte("config2", 0x09, "second configuration byte")}},
        {"fixed",
         "ports answering a constant byte (a chipset's or an emulator's), writes ignored",
         {port(), count, byte("value", 0xFF, "the byte every read of the ports gives")}},
        {"chaos",
         "fault-injecting board: random answers and interrupts, never a real card",
         {integer("seed", 0xFFFFFFFF, "where its random sequence starts"),
          text("ports", 512,
               "0x60-0x64, 0x100-0x3FF, 0x634-0x637, 0x654-0x657, 0xA79, 0x1F88-0x1F8B, 0x9A01",
               "the ports it answers (the ports the census probes, by default); they may be "
               "any other board's too, the bus then reading the AND of both"),
          choice("mode", {"random", "stuck-bits", "some-ports"},
                 "random bytes; ports that hold what was written but with stuck bits; or "
                 "random bytes at only some of its ports"),
          with_default(integer("irq_rate", 1000000, "interrupt pulses a second"), 100),
          text("irqs", 64, "3-7, 9-12, 14, 15", "the interrupt lines it pulses")}},
    };
}

std::string number(int64_t v, bool hex) {
    char buf[32];
    std::snprintf(buf, sizeof buf, hex ? "0x%llX" : "%lld", (long long)v);
    return buf;
}

// Optimal string alignment distance.
size_t distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); i++)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); j++)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); i++)
        for (size_t j = 1; j <= b.size(); j++) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

const KeySpec *TypeSpec::find_key(std::string_view key) const {
    for (const KeySpec &k : keys)
        if (k.name == key) return &k;
    return nullptr;
}

const KeySpec &address_bits_key() {
    static const KeySpec k = [] {
        KeySpec k = with_default(integer("address_bits", 16,
                                         "address lines the boards decode: 10 as "
                                         "on a real AT, 16 as on an emulator"),
                                 10);
        k.values = {10, 16};
        return k;
    }();
    return k;
}

const KeySpec &irq9_redirect_key() {
    static const KeySpec k = boolean("irq9_redirect", true,
                                     "the BIOS passes IRQ 9 on to IRQ 2's handler (INT 0Ah), as "
                                     "the AT BIOS does");
    return k;
}

bool on_system_board(std::string_view type) {
    return type == "keyboard" || type == "fixed";
}

const std::vector<TypeSpec> &machine_types() {
    static const std::vector<TypeSpec> types = build_types();
    return types;
}

const TypeSpec *find_type(std::string_view name) {
    for (const TypeSpec &t : machine_types())
        if (t.name == name) return &t;
    return nullptr;
}

std::string nearest(std::string_view word, const std::vector<std::string> &candidates) {
    // No name is longer than a few dozen letters: a longer word is near
    // none of them, and comparing it would cost its length times theirs.
    constexpr size_t kLongestWord = 64;
    if (word.size() > kLongestWord) return "";
    std::string folded(word);
    std::transform(folded.begin(), folded.end(), folded.begin(), lower);
    std::string best;
    size_t best_distance = 0;
    for (const std::string &c : candidates) {
        std::string c_folded = c;
        std::transform(c_folded.begin(), c_folded.end(), c_folded.begin(), lower);
        // A difference of letter case alone counts as half an edit.
        size_t d = 2 * distance(folded, c_folded) + (c != word);
        if (best.empty() || d < best_distance) best = c, best_distance = d;
    }
    // Close enough: at most two edits, or a third of the longer word.
    size_t longest = std::max(word.size(), best.size());
    if (best.empty() || best_distance / 2 > std::max<size_t>(2, longest / 3)) return "";
    return best;
}

std::string describe_key(const KeySpec &k) {
    std::string s;
    switch (k.kind) {
    case Kind::Integer:
        if (k.values.empty()) {
            s = "integer " + number(k.min, k.hex) + ".." + number(k.max, k.hex);
        } else {
            s = "one of";
            for (size_t i = 0; i < k.values.size(); i++)
                s += (i ? ", " : " ") + number(k.values[i], k.hex);
        }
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
    if (k.required) return s + ", required";
    switch (k.kind) {
    case Kind::Integer:
        return s + " (default " + number(k.default_int, k.hex) + ")";
    case Kind::Boolean:
        return s + " (default " + (k.default_int ? "true" : "false") + ")";
    default:
        return s + " (default \"" + k.default_text + "\")";
    }
}

} // namespace vantorel
