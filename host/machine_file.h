// Machine files: TOML text that lists the boards of a simulated PC/AT, one
// [[device]] table each. Reading checks every entry against the schema and
// fills in the defaults; building makes each board through its model and
// fits the boards into a machine. Every refusal is a sim::ConfigError whose
// message names the file, the line and what is wrong.
#pragma once

#include "sim/machine.h"
#include "sim/model_registry.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// The embedded default machine (generated from machines/default.toml).
extern const char *const default_machine_toml;
// The name the default machine goes by in messages.
extern const char *const default_machine_name;
// The name standard input goes by in messages, when the path is "-".
extern const char *const standard_input_name;

struct MachineFile {
    std::string name; // file name, as messages give it
    std::string description;
    int address_bits = 10;     // the boards' decoding unless one says otherwise
    bool irq9_redirect = true; // the BIOS passes IRQ 9 on to INT 0Ah
    std::vector<sim::DeviceConfig> devices;
};

// The default machine as parse_machine reads default_machine_toml: read
// when the program is built (host/tools/embed_machine.cpp), so that its
// census parses nothing.
MachineFile default_machine();

// A word of a file, or a file's name, as a message or a generated file
// shows it: cut when it is long, bytes that are not printable ASCII written
// as \xNN, so that nothing reaches a terminal as a control sequence or
// starts a line of its own.
std::string shown(std::string_view word);

// Parses machine-file text; `name` is what messages call the file.
MachineFile parse_machine(std::string_view text, const std::string &name);
// Reads and parses the file at `path`: a regular file of at most 1 MiB, or
// standard input when `path` is "-".
MachineFile read_machine_file(const std::string &path);

using ModelLookup = std::function<const sim::ModelFactory *(std::string_view type)>;

// Builds every board of `file` through the model that `lookup` finds for its
// type, refuses boards whose ports or memory overlap each other or the
// system board's, then fits them into `m` and powers it on. Nothing is
// fitted when any board is refused.
void build_machine(const MachineFile &file, sim::Machine &m,
                   const ModelLookup &lookup = sim::find_model);

// The device types and their keys, as `--models` lists them; types that
// `lookup` finds no model for are marked.
std::string describe_models(const ModelLookup &lookup = sim::find_model);

} // namespace vantorel
