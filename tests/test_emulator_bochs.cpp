// The Bochs configuration for a machine file (and the emulators' machine
// files accepted by their emulator): Bochs's fixed serial and
// parallel ports switched on or off as the file lists them, each NE2000 a
// card of its own, and every board, line or setting Bochs cannot give
// refused with the file and line.
#include "host/emulator.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string config(const std::string &text, const vantorel::EmulatorRun &run = {}) {
    return vantorel::bochs_config(vantorel::parse_machine(text, "m.toml"), run);
}

// Bochs's refusal of a machine file, or "accepted".
std::string refusal_of(const std::string &text) {
    try {
        config(text);
        return "accepted";
    } catch (const sim::ConfigError &e) {
        return e.what();
    }
}

// What every Bochs machine file says: its boards decode sixteen address
// lines, and it has the VGA, the keyboard and Bochs's zeros at 0x2E0-0x2EF
// (lines 1 to 10).
const std::string kDecoding = "address_bits = 16\n";
const std::string kBase = kDecoding +
                          "[[device]]\ntype = \"vga\"\n"
                          "[[device]]\ntype = \"keyboard\"\n"
                          "[[device]]\ntype = \"fixed\"\nport = 0x2E0\ncount = 16\nvalue = 0x00\n";

// The lines of `text` that begin with one of `keys`, in order.
std::string lines_of(const std::string &text, std::initializer_list<std::string> keys) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        for (const std::string &k : keys)
            if (line.rfind(k, 0) == 0) out += line + "\n";
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

TEST(BochsConfig, EveryBoardBochsHas) {
    std::string text = config(kBase + R"(
[[device]]
type = "uart"
port = 0x2F8
irq = 3
[[device]]
type = "uart"
port = 0x3E8
irq = 4
[[device]]
type = "parallel"
port = 0x278
bidirectional = true
[[device]]
type = "ne2000"
port = 0x300
irq = 9
mac = "00:80:C8:01:02:03"
[[device]]
type = "ne2000"
port = 0x2E0
irq = 10
mac = "52:54:00:AB:CD:EF"
)");
    // Bochs switches com1 and parport1 on unless told otherwise.
    EXPECT_EQ(lines_of(text, {"com", "parport", "ne2k"}),
              "com1: enabled=0\n"
              "com2: enabled=1, mode=null\n"
              "com3: enabled=1, mode=null\n"
              "com4: enabled=0\n"
              "parport1: enabled=0\n"
              "parport2: enabled=1\n"
              "ne2k: card=0, enabled=1, type=isa, ioaddr=0x300, irq=9, mac=00:80:c8:01:02:03, "
              "ethmod=null\n"
              "ne2k: card=1, enabled=1, type=isa, ioaddr=0x2E0, irq=10, mac=52:54:00:ab:cd:ef, "
              "ethmod=null\n");
    // Run headless and fast, with nothing Bochs fits by default that the
    // file does not list.
    EXPECT_EQ(lines_of(text, {"floppya", "boot", "display_library", "port_e9_hack", "pci", "ata",
                              "plugin_ctrl", "vga:", "clock"}),
              "pci: enabled=0\n"
              "vga: extension=none\n"
              "ata0: enabled=0\n"
              "ata1: enabled=0\n"
              "plugin_ctrl: gameport=0, speaker=0\n"
              "floppya: 1_44=\"vantorel.img\", status=inserted\n"
              "boot: floppy\n"
              "display_library: term\n"
              "port_e9_hack: enabled=1\n"
              "clock: sync=none, time0=946684800\n");
}

TEST(BochsConfig, BoardsAtBochsZerosDescribeThemToo) {
    // A serial port at 0x2E8 takes the upper half of 0x2E0-0x2EF, an NE2000
    // at 0x2E0 the whole of it.
    const std::string head =
        kDecoding + "[[device]]\ntype = \"vga\"\n[[device]]\ntype = \"keyboard\"\n";
    EXPECT_NO_THROW(config(head +
                           "[[device]]\ntype = \"fixed\"\nport = 0x2E0\ncount = 8\n"
                           "value = 0\n[[device]]\ntype = \"uart\"\nport = 0x2E8\nirq = 3\n"));
    EXPECT_NO_THROW(config(head + "[[device]]\ntype = \"ne2000\"\nport = 0x2E0\nirq = 10\n"
                                  "mac = \"00:00:E8:01:02:03\"\n"));
    EXPECT_EQ(
        refusal_of(head + "[[device]]\ntype = \"fixed\"\nport = 0x2E0\ncount = 8\nvalue = 0\n"),
        "m.toml: Bochs answers 0x00 at 0x2E8, where the file lists nothing: describe "
        "0x2E0-0x2EF with a fixed device (value = 0x00)");
}

