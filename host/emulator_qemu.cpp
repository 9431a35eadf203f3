// QEMU's command line for a machine file. QEMU's ISA PC (-M isapc) always
// has its keyboard controller, the floppy controller and the IDE ports;
// with -nodefaults every other board is one -device option (with the
// -chardev or -netdev that backs it). Each serial and parallel port talks to
// a null character device and each network card sits on a hub of its own,
// so nothing leaves the machine. QEMU's boards decode all sixteen address
// lines, its NE2000 answers as an RTL8029AS and its parallel ports are
// bidirectional; what the simulator can vary and QEMU cannot (ten-line
// decoding, a UART other than a 16550A, a stuck data line, a missing PROM
// signature) is refused, so that a command line that is printed builds the
// machine the file describes.
#include "host/emulator.h"

#include "host/schema.h"

#include <cstdio>
#include <initializer_list>

namespace vantorel {

namespace {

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
                                     "file:" + option_path(run.debugcon)};
    auto add = [&](std::initializer_list<std::string> words) { args.insert(args.end(), words); };
    int serial = 0, parallel = 0, net = 0;
    bool keyboard = false;
    for (const sim::DeviceConfig &c : file.devices) {
        const std::string &type = c.type();
        if (type != "fixed") check_emulator_decoding(c, file, "QEMU");
        if (type == "vga") {
            check_emulator_keys(c, "QEMU", {}, {});
            add({"-vga", "std"});
        } else if (type == "keyboard") {
            check_emulator_keys(
                c, "QEMU", {},
                {{"irq", int64_t(1), "QEMU's keyboard controller is on IRQ 1"},
                 {"echo", true, "QEMU's keyboard always answers"},
                 {"echo_ack", false, "QEMU's keyboard answers the echo command with 0xEE"}});
            keyboard = true;
        } else if (type == "uart") {
            check_emulator_keys(
                c, "QEMU", {"port", "irq"},
                {{"model", std::string("16550A"), "QEMU has only 16550A UARTs"},
                 {"loopback", true, "QEMU's UARTs always echo the modem lines in loopback"}});
            std::string id = "serial" + std::to_string(++serial);
            add({"-chardev", "null,id=" + id, "-device",
                 "isa-serial,chardev=" + id + ",iobase=" + hex(c.integer("port")) +
                     ",irq=" + std::to_string(c.integer("irq"))});
        } else if (type == "parallel") {
            check_emulator_keys(
                c, "QEMU", {"port"},
                {{"stuck_high", int64_t(0), "QEMU's parallel ports have no stuck lines"},
                 {"stuck_low", int64_t(0), "QEMU's parallel ports have no stuck lines"},
                 {"bidirectional", true,
                  "QEMU's parallel ports are bidirectional: control bit 5 turns the data "
                  "port to input"}});
            // QEMU takes the register from the low three bits of the port,
            // so at 0x3BC its data latch would be at 0x3B8.
            if (c.integer("port") % 8 != 0)
                c.fail("port", "QEMU's parallel ports answer as they should only at a base that "
                               "is a multiple of 8");
            std::string id = "parallel" + std::to_string(++parallel);
            add({"-chardev", "null,id=" + id, "-device",
                 "isa-parallel,chardev=" + id + ",iobase=" + hex(c.integer("port"))});
        } else if (type == "ne2000") {
            check_emulator_keys(
                c, "QEMU", {"port", "irq", "mac"},
                {{"signature", true, "QEMU's NE2000 PROM always holds the signature"},
                 {"controller", std::string("rtl8029as"),
                  "QEMU's NE2000 answers as an RTL8029AS"}});
            std::string id = "net" + std::to_string(++net);
            add({"-netdev", "hubport,id=" + id + ",hubid=" + std::to_string(net), "-device",
                 "ne2k_isa,netdev=" + id + ",iobase=" + hex(c.integer("port")) +
                     ",irq=" + std::to_string(c.integer("irq")) + ",mac=" + c.string("mac")});
        } else if (type == "fixed") {
            c.fail("", "QEMU cannot add ports with a constant answer");
        } else {
            const TypeSpec *spec = find_type(type);
            c.fail("", "QEMU has no " + (spec ? spec->help : "board of this type"));
        }
    }
    if (!keyboard)
        throw sim::ConfigError(file.name +
                               ": QEMU's ISA PC always has its keyboard controller and keyboard, "
                               "and the file lists none");
    if (file.irq9_redirect)
        throw sim::ConfigError(file.name + ": QEMU's BIOS ends IRQ 9 at both controllers itself, "
                                           "where the AT BIOS passes it on to IRQ 2's handler: "
                                           "the file must say irq9_redirect = false");

    std::string line;
    for (const std::string &a : args)
        line += (line.empty() ? "" : " ") + shell_word(a);
    return line;
}

} // namespace vantorel
