// The emulator check: the configuration that makes another PC emulator
// build the machine a machine file describes, so that the program can be
// run there and its census compared with the simulator's.
#pragma once

#include "host/machine_file.h"

#include <initializer_list>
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

// A number as the generators write ports: "0x" and upper-case hex digits.
std::string hex(int64_t v);

// A key of a board that an emulator does not let one set, and the one value
// the emulator's board has.
struct EmulatorFix {
    const char *key;
    sim::DeviceConfig::Value value;
    const char *refusal; // what is said when the file asks for another value
};

// Refuses the board unless every key that the emulator does not take from
// the file (`taken`) holds the value the emulator's board has: the one
// `fixes` names, or else the key's default (a key the generator does not
// know is one the emulator cannot set).
void check_emulator_keys(const sim::DeviceConfig &c, const char *emulator,
                         std::initializer_list<const char *> taken,
                         std::initializer_list<EmulatorFix> fixes);

// Refuses a board in a slot that the file lets decode fewer than sixteen
// address lines: the emulator's boards compare all sixteen, where a real
// ISA board compares ten.
void check_emulator_decoding(const sim::DeviceConfig &c, const MachineFile &file,
                             const char *emulator);

} // namespace vantorel
