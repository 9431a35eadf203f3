// What the emulator generators share.
#include "host/emulator.h"

#include "host/schema.h"

#include <cstdio>

namespace vantorel {

std::string hex(int64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", (long long)v);
    return buf;
}

namespace {

sim::DeviceConfig::Value value_of(const sim::DeviceConfig &c, const KeySpec &k) {
    switch (k.kind) {
    case Kind::Integer:
        return c.integer(k.name);
    case Kind::Boolean:
        return c.boolean(k.name);
    default:
        return c.string(k.name);
    }
}

sim::DeviceConfig::Value default_of(const KeySpec &k) {
    switch (k.kind) {
    case Kind::Integer:
        return k.default_int;
    case Kind::Boolean:
        return k.default_int != 0;
    default:
        return k.default_text;
    }
}

std::string shown(const KeySpec &k, const sim::DeviceConfig::Value &v) {
    if (auto *i = std::get_if<int64_t>(&v)) return k.hex ? hex(*i) : std::to_string(*i);
    if (auto *b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    return "\"" + std::get<std::string>(v) + "\"";
}

} // namespace

void check_emulator_keys(const sim::DeviceConfig &c, const char *emulator,
                         std::initializer_list<const char *> taken,
                         std::initializer_list<EmulatorFix> fixes) {
    const TypeSpec *spec = find_type(c.type());
    if (!spec) c.fail("", "not a device type");
    for (const KeySpec &k : spec->keys) {
        bool from_file = false;
        for (const char *t : taken)
            from_file = from_file || k.name == t;
        if (from_file || !c.has(k.name)) continue;
        const EmulatorFix *fix = nullptr;
        for (const EmulatorFix &f : fixes)
            if (k.name == f.key) fix = &f;
        sim::DeviceConfig::Value wanted = fix ? fix->value : default_of(k);
        if (value_of(c, k) == wanted) continue;
        c.fail(k.name, fix ? std::string(fix->refusal)
                           : std::string(emulator) + " can build it only with " + shown(k, wanted));
    }
}

void check_emulator_decoding(const sim::DeviceConfig &c, const MachineFile &file,
                             const char *emulator) {
    if (on_system_board(c.type())) return;
    std::string what = std::string(emulator) + "'s boards decode all sixteen address lines";
    if (c.has("address_bits")) {
        if (c.integer("address_bits") != 16) c.fail("address_bits", what);
    } else if (file.address_bits != 16) {
        c.fail("", what + ": the file must say address_bits = 16");
    }
}

} // namespace vantorel