TEST(BochsConfig, WhatBochsCannotBuildIsRefusedWithItsLine) {
    struct Case {
        std::string boards; // [[device]] tables after the base's, from line 11
        std::string refusal;
    };
    const std::string ne =
        "[[device]]\ntype = \"ne2000\"\nport = 0x300\nmac = \"00:00:E8:01:02:03\"\n";
    const std::string com1 = "[[device]]\ntype = \"uart\"\nport = 0x3F8\nirq = 4\n";
    const Case cases[] = {
        {"[[device]]\ntype = \"hercules\"\n",
         "m.toml:11: hercules: Bochs has no Hercules graphics card"},
        {"[[device]]\ntype = \"wd8013\"\nport = 0x280\nirq = 3\nmem = 0xD0000\n"
         "mac = \"00:00:C0:01:02:03\"\n",
         "m.toml:11: wd8013: Bochs has no WD8013 Ethernet card"},
        {"[[device]]\ntype = \"vga\"\n", "m.toml:11: vga: Bochs has one VGA only"},
        {"[[device]]\ntype = \"uart\"\nport = 0x3F0\nirq = 4\n",
         "m.toml:13: uart: 'port': Bochs has serial ports only at 0x3F8, 0x2F8, 0x3E8 or "
         "0x2E8"},
        {"[[device]]\ntype = \"uart\"\nport = 0x3E8\nirq = 10\n",
         "m.toml:14: uart: 'irq': Bochs's serial port at 0x3E8 is on IRQ 4"},
        {com1 + "model = \"8250\"\n", "m.toml:15: uart: 'model': Bochs's UARTs are 16550As"},
        {com1 + com1, "m.toml:17: uart: 'port': a second serial port at 0x3F8"},
        {"[[device]]\ntype = \"parallel\"\nport = 0x3BC\nbidirectional = true\n",
         "m.toml:13: parallel: 'port': Bochs has parallel ports only at 0x378 or 0x278"},
        {"[[device]]\ntype = \"parallel\"\nport = 0x378\n",
         "m.toml:11: parallel: 'bidirectional': Bochs's parallel ports are bidirectional"},
        {ne + "irq = 9\ncontroller = \"rtl8029as\"\n",
         "m.toml:16: ne2000: 'controller': Bochs can build it only with \"dp8390\""},
        {ne + "irq = 9\nsignature = false\n",
         "m.toml:16: ne2000: 'signature': Bochs's NE2000 PROM always holds the signature"},
        {ne + "irq = 2\n",
         "m.toml:15: ne2000: 'irq': Bochs raises line 2 at the master controller's cascade "
         "input, where an AT's slot wires it to IRQ 9; write irq = 9"},
        {ne + "irq = 6\n",
         "m.toml:15: ne2000: 'irq': IRQ 6 belongs to the floppy controller in Bochs"},
        // A serial port's line, listed after the card or before it.
        {ne + "irq = 4\n" + com1,
         "m.toml:15: ne2000: 'irq': IRQ 4 is taken by a serial port, and Bochs gives a line to "
         "one device only"},
        {ne + "irq = 10\n" + ne + "irq = 10\n", "m.toml:20: ne2000: 'irq': IRQ 10 is taken by "
                                                "another NE2000, and Bochs gives a line to "
                                                "one device only"},
        {"[[device]]\ntype = \"fixed\"\nport = 0x3E0\ncount = 8\nvalue = 0\n",
         "m.toml:11: fixed: Bochs answers with a constant only at 0x2E0-0x2EF, with 0x00"},
        {"[[device]]\ntype = \"keyboard\"\n",
         "m.toml:11: keyboard: Bochs has one keyboard controller only"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.boards);
        EXPECT_EQ(refusal_of(kBase + c.boards), c.refusal);
    }
    // A serial port at the other bases leaves IRQ 4 to a card.
    EXPECT_NO_THROW(
        config(kBase + ne + "irq = 4\n" + "[[device]]\ntype = \"uart\"\nport = 0x2F8\nirq = 3\n"));
}

