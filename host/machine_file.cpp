#include "machine_file.h"

#include "schema.h"
#include "sim/dma_pages.h"

#include <toml++/toml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vantorel {

const char *const default_machine_name = "<default machine>";
const char *const standard_input_name = "<standard input>";

std::string printable(std::string_view text) {
    std::string s;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        }
    }
    return s;
}

namespace {

// What no machine file needs, refused before the text reaches the TOML
// library: a file of more than 1 MiB (the largest example is a few hundred
// bytes), and keys or table headers of more than a few dotted parts (the
// library follows each part with a recursive call).
constexpr size_t kMaxFileSize = 1 << 20;
constexpr int kMaxKeyParts = 8;

[[noreturn]] void fail(const std::string &file, int line, const std::string &what) {
    throw sim::ConfigError(file + ":" + std::to_string(line) + ": " + what);
}

int line_of(const toml::node &n) {
    return int(n.source().begin.line);
}
int line_of(const toml::key &k) {
    return int(k.source().begin.line);
}

const char *kind_of(const toml::node &n) {
    switch (n.type()) {
    case toml::node_type::table:
        return "a table";
    case toml::node_type::array:
        return "an array";
    case toml::node_type::string:
        return "a string";
    case toml::node_type::integer:
        return "an integer";
    case toml::node_type::floating_point:
        return "a floating-point number";
    case toml::node_type::boolean:
        return "a boolean";
    case toml::node_type::date:
        return "a date";
    case toml::node_type::time:
        return "a time";
    case toml::node_type::date_time:
        return "a date-time";
    default:
        return "nothing";
    }
}

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

std::string number(int64_t v, bool in_hex) {
    char buf[32];
    std::snprintf(buf, sizeof buf, in_hex && v >= 0 ? "0x%llX" : "%lld", (long long)v);
    return buf;
}

// An integer as the file writes it: in hex, octal or binary when it is
// written so.
std::string as_written(const toml::value<int64_t> &n) {
    constexpr auto kBase = toml::value_flags::format_as_binary |
                           toml::value_flags::format_as_octal |
                           toml::value_flags::format_as_hexadecimal;
    const int64_t v = n.get();
    const toml::value_flags base = n.flags() & kBase;
    if (v < 0 || base == toml::value_flags::none) return number(v, false);
    if (base == toml::value_flags::format_as_hexadecimal) return number(v, true);
    if (base == toml::value_flags::format_as_octal) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "0o%llo", (unsigned long long)v);
        return buf;
    }
    std::string bits;
    for (uint64_t u = uint64_t(v); u; u >>= 1)
        bits.insert(bits.begin(), char('0' + (u & 1)));
    return "0b" + (bits.empty() ? std::string("0") : bits);
}

// A word of the file echoed in a message: cut when it is long, and
// printable().
std::string shown(std::string_view word) {
    constexpr size_t kLongest = 40, kKept = 32;
    if (word.size() <= kLongest) return printable(word);
    return printable(word.substr(0, kKept)) + "... (" + std::to_string(word.size()) +
           " characters)";
}

std::string suggestion(std::string_view word, const std::vector<std::string> &candidates) {
    std::string best = nearest(word, candidates);
    return best.empty() ? "" : "; did you mean '" + best + "'?";
}

