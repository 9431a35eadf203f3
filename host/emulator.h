// The emulator check: the configuration that makes another PC emulator
// build the machine a machine file describes, so that the program can be
// run there and its census compared with the simulator's.
//
// A generator refuses only what its emulator cannot build: a board type it
// has no device for, a port or line it cannot give a board, more boards of
// a kind than it takes. How a board answers (its controller variant, its
// UART chip, a bidirectional parallel port, ten-line decoding, the BIOS's
// handling of IRQ 9, the keyboard's echo) is not refused: the emulator's
// nearest device stands in for the board, and how its answers differ from
// the file's is what the check shows. The emulators' system boards always
// have some devices (both a keyboard controller, Bochs a VGA); they are
// there whether the file lists them or not.
#pragma once

#include "host/machine_file.h"

#include <string>

namespace vantorel {

// The boot floppy the emulator is given: $VANTOREL_IMG when it is set,
// else the build's (vantorel.img beside the running program), else the
// installed one (share/vantorel/vantorel.img beside the program's bin/).
std::string default_floppy();

// What an emulator run needs besides the machine itself.
struct EmulatorRun {
    std::string image = default_floppy();  // the boot floppy
    std::string debugcon = "debugcon.txt"; // where port 0xE9's bytes are written
};

// QEMU's command line for the machine (-M isapc, one -device per board,
// -debugcon), shell-quoted on one line. A board that QEMU cannot build is
// refused with a sim::ConfigError naming it and its line in the file.
std::string qemu_command(const MachineFile &file, const EmulatorRun &run);

// The Bochs configuration file for the machine; refusals as for QEMU.
std::string bochs_config(const MachineFile &file, const EmulatorRun &run);

// Refuses a floppy or debug console name with a control character, which
// would break the generated command line or configuration over two lines.
void check_names(const EmulatorRun &run, const char *emulator);
// The hardware sections of a DOSBox configuration file for the machine,
// to be read after the user's own; refusals as for QEMU.
std::string dosbox_config(const MachineFile &file);

// A number as the generators write ports: "0x" and upper-case hex digits.
std::string hex(int64_t v);

// The VGA and keyboard controllers a file has listed so far.
struct SystemBoardSeen {
    bool vga = false, keyboard = false;
};

// What both generators do with the devices of the emulators' system
// boards, and with `fixed`. Refuses a second VGA or keyboard controller
// and a keyboard controller on a line other than IRQ 1 (both emulators
// have one of each, the keyboard's on IRQ 1). A `fixed` device stands for
// constant answers of a chipset or of an emulator itself, not for a board
// one fits: no generator builds it, and where the emulator answers
// otherwise the check shows it. Returns whether `c` is one of these (the
// generator then adds a VGA if it must and goes on to the next device).
bool system_board_device(const sim::DeviceConfig &c, const char *emulator, SystemBoardSeen &seen);

// The line the emulator's device of a board in a slot is put on: the
// board's own, but for line 2, which an AT's slot wires to IRQ 9. (Both
// emulators would raise line 2 at the master controller's cascade input,
// where no real board can, and the interrupt would arrive as the slave's
// spurious IRQ 15.)
int slot_irq(const sim::DeviceConfig &c);

// Refuses a board type that the emulator has no device for.
[[noreturn]] void no_such_device(const sim::DeviceConfig &c, const char *emulator);

} // namespace vantorel
