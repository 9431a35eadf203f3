// The QEMU command line for a machine file: every board QEMU has becomes its
// -device option, every board or setting it cannot build is refused with
// the file and line, and the command line is safe to give to a shell.
#include "host/emulator.h"

#include <gtest/gtest.h>

namespace {

std::string command(const std::string &text, const vantorel::EmulatorRun &run = {}) {
    return vantorel::qemu_command(vantorel::parse_machine(text, "m.toml"), run);
}

const std::string kHead = "qemu-system-i386 -M isapc -m 4 -nodefaults -drive "
                          "file=vantorel.img,format=raw,if=floppy,readonly=on -boot a "
                          "-debugcon file:debugcon.txt";

TEST(QemuCommand, EveryBoardQemuHas) {
    EXPECT_EQ(command(R"(
address_bits = 16
irq9_redirect = false
[[device]]
type = "vga"
[[device]]
type = "keyboard"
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
bidirectional = true
[[device]]
type = "ne2000"
port = 0x2E0
irq = 10
mac = "52:54:00:12:34:56"
controller = "rtl8029as"
[[device]]
type = "ne2000"
port = 0x300
irq = 9
mac = "00:80:C8:01:02:03"
controller = "rtl8029as"
)"),
              kHead +
                  " -vga std"
                  " -chardev null,id=serial1 -device isa-serial,chardev=serial1,iobase=0x3F8,irq=4"
                  " -chardev null,id=serial2 -device isa-serial,chardev=serial2,iobase=0x2E8,irq=11"
                  " -chardev null,id=parallel1 -device isa-parallel,chardev=parallel1,iobase=0x278"
                  " -netdev hubport,id=net1,hubid=1"
                  " -device ne2k_isa,netdev=net1,iobase=0x2E0,irq=10,mac=52:54:00:12:34:56"
                  " -netdev hubport,id=net2,hubid=2"
                  " -device ne2k_isa,netdev=net2,iobase=0x300,irq=9,mac=00:80:C8:01:02:03");
    // Without a VGA the machine has no display adapter at all.
    EXPECT_EQ(command("irq9_redirect = false\n[[device]]\ntype = \"keyboard\"\n"), kHead);
}

// Each case: the machine file's text after its first line, which is
// "address_bits = 16", and the refusal.
TEST(QemuCommand, WhatQemuCannotBuildIsRefusedWithItsLine) {
    const std::string keyboard = "[[device]]\ntype = \"keyboard\"\n"; // lines 2 and 3
    const std::string ne2000 = "[[device]]\ntype = \"ne2000\"\nport = 0x300\nirq = 9\n"
                               "mac = \"00:00:E8:01:02:03\"\n"; // lines 4 to 8
    const std::pair<std::string, std::string> cases[] = {
        {keyboard + "[[device]]\ntype = \"hercules\"\n",
         "m.toml:4: hercules: QEMU has no Hercules graphics card"},
        {keyboard + "[[device]]\ntype = \"mda\"\n",
         "m.toml:4: mda: QEMU has no monochrome text adapter"},
        {keyboard + "[[device]]\ntype = \"ne1000\"\nport = 0x300\nirq = 3\nmac = "
                    "\"00:00:E8:01:02:03\"\n",
         "m.toml:4: ne1000: QEMU has no NE1000 Ethernet card"},
        {keyboard + "[[device]]\ntype = \"fixed\"\nport = 0x2E8\n",
         "m.toml:4: fixed: QEMU cannot add ports with a constant answer"},
        {keyboard + "[[device]]\ntype = \"uart\"\nport = 0x3F8\nirq = 4\nmodel = \"16450\"\n",
         "m.toml:8: uart: 'model': QEMU has only 16550A UARTs"},
        {keyboard + "[[device]]\ntype = \"uart\"\nport = 0x3F8\nirq = 4\nloopback = false\n",
         "m.toml:8: uart: 'loopback': QEMU's UARTs always echo the modem lines in loopback"},
        {keyboard + "[[device]]\ntype = \"parallel\"\nport = 0x378\nstuck_low = 0x01\n",
         "m.toml:7: parallel: 'stuck_low': QEMU's parallel ports have no stuck lines"},
        {keyboard + "[[device]]\ntype = \"parallel\"\nport = 0x3BC\nbidirectional = true\n",
         "m.toml:6: parallel: 'port': QEMU's parallel ports answer as they should only at a base "
         "that is a multiple of 8"},
        {keyboard + "[[device]]\ntype = \"parallel\"\nport = 0x378\n",
         "m.toml:4: parallel: 'bidirectional': QEMU's parallel ports are bidirectional: control "
         "bit 5 turns the data port to input"},
        {keyboard + ne2000 + "controller = \"rtl8029as\"\nsignature = false\n",
         "m.toml:10: ne2000: 'signature': QEMU's NE2000 PROM always holds the signature"},
        {keyboard + ne2000,
         "m.toml:4: ne2000: 'controller': QEMU's NE2000 answers as an RTL8029AS"},
        {keyboard + ne2000 + "controller = \"rtl8029as\"\naddress_bits = 10\n",
         "m.toml:10: ne2000: 'address_bits': QEMU's boards decode all sixteen address lines"},
        {"[[device]]\ntype = \"vga\"\n",
         "m.toml: QEMU's ISA PC always has its keyboard controller and keyboard, and the file "
         "lists none"},
        {"[[device]]\ntype = \"keyboard\"\necho = false\n",
         "m.toml:4: keyboard: 'echo': QEMU's keyboard always answers"},
        {"[[device]]\ntype = \"keyboard\"\necho_ack = true\n",
         "m.toml:4: keyboard: 'echo_ack': QEMU's keyboard answers the echo command with 0xEE"},
        {"[[device]]\ntype = \"keyboard\"\nirq = 12\n",
         "m.toml:4: keyboard: 'irq': QEMU's keyboard controller is on IRQ 1"},
        // A file that does not say how the BIOS fields IRQ 9 has the AT's.
        {keyboard, "m.toml: QEMU's BIOS ends IRQ 9 at both controllers itself, where the AT BIOS "
                   "passes it on to IRQ 2's handler: the file must say irq9_redirect = false"},
    };
    for (const auto &[text, refusal] : cases) {
        SCOPED_TRACE(text);
        try {
            command("address_bits = 16\n" + text);
            ADD_FAILURE() << "not refused";
        } catch (const sim::ConfigError &e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
}

// A real AT's boards decode ten address lines, QEMU's sixteen: a file that
// does not say so is refused at its first board in a slot.
TEST(QemuCommand, TenLineDecodingIsRefused) {
    try {
        command("[[device]]\ntype = \"keyboard\"\n[[device]]\ntype = \"vga\"\n");
        ADD_FAILURE() << "not refused";
    } catch (const sim::ConfigError &e) {
        EXPECT_EQ(std::string(e.what()), "m.toml:3: vga: QEMU's boards decode all sixteen address "
                                         "lines: the file must say address_bits = 16");
    }
}

TEST(QemuCommand, FileNamesAreQuotedForTheShellAndForQemu) {
    vantorel::EmulatorRun run;
    run.image = "my disks/it's,1.img";
    run.debugcon = "/tmp/out,1.txt";
    std::string line = command("irq9_redirect = false\n[[device]]\ntype = \"keyboard\"\n", run);
    EXPECT_NE(
        line.find(" -drive 'file=my disks/it'\\''s,,1.img,format=raw,if=floppy,readonly=on' "),
        std::string::npos)
        << line;
    EXPECT_NE(line.find(" -debugcon file:/tmp/out,,1.txt"), std::string::npos) << line;
}

} // namespace