// Refuses keys and table headers of more than kMaxKeyParts dotted parts.
// Strings and comments are skipped; a part is a run of bare-key characters
// or a quoted string, so a float or a time counts as at most two parts.
void check_key_parts(std::string_view text, const std::string &name) {
    int line = 1, parts = 0;
    bool in_bare = false, after_part = false, after_dot = false;
    auto is_bare = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    };
    auto part = [&] {
        parts = after_dot ? parts + 1 : 1;
        after_part = true, after_dot = false;
        if (parts > kMaxKeyParts)
            fail(name, line,
                 "a key of more than " + std::to_string(kMaxKeyParts) +
                     " dotted parts; machine files use keys of one part");
    };
    size_t i = 0;
    // Skips the string that opens at text[i]; leaves i after its end.
    auto skip_string = [&] {
        const char quote = text[i];
        const std::string triple(3, quote);
        const bool multi = text.substr(i, 3) == triple, escapes = quote == '"';
        i += multi ? 3 : 1;
        for (; i < text.size(); i++) {
            char c = text[i];
            if (c == '\n') {
                line++;
                if (!multi) return; // unterminated: the parser says so
            } else if (escapes && c == '\\') {
                if (++i < text.size() && text[i] == '\n') line++;
            } else if (c == quote && (!multi || text.substr(i, 3) == triple)) {
                i += multi ? 3 : 1;
                return;
            }
        }
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            part();
            in_bare = false;
            skip_string();
            continue;
        }
        if (is_bare(c)) {
            if (!in_bare) part();
            in_bare = true;
        } else if (c == ' ' || c == '\t') {
            in_bare = false;
        } else if (c == '.' && after_part) {
            in_bare = false, after_part = false, after_dot = true;
        } else {
            if (c == '#')
                while (i + 1 < text.size() && text[i + 1] != '\n')
                    i++;
            if (c == '\n') line++;
            parts = 0, in_bare = false, after_part = false, after_dot = false;
        }
        i++;
    }
}

