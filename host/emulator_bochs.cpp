#include "host/emulator.h"

namespace vantorel {

// Placeholder until the Bochs configuration is written: refuses every
// machine.
std::string bochs_config(const MachineFile &file, const EmulatorRun &) {
    throw sim::ConfigError(file.name + ": the Bochs configuration is not built yet");
}

} // namespace vantorel
