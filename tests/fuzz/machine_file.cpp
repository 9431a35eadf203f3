// Fuzz target: the machine-file reader and builder. Any text must end in a
// machine or in a refusal (sim::ConfigError); anything else, an exception
// of another kind, a crash or a sanitizer's finding, is a fault.
#include "host/machine_file.h"
#include "sim/machine.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        vantorel::MachineFile file = vantorel::parse_machine(text, "fuzz.toml");
        sim::Machine m;
        vantorel::build_machine(file, m);
    } catch (const sim::ConfigError &) {
    }
    return 0;
}
