// The QEMU command line for a machine file: every board QEMU has becomes its
// -device option whatever the file says of how the board answers, every
// board or count QEMU cannot build is refused with the file and line, and
// the command line is safe to give to a shell.
#include "host/emulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// A run in the directory that holds the floppy, as the emulator tests make.
vantorel::EmulatorRun in_work() {
    vantorel::EmulatorRun run;
    run.image = "vantorel.img";
    return run;
}

std::string command(const std::string &text, const vantorel::EmulatorRun &run = in_work()) {
    return vantorel::qemu_command(vantorel::parse_machine(text, "m.toml"), run);
}

const std::string kHead = "qemu-system-i386 -M isapc -m 4 -nodefaults -drive "
                          "file=vantorel.img,format=raw,if=floppy,readonly=on -boot a "
                          "-debugcon file:debugcon.txt -display none";

// A file of real boards: QEMU's own kind of each stands in, and the fixed
// device, which no emulator builds, is left out.
TEST(QemuCommand, EveryBoardQemuHas) {
    EXPECT_EQ(command(R"(
[[device]]
type = "vga"
[[device]]
type = "keyboard"
[[device]]
type = "fixed"
port = 0x2E0
count = 16
value = 0x00
[[device]]
type = "uart"
port = 0x3F8
irq = 4
[[device]]
type = "uart"
port = 0x2E8
irq = 11
[[device]]
type = "parallel"
port = 0x278
[[device]]
type = "ne2000"
port = 0x280
irq = 10
mac = "52:54:00:12:34:56"
[[device]]
type = "ne2000"
port = 0x300
irq = 9
mac = "00:80:C8:01:02:03"
)"),
              kHead +
                  " -vga std"
                  " -chardev null,id=serial1 -device isa-serial,chardev=serial1,iobase=0x3F8,irq=4"
                  " -chardev null,id=serial2 -device isa-serial,chardev=serial2,iobase=0x2E8,irq=11"
                  " -chardev null,id=parallel1 -device isa-parallel,chardev=parallel1,iobase=0x278"
                  " -netdev hubport,id=net1,hubid=1"
                  " -device ne2k_isa,netdev=net1,iobase=0x280,irq=10,mac=52:54:00:12:34:56"
                  " -netdev hubport,id=net2,hubid=2"
                  " -device ne2k_isa,netdev=net2,iobase=0x300,irq=9,mac=00:80:C8:01:02:03");
    // Without a VGA the machine has no display adapter at all; QEMU's ISA PC
    // has its keyboard controller whether the file lists it or not.
    EXPECT_EQ(command("[[device]]\ntype = \"keyboard\"\n"), kHead);
    EXPECT_EQ(command("[[device]]\ntype = \"vga\"\n"), kHead + " -vga std");
}

// How a board answers is not refused: QEMU's one kind of the board stands
// in, and the emulator check shows how its answers differ. Each case is a
// key added to one board of the base machine (or a top-level key), which
// leaves QEMU's command line as it is.
TEST(QemuCommand, HowBoardsAnswerIsLeftToQemusOwn) {
    const std::string before = "[[device]]\ntype = \"keyboard\"\n";
    const std::string uart = "[[device]]\ntype = \"uart\"\nport = 0x3F8\nirq = 4\n";
    const std::string parallel = "[[device]]\ntype = \"parallel\"\nport = 0x3BC\n";
    const std::string ne2000 = "[[device]]\ntype = \"ne2000\"\nport = 0x2E0\nirq = 9\n"
                               "mac = \"00:00:E8:01:02:03\"\n";
    const std::string base_line = command(before + uart + parallel + ne2000);
    EXPECT_NE(base_line.find("isa-parallel,chardev=parallel1,iobase=0x3BC"), std::string::npos);
    const std::pair<std::string, std::string> cases[] = {
        {"address_bits = 16\n", before + uart + parallel + ne2000},
        {"address_bits = 10\nirq9_redirect = false\n", before + uart + parallel + ne2000},
        {"", "[[device]]\ntype = \"keyboard\"\necho = false\necho_ack = true\n" + uart + parallel +
                 ne2000},
        {"", before + uart + "model = \"8250\"\nloopback = false\naddress_bits = 10\n" + parallel +
                 ne2000},
        {"", before + uart + parallel + "bidirectional = true\nstuck_low = 0x01\n" + ne2000},
        {"", before + uart + parallel + ne2000 +
                 "controller = \"rtl8029as\"\nsignature = false\naddress_bits = 16\n"},
        // A card's line 2 reaches IRQ 9 in an AT's slot.
        {"", before + uart + parallel +
                 "[[device]]\ntype = \"ne2000\"\nport = 0x2E0\nirq = 2\n"
                 "mac = \"00:00:E8:01:02:03\"\n"},
    };
    for (const auto &[top, devices] : cases) {
        SCOPED_TRACE(top + devices);
        EXPECT_EQ(command(top + devices), base_line);
    }
}