// The entries of a table in the order they stand in the file, so that the
// first fault reported is the first one in the text.
std::vector<std::pair<const toml::key *, const toml::node *>> in_file_order(const toml::table &t) {
    std::vector<std::pair<const toml::key *, const toml::node *>> v;
    for (auto &&[k, n] : t)
        v.emplace_back(&k, &n);
    std::stable_sort(v.begin(), v.end(), [](auto &a, auto &b) {
        auto pa = a.first->source().begin, pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return v;
}

// Why an integer out of its key's range was refused, and what would be
// taken: the real board's rule, what an emulator's board takes, and the
// address a segment written for a memory address stands for.
std::string refusal_reasons(const KeySpec &k, int64_t v, bool emulated) {
    std::string s;
    if (!emulated && !k.rule.empty()) s += "; " + k.rule;
    if (!emulated && !k.emulated.spans.empty())
        s += "; an emulator's board ('" + jumpers_key().name + "' = false) takes " +
             describe_range(k.emulated, k.hex);
    const Range &range = emulated ? k.emulated : k.range;
    // The report shows a board's memory as a segment (mem=0xD000), which
    // is easily written back as an address.
    if (k.name == "mem" && v > 0 && v < 0x10000 && range.contains(v * 16))
        s += "; did you mean " + number(v * 16, true) + "? 'mem' is an address, not a segment";
    return s;
}

// Checks one value against its key's kind and allowed values; an integer
// against the real board's range, or the emulated one when `emulated`.
sim::DeviceConfig::Value check_value(const KeySpec &schema_key, const toml::node &n,
                                     const std::string &where, bool emulated = false) {
    auto wrong_kind = [&](const char *wanted) -> sim::DeviceConfig::Value {
        throw sim::ConfigError(where + "'" + schema_key.name + "' must be " + wanted + ", not " +
                               kind_of(n));
    };
    switch (schema_key.kind) {
    case Kind::Integer: {
        if (!n.is_integer()) return wrong_kind("an integer");
        int64_t v = n.as_integer()->get();
        std::string value = "'" + schema_key.name + "' = " + as_written(*n.as_integer());
        const Range &range = emulated ? schema_key.emulated : schema_key.range;
        if (!range.contains(v)) {
            bool listed = std::all_of(range.spans.begin(), range.spans.end(),
                                      [](const Span &s) { return s.min == s.max; });
            std::string taken = describe_range(range, schema_key.hex);
            std::string what = listed ? " is not " + taken
                               : v < range.first() || v > range.last()
                                   ? " is out of range (" + taken + ")"
                                   : " is not one of " + taken;
            throw sim::ConfigError(where + value + what + refusal_reasons(schema_key, v, emulated));
        }
        return v;
    }
    case Kind::Boolean:
        if (!n.is_boolean()) return wrong_kind("true or false");
        return n.as_boolean()->get();
    case Kind::String: {
        if (!n.is_string()) return wrong_kind("a string");
        const std::string &s = n.as_string()->get();
        if (schema_key.max_length && s.size() > schema_key.max_length)
            throw sim::ConfigError(where + "'" + schema_key.name + "' is longer than " +
                                   std::to_string(schema_key.max_length) + " characters");
        for (char c : s)
            if (c < 0x20 || c > 0x7E)
                throw sim::ConfigError(where + "'" + schema_key.name +
                                       "' must hold printable ASCII characters only");
        return s;
    }
    case Kind::Mac: {
        if (!n.is_string()) return wrong_kind("a station address string");
        const std::string &s = n.as_string()->get();
        sim::Mac mac;
        if (!sim::parse_mac(s, mac))
            throw sim::ConfigError(
                where + "'" + schema_key.name +
                "' must be a station address like \"00:00:E8:1A:2B:3C\", not \"" + shown(s) + "\"");
        return s;
    }
    case Kind::Choice: {
        if (!n.is_string()) return wrong_kind("a string");
        const std::string &s = n.as_string()->get();
        if (std::find(schema_key.choices.begin(), schema_key.choices.end(), s) ==
            schema_key.choices.end()) {
            std::string list;
            for (const std::string &c : schema_key.choices)
                list += (list.empty() ? "\"" : ", \"") + c + "\"";
            std::string best = nearest(s, schema_key.choices);
            throw sim::ConfigError(where + "'" + schema_key.name + "' = \"" + shown(s) +
                                   "\" is not one of " + list +
                                   (best.empty() ? "" : "; did you mean \"" + best + "\"?"));
        }
        return s;
    }
    }
    return {};
}

sim::DeviceConfig read_device(const toml::node &entry, const std::string &file) {
    int line = line_of(entry);
    const toml::table *t = entry.as_table();
    if (!t) fail(file, line, "each 'device' must be a table, not " + std::string(kind_of(entry)));
    const toml::node *type_node = t->get("type");
    if (!type_node) fail(file, line, "device without a 'type'");
    if (!type_node->is_string())
        fail(file, line_of(*type_node),
             "'type' must be a string, not " + std::string(kind_of(*type_node)));
    const std::string &type = type_node->as_string()->get();
    const TypeSpec *schema_key = find_type(type);
    if (!schema_key) {
        std::vector<std::string> names;
        for (const TypeSpec &s : machine_types())
            names.push_back(s.name);
        std::string hint = suggestion(type, names);
        if (hint.empty()) {
            hint = "; the types are";
            for (size_t i = 0; i < names.size(); i++)
                hint += (i ? ", " : " ") + names[i];
        }
        fail(file, line_of(*type_node), "unknown type '" + shown(type) + "'" + hint);
    }

    sim::DeviceConfig config(file, line, type);
    std::vector<std::string> keys;
    for (const KeySpec &k : schema_key->keys)
        keys.push_back(k.name);
    if (!on_system_board(type)) keys.push_back(address_bits_key().name);
    // Whether the board is an emulator's: read first, as it decides the
    // ranges of the keys before it as well as after.
    bool emulated = false;
    if (const KeySpec *j = schema_key->find_key(jumpers_key().name))
        if (const toml::node *n = t->get(j->name))
            emulated = !std::get<bool>(
                check_value(*j, *n, file + ":" + std::to_string(line_of(*n)) + ": " + type + ": "));
    for (auto [key, node] : in_file_order(*t)) {
        if (key->str() == "type") continue;
        int key_line = line_of(*key);
        std::string where = file + ":" + std::to_string(key_line) + ": " + type + ": ";
        const KeySpec *k = schema_key->find_key(key->str());
        if (!k && key->str() == address_bits_key().name) {
            if (on_system_board(type))
                throw sim::ConfigError(where + "'address_bits' does not apply: no board in a slot "
                                               "decodes these ports, they are decoded in full");
            k = &address_bits_key();
        }
        if (!k) {
            std::string hint = suggestion(key->str(), keys);
            if (key->str() == irq9_redirect_key().name || key->str() == description_key().name)
                hint = "; it is a key of the whole machine: write it at the top of the file, "
                       "before the first [[device]]";
            else if (key->str() == jumpers_key().name)
                hint = "; no emulator builds this board in more settings than the real card's";
            else if (hint.empty() && schema_key->keys.empty())
                hint = "; this type takes no keys";
            throw sim::ConfigError(where + "unknown key '" + shown(key->str()) + "'" + hint);
        }
        config.set(k->name, check_value(*k, *node, where, emulated && !k->emulated.spans.empty()),
                   key_line);
    }
    for (const KeySpec &k : schema_key->keys) {
        if (config.has(k.name)) continue;
        if (k.required) fail(file, line, type + ": missing required key '" + k.name + "'");
        if (k.kind == Kind::Integer)
            config.set(k.name, k.default_int, 0);
        else if (k.kind == Kind::Boolean)
            config.set(k.name, k.default_int != 0, 0);
        else
            config.set(k.name, k.default_text, 0);
    }
    return config;
}

std::string port_span(const sim::IoRange &r) {
    return "ports " + hex(r.first) + "-" + hex(uint32_t(r.first) + r.count - 1);
}
std::string mem_span(const sim::MemRange &r) {
    return "memory " + hex(r.first) + "-" + hex(r.first + r.count - 1);
}
bool overlap(const sim::IoRange &a, const sim::IoRange &b) {
    return a.count && b.count && uint32_t(a.first) < uint32_t(b.first) + b.count &&
           uint32_t(b.first) < uint32_t(a.first) + a.count;
}
// Whether two boards answer at a common port, each reached at every port
// that its decoder folds onto its range. The masks are nested (A0-A9 or all
// sixteen lines) and each range lies within its own mask, so the wider
// decoder's ports, folded by the narrower one, are all there is to check;
// folded, they repeat after the narrower decoder's span.
bool overlap(const sim::IoRange &a, uint16_t mask_a, const sim::IoRange &b, uint16_t mask_b) {
    if (mask_a == mask_b) return overlap(a, b);
    const sim::IoRange &wide = mask_a > mask_b ? a : b, &narrow = mask_a > mask_b ? b : a;
    uint16_t narrow_mask = mask_a > mask_b ? mask_b : mask_a;
    uint32_t end = uint32_t(wide.first) + std::min<uint32_t>(wide.count, narrow_mask + 1u);
    for (uint32_t p = wide.first; p < end; p++)
        if (narrow.contains(uint16_t(p & narrow_mask))) return true;
    return false;
}
bool overlap(const sim::MemRange &a, const sim::MemRange &b) {
    return a.count && b.count && uint64_t(a.first) < uint64_t(b.first) + b.count &&
           uint64_t(b.first) < uint64_t(a.first) + a.count;
}

} // namespace

MachineFile parse_machine(std::string_view text, const std::string &file_name) {
    // The name as every message and generated file shows it.
    const std::string name = printable(file_name);
    check_key_parts(text, name);
    toml::table root;
    try {
        root = toml::parse(text, std::string_view(name));
    } catch (const toml::parse_error &e) {
        fail(name, int(e.source().begin.line),
             "syntax error at column " + std::to_string(e.source().begin.column) + ": " +
                 std::string(e.description()));
    }

    MachineFile result;
    result.name = name;
    const toml::array *devices = nullptr;
    for (auto [key, node] : in_file_order(root)) {
        if (key->str() == description_key().name) {
            if (!node->is_string())
                fail(name, line_of(*key),
                     "'description' must be a string, not " + std::string(kind_of(*node)));
            result.description = node->as_string()->get();
        } else if (key->str() == address_bits_key().name) {
            std::string where = name + ":" + std::to_string(line_of(*key)) + ": ";
            result.address_bits =
                int(std::get<int64_t>(check_value(address_bits_key(), *node, where)));
        } else if (key->str() == irq9_redirect_key().name) {
            std::string where = name + ":" + std::to_string(line_of(*key)) + ": ";
            result.irq9_redirect = std::get<bool>(check_value(irq9_redirect_key(), *node, where));
        } else if (key->str() == "device") {
            devices = node->as_array();
            if (!devices)
                fail(name, line_of(*key),
                     "'device' must be an array of [[device]] tables, not " +
                         std::string(kind_of(*node)));
        } else {
            std::string hint =
                suggestion(key->str(), {"description", "address_bits", "irq9_redirect", "device"});
            bool board_key = key->str() == "type";
            for (const TypeSpec &t : machine_types())
                board_key |= t.find_key(key->str()) != nullptr;
            if (hint.empty() && board_key)
                hint = "; it is a key of a board: write it under that board's [[device]]";
            fail(name, line_of(*key),
                 "unknown key '" + shown(key->str()) + "'" +
                     (hint.empty() ? "; the file holds 'description', 'address_bits', "
                                     "'irq9_redirect' and [[device]] tables"
                                   : hint));
        }
    }
    if (!devices || devices->empty())
        fail(name, devices ? line_of(*devices) : 1,
             "no [[device]] tables: the machine has no boards");
    for (const toml::node &entry : *devices)
        result.devices.push_back(read_device(entry, name));
    return result;
}

MachineFile read_machine_file(const std::string &path) {
    // Standard input as the file is read as it comes; anything else must be
    // a regular file, so that neither a FIFO without a writer nor a device
    // such as /dev/zero is read. The file is opened without blocking, as
    // opening a FIFO would wait for its writer.
    const bool from_stdin = path == "-";
    const std::string name = from_stdin ? standard_input_name : printable(path);
    int fd = from_stdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw sim::ConfigError(name + ": cannot open: " + std::strerror(errno));
    struct stat st;
    if (!from_stdin) {
        int stat_err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
        if (stat_err || !S_ISREG(st.st_mode)) {
            close(fd);
            throw sim::ConfigError(name + ": cannot read: " +
                                   (stat_err ? std::strerror(stat_err) : "not a regular file"));
        }
    }
    std::string text;
    char buf[4096];
    int err = 0;
    while (text.size() <= kMaxFileSize) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        text.append(buf, size_t(n));
    }
    if (!from_stdin) close(fd);
    if (err) throw sim::ConfigError(name + ": cannot read: " + std::strerror(err));
    if (text.size() > kMaxFileSize) {
        int line = 1 + int(std::count(text.begin(), text.begin() + kMaxFileSize, '\n'));
        fail(name, line, "the file goes on past 1 MiB; no machine file is that long");
    }
    return parse_machine(text, from_stdin ? name : path);
}

