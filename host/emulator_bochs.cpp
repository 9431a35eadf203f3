// The Bochs configuration for a machine file. Debian's Bochs has its
// debugger compiled in and no display without a window or a terminal, so
// the configuration asks for the text display (run Bochs on a
// pseudo-terminal, with an -rc file that tells the debugger to continue);
// what the program writes to port 0xE9 arrives on Bochs's standard output,
// so the run's debug console file is not named here. Bochs writes its log
// and the null network driver's packet logs into the directory it runs in.
// Bochs's serial and parallel ports sit at fixed bases and lines, it takes
// four NE2000s at most, and it gives a line to one device only: a base,
// line or count it cannot give is refused. How a board answers is Bochs's
// own (sixteen-line decoding, 16550A UARTs, bidirectional parallel ports,
// National's DP8390 with a signature in the PROM, an AT BIOS that passes
// IRQ 9 on to IRQ 2's handler, 0x00 at the unclaimed 0x2E0-0x2EF); the
// check shows where that differs from the file.
#include "host/emulator.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

namespace vantorel {

namespace {

// A port that Bochs keeps at one base and one line.
struct Slot {
    uint16_t port;
    int irq;
    const char *name;
};

// Bochs's serial and parallel ports sit at the customary bases on their
// customary lines; neither can be moved.
constexpr Slot kSerial[] = {
    {0x3F8, 4, "com1"}, {0x2F8, 3, "com2"}, {0x3E8, 4, "com3"}, {0x2E8, 3, "com4"}};
constexpr Slot kParallel[] = {{0x378, 7, "parport1"}, {0x278, 5, "parport2"}};
constexpr size_t kNe2000Cards = 4;

// What holds a line on Bochs's own system board; a network card on any of
// them stops Bochs at start. (The serial ports hold their lines too; a
// parallel port does not.)
const char *board_line(int irq) {
    switch (irq) {
    case 0:
        return "the timer";
    case 1:
        return "the keyboard controller";
    case 6:
        return "the floppy controller";
    case 8:
        return "the real-time clock";
    case 12:
        return "the PS/2 mouse port";
    case 13:
        return "the coprocessor";
    default:
        return nullptr;
    }
}

template <size_t N> std::string bases(const Slot (&slots)[N]) {
    std::string text;
    for (size_t i = 0; i < N; i++)
        text += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + hex(slots[i].port);
    return text;
}

// The station address as Bochs writes it.
std::string mac_text(const sim::DeviceConfig &c) {
    sim::Mac m = c.mac("mac");
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4],
                  m[5]);
    return buf;
}

// The port Bochs fixes for a serial or parallel board, or a refusal.
template <size_t N>
const Slot &fixed_slot(const sim::DeviceConfig &c, const Slot (&slots)[N], const char *what) {
    for (const Slot &s : slots)
        if (s.port == c.integer("port")) return s;
    c.fail("port", std::string("Bochs has ") + what + " only at " + bases(slots));
}

} // namespace

std::string bochs_config(const MachineFile &file, const EmulatorRun &run) {
    check_names(run, "Bochs");
    if (run.image.find('"') != std::string::npos)
        throw sim::ConfigError(printable(run.image) +
                               ": Bochs cannot name a floppy image with a quote in its name");

    SystemBoardSeen seen;
    bool serial[std::size(kSerial)] = {}, parallel[std::size(kParallel)] = {};
    std::vector<const sim::DeviceConfig *> cards;
    for (const sim::DeviceConfig &c : file.devices) {
        const std::string &type = c.type();
        if (system_board_device(c, "Bochs", seen)) {
            // Bochs always has its VGA and keyboard controller.
        } else if (type == "uart") {
            const Slot &s = fixed_slot(c, kSerial, "serial ports");
            if (c.integer("irq") != s.irq)
                c.fail("irq", "Bochs's serial port at " + hex(s.port) + " is on IRQ " +
                                  std::to_string(s.irq));
            bool &taken = serial[&s - kSerial];
            if (taken) c.fail("port", "a second serial port at " + hex(s.port));
            taken = true;
        } else if (type == "parallel") {
            const Slot &s = fixed_slot(c, kParallel, "parallel ports");
            bool &taken = parallel[&s - kParallel];
            if (taken) c.fail("port", "a second parallel port at " + hex(s.port));
            taken = true;
        } else if (type == "ne2000") {
            if (cards.size() == kNe2000Cards)
                c.fail("", "Bochs has at most " + std::to_string(kNe2000Cards) + " NE2000 cards");
            cards.push_back(&c);
        } else {
            no_such_device(c, "Bochs");
        }
    }

    // Bochs gives a line to one device only: a network card may not share
    // one with the system board, a serial port or another card.
    const char *holder[16] = {};
    for (size_t i = 0; i < std::size(kSerial); i++)
        if (serial[i]) holder[kSerial[i].irq] = "a serial port";
    std::string card_lines;
    for (size_t i = 0; i < cards.size(); i++) {
        const sim::DeviceConfig &c = *cards[i];
        int irq = slot_irq(c);
        if (const char *board = board_line(irq))
            c.fail("irq", "IRQ " + std::to_string(irq) + " belongs to " + board + " in Bochs");
        if (holder[irq])
            c.fail("irq", "IRQ " + std::to_string(irq) + " is taken by " + holder[irq] +
                              ", and Bochs gives a line to one device only");
        holder[irq] = "another NE2000";
        card_lines += "ne2k: card=" + std::to_string(i) +
                      ", enabled=1, type=isa, ioaddr=" + hex(c.integer("port")) +
                      ", irq=" + std::to_string(irq) + ", mac=" + mac_text(c) + ", ethmod=null\n";
    }

    // The file's name is the user's, kept printable when it was read
    // (read_machine_file), so it stays within the comment.
    std::string text = "# Bochs, for the machine of " + file.name + "\n";
    // The machine: the BIOS and VGA BIOS that Debian packages, 4 MB, no PCI
    // bus, no hard disk controllers (they would take IRQ 14 and 15 and ports
    // the file does not list), the plain VGA without Bochs's own extension
    // registers, no game port and no speaker.
    text += "megs: 4\n"
            "romimage: file=/usr/share/bochs/BIOS-bochs-latest\n"
            "vgaromimage: file=/usr/share/vgabios/vgabios.bin\n"
            "pci: enabled=0\n"
            "vga: extension=none\n"
            "ata0: enabled=0\n"
            "ata1: enabled=0\n"
            "plugin_ctrl: gameport=0, speaker=0\n";
    text += "floppya: 1_44=\"" + run.image +
            "\", status=inserted\n"
            "boot: floppy\n";
    // Running it: the text display, port 0xE9 to standard output, the
    // emulated clock free of the host's and starting at a fixed date, so
    // that runs are alike and as fast as the host allows; a panic ends
    // Bochs.
    text += "display_library: term\n"
            "port_e9_hack: enabled=1\n"
            "clock: sync=none, time0=946684800\n"
            "log: bochs.log\n"
            "debugger_log: /dev/null\n"
            "panic: action=fatal\n"
            "error: action=report\n"
            "info: action=report\n";
    // Bochs enables com1 and parport1 unless told otherwise.
    for (size_t i = 0; i < std::size(kSerial); i++)
        text +=
            std::string(kSerial[i].name) + ": enabled=" + (serial[i] ? "1, mode=null" : "0") + "\n";
    for (size_t i = 0; i < std::size(kParallel); i++)
        text += std::string(kParallel[i].name) + ": enabled=" + (parallel[i] ? "1" : "0") + "\n";
    return text + card_lines;
}

} // namespace vantorel
