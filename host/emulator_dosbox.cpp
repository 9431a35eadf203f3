// The DOSBox configuration for a machine file: the hardware sections of a
// DOSBox configuration file, to be read after the user's own (DOSBox
// takes the last value it reads for a setting), with every sound, MIDI,
// joystick and network device DOSBox would otherwise put on the bus
// switched off, so that nothing but the file's boards answers the ports
// the census probes. DOSBox runs VANTOREL.COM from a drive the user
// mounts; the configuration has no [autoexec] section.
//
// DOSBox has one video card, chosen by its machine type (a Hercules card
// stands in for an MDA, the S3 VGA for a VGA); up to four serial ports at
// the customary bases, each on any line; no parallel port, but the Disney
// Sound Source, a DAC on the data lines of a port at 0x378; and no network
// card. How a board answers is DOSBox's own (sixteen-line decoding, 16550A
// UARTs, a Hercules card without a printer port, a keyboard that
// acknowledges the echo command); the check shows where that differs from
// the file.
#include "host/emulator.h"

#include <cstdint>
#include <iterator>

namespace vantorel {

namespace {

constexpr uint16_t kSerialBases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint16_t kDisneyPort = 0x378;

} // namespace

std::string dosbox_config(const MachineFile &file) {
    SystemBoardSeen seen;
    const sim::DeviceConfig *video = nullptr;
    std::string machine = "svga_s3";
    int serial_irq[std::size(kSerialBases)] = {};
    bool disney = false;
    for (const sim::DeviceConfig &c : file.devices) {
        const std::string &type = c.type();
        bool is_video = type == "vga" || type == "mda" || type == "hercules";
        if (is_video && video) c.fail("", "DOSBox has one video card only");
        if (is_video) video = &c;
        if (system_board_device(c, "DOSBox", seen)) {
            // DOSBox always has its keyboard controller.
        } else if (type == "mda" || type == "hercules") {
            machine = "hercules";
        } else if (type == "uart") {
            size_t i = 0;
            while (i < std::size(kSerialBases) && kSerialBases[i] != c.integer("port"))
                i++;
            if (i == std::size(kSerialBases))
                c.fail("port", "DOSBox has serial ports only at 0x3F8, 0x2F8, 0x3E8 or 0x2E8");
            if (serial_irq[i]) c.fail("port", "a second serial port at " + hex(kSerialBases[i]));
            serial_irq[i] = slot_irq(c);
        } else if (type == "parallel") {
            if (c.integer("port") != kDisneyPort || disney)
                c.fail("port", "DOSBox has no parallel port but the Disney Sound Source's data "
                               "latch at 0x378");
            disney = true;
        } else {
            no_such_device(c, "DOSBox");
        }
    }

    std::string text = "# DOSBox, for the machine of " + file.name + "\n";
    text += "[dosbox]\nmachine=" + machine + "\n";
    text += "[serial]\n";
    for (size_t i = 0; i < std::size(kSerialBases); i++)
        text += "serial" + std::to_string(i + 1) + "=" +
                (serial_irq[i] ? "dummy irq:" + std::to_string(serial_irq[i]) : "disabled") + "\n";
    text += std::string("[speaker]\npcspeaker=false\ntandy=off\ndisney=") +
            (disney ? "true" : "false") + "\n";
    // What DOSBox would otherwise put on the bus: the Sound Blaster at
    // 0x220, the Gravis UltraSound at 0x240, the MPU-401 at 0x330, the game
    // port at 0x201, and the IPX network over UDP.
    text += "[sblaster]\nsbtype=none\n"
            "[gus]\ngus=false\n"
            "[midi]\nmpu401=none\nmididevice=none\n"
            "[joystick]\njoysticktype=none\n"
            "[ipx]\nipx=false\n";
    return text;
}

} // namespace vantorel