void build_machine(const MachineFile &file, sim::Machine &m, const ModelLookup &lookup) {
    if (file.devices.size() > sim::Machine::kMaxBoards)
        fail(file.name, file.devices[sim::Machine::kMaxBoards].line(),
             "one board too many: a machine holds at most " +
                 std::to_string(sim::Machine::kMaxBoards) +
                 " (a PC/AT has eight slots; each function of a card, a chipset's registers and "
                 "a fault injector are a board each)");
    // Every pulse of a chaos board is two events on the virtual clock and
    // most end in an interrupt that the census then takes: past a few
    // million pulses a second, all boards together, the census of a storm
    // runs for minutes of host time. Four million leaves room for three
    // boards at their highest rate.
    constexpr int64_t kMostChaosPulses = 4'000'000;
    int64_t chaos_pulses = 0;
    for (const sim::DeviceConfig &c : file.devices) {
        if (c.type() != "chaos" || !c.has("irq_rate")) continue;
        chaos_pulses += c.integer("irq_rate");
        if (chaos_pulses > kMostChaosPulses)
            fail(file.name, c.line(),
                 "the chaos boards' interrupt pulses come to " + std::to_string(chaos_pulses) +
                     " a second with this one, more than the " + std::to_string(kMostChaosPulses) +
                     " a machine takes");
    }
    struct Built {
        const sim::DeviceConfig *config;
        std::unique_ptr<sim::Device> board;
    };
    std::vector<Built> built;
    for (const sim::DeviceConfig &c : file.devices) {
        const sim::ModelFactory *factory = lookup(c.type());
        if (!factory)
            fail(file.name, c.line(), "type '" + c.type() + "' has no simulation model yet");
        std::unique_ptr<sim::Device> board = (*factory)(c);
        if (!board) fail(file.name, c.line(), "the model of type '" + c.type() + "' built nothing");
        board->set_address_bits(c.has("address_bits") ? int(c.integer("address_bits"))
                                                      : file.address_bits);
        built.push_back({&c, std::move(board)});
    }

    // The system board's own chips answer at fixed ports that no card may
    // take; conventional memory is the system board's too.
    sim::DmaPages dma_pages;
    const sim::Device *system_chips[] = {&m.master_pic(), &m.slave_pic(), &m.pit(), &dma_pages};
    const sim::MemRange ram{0, 0xA0000};

    for (size_t i = 0; i < built.size(); i++) {
        const sim::Device &b = *built[i].board;
        std::string where = file.name + ":" + std::to_string(built[i].config->line()) + ": ";
        uint16_t mask = b.port_mask();
        for (const sim::IoRange &r : b.io_ranges()) {
            if (uint32_t(r.first) + r.count - 1 > mask)
                throw sim::ConfigError(where + port_span(r) + " of " + b.describe() +
                                       " lie above " + hex(mask) + ", the last port that the " +
                                       std::to_string(std::popcount(mask)) +
                                       " address lines the board decodes reach; with "
                                       "'address_bits' = 16 it decodes all sixteen");
            for (const sim::Device *chip : system_chips)
                for (const sim::IoRange &s : chip->io_ranges())
                    if (overlap(r, mask, s, chip->port_mask()))
                        throw sim::ConfigError(where + port_span(r) + " of " + b.describe() +
                                               " overlap " + port_span(s) +
                                               " of the system board's " + chip->describe());
            // A board that shares its ports (a fault injector) may sit on
            // any other, and any other on it.
            for (size_t j = 0; j < i; j++) {
                if (b.shares_ports() || built[j].board->shares_ports()) continue;
                for (const sim::IoRange &o : built[j].board->io_ranges())
                    if (overlap(r, mask, o, built[j].board->port_mask()))
                        throw sim::ConfigError(
                            where + port_span(r) + " of " + b.describe() + " overlap " +
                            port_span(o) + " of " + built[j].board->describe() + " on line " +
                            std::to_string(built[j].config->line()) +
                            (mask != built[j].board->port_mask()
                                 ? " where the board with fewer address lines answers at "
                                   "the other's ports"
                                 : ""));
            }
        }
        for (const sim::MemRange &r : b.mem_ranges()) {
            if (overlap(r, ram))
                throw sim::ConfigError(where + mem_span(r) + " of " + b.describe() +
                                       " overlaps the system board's 640 KB of RAM (" +
                                       mem_span(ram) + ")");
            for (size_t j = 0; j < i; j++)
                for (const sim::MemRange &o : built[j].board->mem_ranges())
                    if (overlap(r, o))
                        throw sim::ConfigError(where + mem_span(r) + " of " + b.describe() +
                                               " overlaps " + mem_span(o) + " of " +
                                               built[j].board->describe() + " on line " +
                                               std::to_string(built[j].config->line()));
        }
    }

    for (Built &b : built)
        m.add(std::move(b.board));
    m.bios().set_irq9_redirect(file.irq9_redirect);
    m.power_on();
}

