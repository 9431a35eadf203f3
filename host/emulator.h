// The emulator check: the configuration that makes another PC emulator
// build the machine a machine file describes, so that the program can be
// run there and its census compared with the simulator's.
#pragma once

#include "host/machine_file.h"

#include <string>

namespace vantorel {

// What an emulator run needs besides the machine itself.
struct EmulatorRun {
    std::string image = "vantorel.img";    // the boot floppy
    std::string debugcon = "debugcon.txt"; // where port 0xE9's bytes are written
};

// QEMU's command line for the machine (-M isapc, one -device per board,
// -debugcon), shell-quoted on one line. A board that QEMU cannot build is
// refused with a sim::ConfigError naming it and its line in the file.
std::string qemu_command(const MachineFile &file, const EmulatorRun &run);

// The Bochs configuration file for the machine; refusals as for QEMU.
std::string bochs_config(const MachineFile &file, const EmulatorRun &run);

} // namespace vantorel