// Each case: the machine file's text after the keyboard (lines 1 and 2),
// and the refusal.
TEST(QemuCommand, WhatQemuCannotBuildIsRefusedWithItsLine) {
    const std::string keyboard = "[[device]]\ntype = \"keyboard\"\n";
    std::string serials, parallels;
    for (const char *port : {"0x3F8", "0x2F8", "0x3E8", "0x2E8", "0x3E0"})
        serials += std::string("[[device]]\ntype = \"uart\"\nport = ") + port + "\nirq = 4\n";
    for (const char *port : {"0x378", "0x278", "0x3B8", "0x268"})
        parallels += std::string("[[device]]\ntype = \"parallel\"\nport = ") + port + "\n";
    const std::pair<std::string, std::string> cases[] = {
        {"[[device]]\ntype = \"hercules\"\n",
         "m.toml:3: hercules: QEMU has no Hercules graphics card"},
        {"[[device]]\ntype = \"mda\"\n", "m.toml:3: mda: QEMU has no monochrome text adapter"},
        {"[[device]]\ntype = \"ne1000\"\nport = 0x300\nirq = 3\nmac = "
         "\"00:00:E8:01:02:03\"\n",
         "m.toml:3: ne1000: QEMU has no NE1000 Ethernet card"},
        {"[[device]]\ntype = \"chaos\"\nseed = 1\n",
         "m.toml:3: chaos: QEMU has no fault-injecting board: random answers and interrupts, "
         "never a real card"},
        {serials, "m.toml:19: uart: QEMU has at most 4 serial ports"},
        {parallels, "m.toml:12: parallel: QEMU has at most 3 parallel ports"},
        {"[[device]]\ntype = \"vga\"\n[[device]]\ntype = \"vga\"\n",
         "m.toml:5: vga: QEMU has one VGA only"},
        {keyboard, "m.toml:3: keyboard: QEMU has one keyboard controller only"},
    };
    for (const auto &[text, refusal] : cases) {
        SCOPED_TRACE(text);
        try {
            command(keyboard + text);
            ADD_FAILURE() << "not refused";
        } catch (const sim::ConfigError &e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
    try {
        command("[[device]]\ntype = \"keyboard\"\nirq = 12\n");
        ADD_FAILURE() << "not refused";
    } catch (const sim::ConfigError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "m.toml:3: keyboard: 'irq': QEMU's keyboard controller is on IRQ 1");
    }
}

TEST(QemuCommand, FileNamesAreQuotedForTheShellAndForQemu) {
    vantorel::EmulatorRun run;
    run.image = "my disks/it's,1.img";
    run.debugcon = "/tmp/out,1.txt";
    std::string line = command("[[device]]\ntype = \"keyboard\"\n", run);
    EXPECT_NE(
        line.find(" -drive 'file=my disks/it'\\''s,,1.img,format=raw,if=floppy,readonly=on' "),
        std::string::npos)
        << line;
    EXPECT_NE(line.find(" -debugcon file:/tmp/out,,1.txt"), std::string::npos) << line;
    run.image = "a\nb.img";
    EXPECT_THROW(command("[[device]]\ntype = \"keyboard\"\n", run), sim::ConfigError);
}

// The command names the floppy where it is, so that it runs from any
// directory: the one VANTOREL_IMG names, else the build's beside the
// program, else the installed one.
TEST(QemuCommand, NamesTheFloppyWhereItIs) {
    unsetenv("VANTOREL_IMG");
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::path built = exe.parent_path() / "vantorel.img";
    std::filesystem::path up = exe.parent_path().filename() == "bin"
                                   ? exe.parent_path().parent_path()
                                   : exe.parent_path() / "..";
    std::string expected = std::filesystem::exists(built)
                               ? built.string()
                               : (up / "share/vantorel/vantorel.img").string();
    EXPECT_EQ(vantorel::default_floppy(), expected);
    EXPECT_NE(vantorel::EmulatorRun().image.find(expected), std::string::npos);
    setenv("VANTOREL_IMG", "/elsewhere/test.img", 1);
    EXPECT_EQ(vantorel::default_floppy(), "/elsewhere/test.img");
    EXPECT_NE(vantorel::qemu_command(vantorel::parse_machine("[[device]]\ntype = \"vga\"\n", "m"),
                                     vantorel::EmulatorRun())
                  .find("file=/elsewhere/test.img,"),
              std::string::npos);
    unsetenv("VANTOREL_IMG");
}

} // namespace