namespace {
// A key as --models lists it: its name and what it takes, the emulated
// range when it has one, its help.
std::string key_lines(const KeySpec &k) {
    auto line = [](const std::string &name, const std::string &text) {
        return "    " + name + std::string(name.size() < 12 ? 13 - name.size() : 1, ' ') + text +
               "\n";
    };
    std::string s = line(k.name, describe_key(k));
    if (!k.emulated.spans.empty())
        s += line("", "emulated: " + describe_range(k.emulated, k.hex) + " (with '" +
                          jumpers_key().name + "' = false)");
    return s + line("", k.help);
}
} // namespace

std::string describe_models(const ModelLookup &lookup) {
    std::string s;
    for (const TypeSpec &t : machine_types()) {
        s += t.name + std::string(t.name.size() < 12 ? 13 - t.name.size() : 1, ' ') + t.help +
             (lookup(t.name) ? "" : " (no model yet)") + "\n";
        for (const KeySpec &k : t.keys)
            s += key_lines(k);
    }
    std::string others;
    for (const TypeSpec &t : machine_types())
        if (on_system_board(t.name)) others += (others.empty() ? " but " : " and ") + t.name;
    s += "\nThe top-level keys; every type" + others +
         " also takes address_bits for that board alone:\n";
    for (const KeySpec *k : {&description_key(), &address_bits_key(), &irq9_redirect_key()})
        s += key_lines(*k);
    return s;
}

} // namespace vantorel
