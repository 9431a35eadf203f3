// QEMU's command line for a machine file. QEMU's ISA PC (-M isapc) always
// has its keyboard controller, the floppy controller and the IDE ports;
// with -nodefaults every other board is one -device option (with the
// -chardev or -netdev that backs it). Each serial and parallel port talks to
// a null character device and each network card sits on a hub of its own,
// so nothing leaves the machine. The command runs without a display: the
// census is on the debug console.
//
// QEMU has one kind of each board, and the command line asks for that kind
// whatever the file says of how the board answers: its boards decode all
// sixteen address lines, its UARTs are 16550As, its parallel ports are
// bidirectional and take their register from the low three bits of the
// port, its NE2000 answers as an RTL8029AS with a signature in its PROM,
// its keyboard always answers the echo command with 0xEE, and its BIOS ends
// IRQ 9 itself. Its NE2000 and serial ports take any base and line, as a
// machine file's emulated boards (jumpers = false) do. A board on line 2
// is put on IRQ 9, where an AT's slot wires it. What QEMU cannot build is
// refused: a board type it has none of, more serial or parallel ports than
// it takes, a keyboard controller on another line.
#include "host/emulator.h"

#include <cstdio>
#include <initializer_list>

namespace vantorel {

namespace {

// QEMU refuses to start with more ISA serial or parallel ports.
constexpr int kSerialPorts = 4, kParallelPorts = 3;

// One word for a POSIX shell: as it is when it holds no character the shell
// treats specially, otherwise in single quotes.
std::string shell_word(const std::string &w) {
    const char *plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+=,.:/@%";
    if (!w.empty() && w.find_first_not_of(plain) == std::string::npos) return w;
    std::string q = "'";
    for (char c : w)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file name inside a QEMU option, where a comma is written twice.
std::string option_path(const std::string &path) {
    std::string s;
    for (char c : path)
        s += c == ',' ? std::string(",,") : std::string(1, c);
    return s;
}

} // namespace

std::string qemu_command(const MachineFile &file, const EmulatorRun &run) {
    check_names(run, "QEMU");
    std::vector<std::string> args = {"qemu-system-i386",
                                     "-M",
                                     "isapc",
                                     "-m",
                                     "4",
                                     "-nodefaults",
                                     "-drive",
                                     "file=" + option_path(run.image) +
                                         ",format=raw,if=floppy,readonly=on",
                                     "-boot",
                                     "a",
                                     "-debugcon",
                                     "file:" + option_path(run.debugcon),
                                     "-display",
                                     "none"};
    auto add = [&](std::initializer_list<std::string> words) { args.insert(args.end(), words); };
    int serial = 0, parallel = 0, net = 0;
    SystemBoardSeen seen;
    for (const sim::DeviceConfig &c : file.devices) {
        const std::string &type = c.type();
        if (system_board_device(c, "QEMU", seen)) {
            if (type == "vga") add({"-vga", "std"});
        } else if (type == "uart") {
            if (serial == kSerialPorts)
                c.fail("", "QEMU has at most " + std::to_string(kSerialPorts) + " serial ports");
            std::string id = "serial" + std::to_string(++serial);
            add({"-chardev", "null,id=" + id, "-device",
                 "isa-serial,chardev=" + id + ",iobase=" + hex(c.integer("port")) +
                     ",irq=" + std::to_string(slot_irq(c))});
        } else if (type == "parallel") {
            if (parallel == kParallelPorts)
                c.fail("",
                       "QEMU has at most " + std::to_string(kParallelPorts) + " parallel ports");
            std::string id = "parallel" + std::to_string(++parallel);
            add({"-chardev", "null,id=" + id, "-device",
                 "isa-parallel,chardev=" + id + ",iobase=" + hex(c.integer("port"))});
        } else if (type == "ne2000") {
            std::string id = "net" + std::to_string(++net);
            add({"-netdev", "hubport,id=" + id + ",hubid=" + std::to_string(net), "-device",
                 "ne2k_isa,netdev=" + id + ",iobase=" + hex(c.integer("port")) +
                     ",irq=" + std::to_string(slot_irq(c)) + ",mac=" + c.string("mac")});
        } else {
            no_such_device(c, "QEMU");
        }
    }

    std::string line;
    for (const std::string &a : args)
        line += (line.empty() ? "" : " ") + shell_word(a);
    return line;
}

} // namespace vantorel