TEST(BochsConfig, BoardsMustDecodeSixteenLines) {
    const std::string devices = "[[device]]\ntype = \"vga\"\n[[device]]\ntype = \"keyboard\"\n"
                                "[[device]]\ntype = \"fixed\"\nport = 0x2E0\ncount = 16\n"
                                "value = 0\n[[device]]\ntype = \"uart\"\nport = 0x3F8\nirq = 4\n";
    const std::pair<std::string, std::string> cases[] = {
        {devices, "m.toml:1: vga: Bochs's boards decode all sixteen address lines: the file "
                  "must say address_bits = 16"},
        {kDecoding + devices + "address_bits = 10\n",
         "m.toml:15: uart: 'address_bits': Bochs's boards decode all sixteen address lines"},
    };
    for (const auto &[text, refusal] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(refusal_of(text), refusal);
    }
}

TEST(BochsConfig, FourCardsAtMost) {
    std::string cards;
    for (const char *port_irq : {"0x200\nirq = 9", "0x220\nirq = 10", "0x240\nirq = 11",
                                 "0x260\nirq = 14", "0x280\nirq = 15"})
        cards += std::string("[[device]]\ntype = \"ne2000\"\nport = ") + port_irq +
                 "\nmac = \"00:00:E8:01:02:03\"\n";
    EXPECT_EQ(refusal_of(kBase + cards), "m.toml:31: ne2000: Bochs has at most 4 NE2000 cards");
}

TEST(BochsConfig, TheVgaAndKeyboardAreAlwaysThereAndStandard) {
    const std::pair<std::string, std::string> cases[] = {
        {"[[device]]\ntype = \"keyboard\"\n",
         "m.toml: Bochs always has its VGA: the file must list it"},
        {"[[device]]\ntype = \"vga\"\n",
         "m.toml: Bochs always has its keyboard controller: the file must list it"},
        {"[[device]]\ntype = \"keyboard\"\necho_ack = true\n",
         "m.toml:4: keyboard: 'echo_ack': Bochs's keyboard echoes 0xEE"},
        {"[[device]]\ntype = \"keyboard\"\necho = false\n",
         "m.toml:4: keyboard: 'echo': Bochs's keyboard always answers"},
        {"irq9_redirect = false\n[[device]]\ntype = \"vga\"\n[[device]]\ntype = \"keyboard\"\n",
         "m.toml: Bochs's BIOS passes IRQ 9 on to IRQ 2's handler, as the AT BIOS does: the file "
         "cannot say irq9_redirect = false"},
    };
    for (const auto &[text, refusal] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(refusal_of(kDecoding + text +
                             "[[device]]\ntype = \"fixed\"\nport = 0x2E0\ncount = 16\nvalue = 0\n"),
                  refusal);
    }
}

TEST(BochsConfig, AnImageNameBochsCannotWriteIsRefused) {
    vantorel::EmulatorRun run;
    run.image = "my disks/a,1.img";
    EXPECT_NE(config(kBase, run).find("floppya: 1_44=\"my disks/a,1.img\", status=inserted\n"),
              std::string::npos);
    run.image = "say \"hi\".img";
    EXPECT_THROW(config(kBase, run), sim::ConfigError);
}

// The emulator tests boot each machine file of QEMU and Bochs through its
// command line or configuration, so every one of them must be accepted.
TEST(EmulatorMachineFiles, AreAcceptedByTheirEmulator) {
    using Describe = std::string (*)(const vantorel::MachineFile &, const vantorel::EmulatorRun &);
    const std::pair<std::string, Describe> emulators[] = {{"qemu-", vantorel::qemu_command},
                                                          {"bochs-", vantorel::bochs_config}};
    for (const auto &[prefix, describe] : emulators) {
        int files = 0;
        for (const auto &entry :
             std::filesystem::directory_iterator(VANTOREL_SOURCE_DIR "/machines")) {
            std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            SCOPED_TRACE(name);
            files++;
            EXPECT_NO_THROW(describe(vantorel::read_machine_file(entry.path().string()), {}));
        }
        EXPECT_GE(files, 3) << prefix;
    }
}

} // namespace
