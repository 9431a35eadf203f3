// The Bochs configuration for a machine file (and the emulators' machine
// files accepted by their emulator): Bochs's fixed serial and parallel
// ports switched on or off as the file lists them, each NE2000 a card of
// its own whatever the file says of how the boards answer, and every
// board, base, line or count Bochs cannot give refused with the file and
// line.
#include "host/emulator.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A run in the directory that holds the floppy, as the emulator tests make.
vantorel::EmulatorRun in_work() {
    vantorel::EmulatorRun run;
    run.image = "vantorel.img";
    return run;
}

std::string config(const std::string &text, const vantorel::EmulatorRun &run = in_work()) {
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

// Bochs's system board: the VGA and the keyboard (lines 1 to 4).
const std::string kBase = "[[device]]\ntype = \"vga\"\n"
                          "[[device]]\ntype = \"keyboard\"\n";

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

// How a board answers is not refused: Bochs's one kind of the board stands
// in, and the emulator check shows how its answers differ. Each case is a
// machine file whose configuration is that of the base machine.
TEST(BochsConfig, HowBoardsAnswerIsLeftToBochssOwn) {
    const std::string uart = "[[device]]\ntype = \"uart\"\nport = 0x2E8\nirq = 3\n";
    const std::string parallel = "[[device]]\ntype = \"parallel\"\nport = 0x378\n";
    const std::string ne2000 = "[[device]]\ntype = \"ne2000\"\nport = 0x300\nirq = 9\n"
                               "mac = \"00:00:E8:01:02:03\"\n";
    const std::string board_text = kBase + uart + parallel + ne2000;
    const std::string base = config(board_text);
    // Bochs's VGA and keyboard controller are there whether the file lists
    // them or not, and a fixed device (Bochs's own zeros at 0x2E0-0x2EF or
    // any other constant) is left out.
    const std::string cases[] = {
        "address_bits = 16\n" + board_text,
        "address_bits = 10\nirq9_redirect = false\n" + board_text,
        uart + parallel + ne2000,
        kBase + "[[device]]\ntype = \"fixed\"\nport = 0x2E0\ncount = 8\nvalue = 0\n" +
            "[[device]]\ntype = \"fixed\"\nport = 0x3E0\n" + uart + parallel + ne2000,
        "[[device]]\ntype = \"vga\"\n[[device]]\ntype = \"keyboard\"\necho = false\n"
        "echo_ack = true\n" +
            uart + parallel + ne2000,
        kBase + uart + "model = \"8250\"\nloopback = false\naddress_bits = 10\n" + parallel +
            ne2000,
        kBase + uart + parallel + "bidirectional = true\nstuck_high = 0x80\n" + ne2000,
        kBase + uart + parallel + ne2000 + "controller = \"rtl8029as\"\nsignature = false\n",
        // A card's line 2 reaches IRQ 9 in an AT's slot.
        kBase + uart + parallel +
            "[[device]]\ntype = \"ne2000\"\nport = 0x300\nirq = 2\nmac = \"00:00:E8:01:02:03\"\n",
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(config(text), base);
    }
}

TEST(BochsConfig, WhatBochsCannotBuildIsRefusedWithItsLine) {
    struct Case {
        std::string boards; // [[device]] tables after the base's, from line 5
        std::string refusal;
    };
    const std::string ne =
        "[[device]]\ntype = \"ne2000\"\nport = 0x300\nmac = \"00:00:E8:01:02:03\"\n";
    const std::string com1 = "[[device]]\ntype = \"uart\"\nport = 0x3F8\nirq = 4\n";
    const Case cases[] = {
        {"[[device]]\ntype = \"hercules\"\n",
         "m.toml:5: hercules: Bochs has no Hercules graphics card"},
        {"[[device]]\ntype = \"wd8013\"\nport = 0x280\nirq = 3\nmem = 0xD0000\n"
         "mac = \"00:00:C0:01:02:03\"\n",
         "m.toml:5: wd8013: Bochs has no WD8013 Ethernet card"},
        {"[[device]]\ntype = \"vga\"\n", "m.toml:5: vga: Bochs has one VGA only"},
        {"[[device]]\ntype = \"keyboard\"\n",
         "m.toml:5: keyboard: Bochs has one keyboard controller only"},
        {"[[device]]\ntype = \"uart\"\nport = 0x3F0\nirq = 4\n",
         "m.toml:7: uart: 'port': Bochs has serial ports only at 0x3F8, 0x2F8, 0x3E8 or "
         "0x2E8"},
        {"[[device]]\ntype = \"uart\"\nport = 0x3E8\nirq = 10\n",
         "m.toml:8: uart: 'irq': Bochs's serial port at 0x3E8 is on IRQ 4"},
        {com1 + com1, "m.toml:11: uart: 'port': a second serial port at 0x3F8"},
        {"[[device]]\ntype = \"parallel\"\nport = 0x3BC\n",
         "m.toml:7: parallel: 'port': Bochs has parallel ports only at 0x378 or 0x278"},
        {ne + "irq = 6\njumpers = false\n",
         "m.toml:9: ne2000: 'irq': IRQ 6 belongs to the floppy controller in "
         "Bochs"},
        // A serial port's line, listed after the card or before it.
        {ne + "irq = 4\n" + com1,
         "m.toml:9: ne2000: 'irq': IRQ 4 is taken by a serial port, and Bochs gives a line to "
         "one device only"},
        {ne + "irq = 10\n" + ne + "irq = 10\n", "m.toml:14: ne2000: 'irq': IRQ 10 is taken by "
                                                "another NE2000, and Bochs gives a line to "
                                                "one device only"},
        // Line 2 is IRQ 9 in a slot, so it clashes with a card on 9.
        {ne + "irq = 9\n" + ne + "irq = 2\n", "m.toml:14: ne2000: 'irq': IRQ 9 is taken by "
                                              "another NE2000, and Bochs gives a line to "
                                              "one device only"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.boards);
        EXPECT_EQ(refusal_of(kBase + c.boards), c.refusal);
    }
    // A serial port at the other bases leaves IRQ 4 to a card.
    EXPECT_NO_THROW(
        config(kBase + ne + "irq = 4\n" + "[[device]]\ntype = \"uart\"\nport = 0x2F8\nirq = 3\n"));
}

TEST(BochsConfig, FourCardsAtMost) {
    std::string cards;
    for (const char *port_irq : {"0x200\nirq = 9", "0x220\nirq = 10", "0x240\nirq = 11",
                                 "0x260\nirq = 5", "0x280\nirq = 15"})
        cards += std::string("[[device]]\ntype = \"ne2000\"\nport = ") + port_irq +
                 "\nmac = \"00:00:E8:01:02:03\"\n";
    EXPECT_EQ(refusal_of(kBase + cards), "m.toml:25: ne2000: Bochs has at most 4 NE2000 cards");
}

TEST(BochsConfig, TheKeyboardControllerIsOnIrq1) {
    EXPECT_EQ(refusal_of("[[device]]\ntype = \"keyboard\"\nirq = 12\n"),
              "m.toml:3: keyboard: 'irq': Bochs's keyboard controller is on IRQ 1");
}

TEST(BochsConfig, AnImageNameBochsCannotWriteIsRefused) {
    vantorel::EmulatorRun run;
    run.image = "my disks/a,1.img";
    EXPECT_NE(config(kBase, run).find("floppya: 1_44=\"my disks/a,1.img\", status=inserted\n"),
              std::string::npos);
    for (const char *bad : {"say \"hi\".img", "a\nb.img", "a\rb.img"}) {
        run.image = bad;
        EXPECT_THROW(config(kBase, run), sim::ConfigError) << bad;
    }
}

// The machine file's name goes into a comment, escaped: a name with line
// breaks adds no directive of its own.
TEST(BochsConfig, TheFileNameStaysInItsComment) {
    std::string text = vantorel::bochs_config(
        vantorel::parse_machine(kBase, "inj\ncpu: count=0 ips=1\n.toml"), in_work());
    EXPECT_EQ(text.rfind("# Bochs, for the machine of inj\\x0Acpu: count=0 ips=1\\x0A.toml\n", 0),
              0u)
        << text;
    EXPECT_EQ(("\n" + text).find("\ncpu:"), std::string::npos) << text;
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
            EXPECT_NO_THROW(
                describe(vantorel::read_machine_file(entry.path().string()), in_work()));
        }
        EXPECT_GE(files, 3) << prefix;
    }
}

} // namespace
