// The DOSBox configuration for a machine file: the machine type for the
// video board, the serial ports on their lines, the Disney Sound Source
// for a parallel port at 0x378, every other device DOSBox would put on the
// bus switched off, and what DOSBox cannot build refused with the file and
// line.
#include "host/emulator.h"

#include <gtest/gtest.h>

namespace {

std::string config(const std::string &text, const std::string &name = "m.toml") {
    return vantorel::dosbox_config(vantorel::parse_machine(text, name));
}

const std::string kOff = "[sblaster]\nsbtype=none\n"
                         "[gus]\ngus=false\n"
                         "[midi]\nmpu401=none\nmididevice=none\n"
                         "[joystick]\njoysticktype=none\n"
                         "[ipx]\nipx=false\n";

TEST(DosboxConfig, EveryBoardDosboxHas) {
    EXPECT_EQ(config(R"(
[[device]]
type = "hercules"
model = "hgc"
[[device]]
type = "keyboard"
[[device]]
type = "fixed"
port = 0x2E0
count = 16
value = 0x00
[[device]]
type = "uart"
port = 0x2F8
irq = 3
[[device]]
type = "uart"
port = 0x2E8
irq = 2
[[device]]
type = "parallel"
port = 0x378
)"),
              "# DOSBox, for the machine of m.toml\n"
              "[dosbox]\nmachine=hercules\n"
              "[serial]\nserial1=disabled\nserial2=dummy irq:3\nserial3=disabled\n"
              "serial4=dummy irq:9\n"
              "[speaker]\npcspeaker=false\ntandy=off\ndisney=true\n" +
                  kOff);
    EXPECT_EQ(config("[[device]]\ntype = \"vga\"\n"),
              "# DOSBox, for the machine of m.toml\n"
              "[dosbox]\nmachine=svga_s3\n"
              "[serial]\nserial1=disabled\nserial2=disabled\n"
              "serial3=disabled\nserial4=disabled\n"
              "[speaker]\npcspeaker=false\ntandy=off\n"
              "disney=false\n" +
                  kOff);
}

TEST(DosboxConfig, WhatDosboxCannotBuildIsRefusedWithItsLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"[[device]]\ntype = \"ne2000\"\nport = 0x300\nirq = 3\nmac = \"00:00:E8:01:02:03\"\n",
         "m.toml:1: ne2000: DOSBox has no NE2000 Ethernet card"},
        {"[[device]]\ntype = \"uart\"\nport = 0x3E0\nirq = 4\n",
         "m.toml:3: uart: 'port': DOSBox has serial ports only at 0x3F8, 0x2F8, 0x3E8 or 0x2E8"},
        {"[[device]]\ntype = \"uart\"\nport = 0x3F8\nirq = 4\n"
         "[[device]]\ntype = \"uart\"\nport = 0x3F8\nirq = 3\n",
         "m.toml:7: uart: 'port': a second serial port at 0x3F8"},
        {"[[device]]\ntype = \"parallel\"\nport = 0x278\n",
         "m.toml:3: parallel: 'port': DOSBox has no parallel port but the Disney Sound "
         "Source's data latch at 0x378"},
        {"[[device]]\ntype = \"vga\"\n[[device]]\ntype = \"mda\"\n",
         "m.toml:3: mda: DOSBox has one video card only"},
        {"[[device]]\ntype = \"keyboard\"\nirq = 12\n",
         "m.toml:3: keyboard: 'irq': DOSBox's keyboard controller is on IRQ 1"},
    };
    for (const auto &[text, refusal] : cases) {
        SCOPED_TRACE(text);
        try {
            config(text);
            ADD_FAILURE() << "not refused";
        } catch (const sim::ConfigError &e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
}

// The file's name is written into the configuration's first line, a
// comment: a line break in it must not start a setting of its own.
TEST(DosboxConfig, FileNameCannotAddASetting) {
    std::string text = config("[[device]]\ntype = \"keyboard\"\n", "a\n[cpu]\ncycles=1\n.toml");
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "# DOSBox, for the machine of a\\x0A[cpu]\\x0Acycles=1\\x0A.toml\n");
    EXPECT_EQ(text.find("[cpu]\n"), std::string::npos);
}

} // namespace
