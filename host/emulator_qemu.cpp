#include "host/emulator.h"

namespace vantorel {

// Placeholder until the QEMU command line is written: refuses every machine.
std::string qemu_command(const MachineFile &file, const EmulatorRun &) {
    throw sim::ConfigError(file.name + ": the QEMU command line is not built yet");
}

} // namespace vantorel
