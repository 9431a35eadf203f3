// Serial ports: the probe against every UART of the family, and the UART
// model's own behaviour where the probe does not reach it.
#include "fake_boards.h"
#include "harness.h"
#include "port_accesses.h"

#include "sim/models/keyboard.h"
#include "sim/models/ne2000.h"
#include "sim/models/parallel.h"
#include "sim/model_registry.h"
#include "sim/models/uart.h"
#include "src/dev.h"
#include "src/irqprobe.h"
#include "src/serial.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Model = sim::Uart::Model;

const char *kHeading = "\nOther probed ISA devices:\n"
                       "--------------------------------------------------------------\n";

std::string report(test::Pc &pc) {
    return pc.call([] { dump_devices(); });
}

// Every IRQ vector holds what the BIOS put there and the masks are the
// BIOS's again.
void expect_engine_removed(test::Pc &pc) {
    for (int line = 0; line < 16; line++) {
        int v = line < 8 ? 0x08 + line : 0x70 + line - 8;
        EXPECT_NE(pc.m.vector(v), irqprobe_entry(line)) << "line " << line;
    }
    EXPECT_EQ(pc.m.master_pic().imr(), 0xB8);
    EXPECT_EQ(pc.m.slave_pic().imr(), 0x9D);
}

struct VariantCase {
    Model model;
    uint16_t port;
    int irq;
    bool loopback;
    const char *line;
};

std::string variant_name(const ::testing::TestParamInfo<VariantCase> &info) {
    static const char *const names[] = {"u8250", "u16450", "u16550", "u16550a"};
    const VariantCase &c = info.param;
    return std::string(names[int(c.model)]) + "_irq" + std::to_string(c.irq) +
           (c.loopback ? "" : "_no_loopback");
}

class SerialVariant : public ::testing::TestWithParam<VariantCase> {};

// Each member of the family is named from its FIFO bits and scratch
// register, its line is found, and the registers it borrowed hold what
// they held before; the FIFO control register is left at 0x01.
TEST_P(SerialVariant, NamedWithIrqAndRegistersRestored) {
    const VariantCase &c = GetParam();
    test::Pc pc;
    auto &uart = pc.add<sim::Uart>(c.port, c.irq, c.model, c.loopback);
    pc.start();
    // Settings a program left: 9600 baud 8E1, receive and line status
    // interrupts on, DTR and RTS up.
    pc.m.out8(c.port + 3, 0x9B);
    pc.m.out8(c.port + 0, 12);
    pc.m.out8(c.port + 1, 0);
    pc.m.out8(c.port + 3, 0x1B);
    pc.m.out8(c.port + 1, 0x05);
    pc.m.out8(c.port + 4, 0x03);
    pc.m.out8(c.port + 7, 0x42);
    uint8_t scratch = uart.scratch();

    int found = 0;
    pc.call([&] {
        init_dev();
        found = serial_probe(c.port);
    });
    EXPECT_EQ(found, 1);
    EXPECT_EQ(report(pc), std::string(kHeading) + c.line + "\n");

    EXPECT_EQ(uart.ier(), 0x05);
    EXPECT_EQ(uart.mcr(), 0x03);
    EXPECT_EQ(uart.lcr(), 0x1B);
    EXPECT_EQ(uart.divisor(), 12);
    EXPECT_EQ(uart.scratch(), scratch);
    bool has_fifo = c.model == Model::U16550 || c.model == Model::U16550A;
    EXPECT_EQ(uart.fcr(), has_fifo ? 0x01 : 0x00);
    expect_engine_removed(pc);
}

INSTANTIATE_TEST_SUITE_P(
    Family, SerialVariant,
    ::testing::Values(
        VariantCase{Model::U8250, 0x3F8, 4, true,
                    "Serial port 8250     port=0x3F8;IRQ=4;Async test=passed;"},
        VariantCase{Model::U16450, 0x2F8, 3, true,
                    "Serial port 16450    port=0x2F8;IRQ=3;Async test=passed;"},
        VariantCase{Model::U16550, 0x3E8, 5, true,
                    "Serial port 16550    port=0x3E8;IRQ=5;Async test=passed;"},
        VariantCase{Model::U16550A, 0x2E8, 11, true,
                    "Serial port 16550A   port=0x2E8;IRQ=11;Async test=passed;FIFO=16 bytes;"},
        // A failed loopback does not keep the port out of the report.
        VariantCase{Model::U16550A, 0x3F8, 4, false,
                    "Serial port 16550A   port=0x3F8;IRQ=4;Async test=failed;FIFO=16 bytes;"},
        // The card's IRQ 2 pin is IRQ 9 on the AT.
        VariantCase{Model::U16450, 0x2F8, 2, true,
                    "Serial port 16450    port=0x2F8;IRQ=9;Async test=passed;"}),
    variant_name);

struct OrderCase {
    Model model;
    std::vector<std::string> kind_test; // the accesses that tell 8250 from 16450
};

void PrintTo(const OrderCase &c, std::ostream *os) {
    *os << (c.model == Model::U16450 ? "16450" : "16550A");
}

class SerialOrder : public ::testing::TestWithParam<OrderCase> {};

// Every access in its place, each borrowed register written back with what
// was read from it just where it is given back, and the interrupt
// controllers touched only by the engine around the IRQ test. The
// transmitter interrupt comes as soon as all sources are enabled; the
// callback's read of the identification is the first after that write.
TEST_P(SerialOrder, EveryAccessInItsPlace) {
    test::Pc pc;
    pc.add<sim::Uart>(0x3F8, 4, GetParam().model);
    pc.start();
    pc.m.out8(0x3FB, 0x1B);
    pc.m.out8(0x3F9, 0x05);
    pc.m.out8(0x3FC, 0x03);
    pc.m.out8(0x3FF, 0x42);
    pc.m.in8(0x80); // takes the timer tick pending since power-on
    auto got = test::steps(
        pc,
        [] {
            init_dev();
            serial_probe(0x3F8);
        },
        [](unsigned p) {
            return (p >= 0x3F8 && p < 0x400) || p == 0x80 || p == 0x21 || p == 0xA1;
        });
    std::vector<std::string> want = {
        "in8 3F9", "out8 3F9 00", "out8 80 FF",  "in8 3F9",     "out8 3F9 05", // presence
        "in8 3FB", "out8 3FB BF", "out8 3FA 00", "out8 3FB 00", "out8 3FA 01",
        "in8 3FA", "out8 3FB 1B", // FIFO bits
    };
    want.insert(want.end(), GetParam().kind_test.begin(), GetParam().kind_test.end());
    want.insert(want.end(),
                {
                    "in8 3FC",     "out8 3FC 13", "out8 3FC 1A", "in8 3FE",
                    "out8 3FC 03",                               // loopback
                    "in8 3FC",     "in8 3F9",     "out8 3FC 0C", // IRQ test
                    "in8 21",      "in8 A1",      "out8 21 00",  "out8 A1 00",
                    "in8 A1", // engine in
                    "out8 3FC 00", "delay 1",     "out8 3FC 0B", "out8 3F9 0F",
                    "in8 3FA", // the callback
                    "in8 3FD",     "in8 3F8",     "in8 3FA",     "in8 3FE",
                    "out8 3F8 FF", "delay 2",     "out8 21 B8",  "out8 A1 9D", // engine out
                    "out8 3FC 03", "out8 3F9 05",
                });
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SerialOrder,
                         ::testing::Values(OrderCase{Model::U16450,
                                                     {"in8 3FF", "out8 3FF A5", "in8 3FF",
                                                      "out8 3FF 5A", "in8 3FF", "out8 3FF 42"}},
                                           OrderCase{Model::U16550A, {}}),
                         [](const auto &info) {
                             return std::string(info.param.model == Model::U16450 ? "u16450"
                                                                                  : "u16550a");
                         });

// An empty port, and a parallel port's status register, fail the presence
// test after five accesses; nothing is registered.
TEST(SerialProbe, NoUartLeavesAfterPresenceTest) {
    for (uint16_t port : {0x3F8, 0x378}) {
        test::Pc pc;
        pc.add<sim::Parallel>(0x378, 0, 0);
        pc.start();
        pc.m.in8(0x80); // takes the timer tick pending since power-on
        size_t from = pc.trace().size();
        int found = 1;
        pc.call([&] {
            init_dev();
            found = serial_probe(port);
        });
        EXPECT_EQ(found, 0);
        EXPECT_EQ(report(pc), kHeading);
        auto t = pc.trace();
        ASSERT_EQ(t.size() - from, 5u) << "port " << port;
        const char *ops[5] = {"in8", "out8", "out8", "in8", "out8"};
        unsigned ports[5] = {port + 1u, port + 1u, 0x80, port + 1u, port + 1u};
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(t[from + i].op, ops[i]);
            EXPECT_EQ(t[from + i].port, ports[i]);
        }
        EXPECT_EQ(t[from + 1].value, 0u);
        EXPECT_EQ(t[from + 2].value, 0xFFu);
    }
}

// A chip whose FIFO bits read 01 is no UART the probe knows.
struct FifoCodeOne : sim::Device {
    std::string describe() const override { return "fifo code 1"; }
    std::vector<sim::IoRange> io_ranges() const override { return {{0x3F8, 8}}; }
    uint8_t in8(uint16_t port) override { return port == 0x3FA ? 0x41 : 0x00; }
};

TEST(SerialProbe, FifoCodeOneIsNotRegistered) {
    test::Pc pc;
    pc.add<FifoCodeOne>();
    int found = 1;
    pc.call([&] {
        init_dev();
        found = serial_probe(0x3F8);
    });
    EXPECT_EQ(found, 0);
    EXPECT_EQ(report(pc), kHeading);
}

struct OtherIrqCase {
    const char *name;
    sim::Time at; // after the probe starts
    int line;
    sim::Time carrier_at; // a modem raises DCD; 0: never
};

class SerialOtherIrq : public ::testing::TestWithParam<OtherIrqCase> {};

// Another card interrupts while the probe has every line hooked: before
// the UART is made to interrupt (nothing pending, so it does not count),
// and after the UART's own interrupt was taken, while a change of the
// modem lines keeps an interrupt pending in the UART (it counts, but the
// first line found stays).
TEST_P(SerialOtherIrq, UartsOwnLineIsKept) {
    const OtherIrqCase &c = GetParam();
    test::Pc pc;
    auto &uart = pc.add<sim::Uart>(0x3F8, 4, Model::U16450);
    auto &other = pc.add<test::LinePulser>();
    pc.start();
    other.pulse_at(pc.m.now() + c.at, c.line);
    if (c.carrier_at)
        pc.m.clock().schedule(pc.m.now() + c.carrier_at, [&] { uart.set_modem_inputs(0x80); });
    size_t from = pc.trace().size();
    pc.call([] {
        init_dev();
        serial_probe(0x3F8);
    });
    EXPECT_EQ(report(pc),
              std::string(kHeading) + "Serial port 16450    port=0x3F8;IRQ=4;Async test=passed;\n");

    // The other card's interrupt was taken while the engine was installed.
    auto t = pc.trace();
    int vector = c.line < 8 ? 0x08 + c.line : 0x70 + c.line - 8;
    size_t init = 0, done = 0, other_int = 0;
    for (size_t i = from; i < t.size(); i++) {
        if (t[i].op == "out8" && t[i].port == 0xA1 && t[i].value == 0) init = i;
        if (t[i].op == "out8" && t[i].port == 0xA1 && t[i].value != 0) done = i;
        if (t[i].op == "int" && t[i].port == unsigned(vector)) other_int = i;
    }
    EXPECT_LT(init, other_int);
    EXPECT_LT(other_int, done);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialOtherIrq,
                         ::testing::Values(OtherIrqCase{"before", 500 * sim::kMicrosecond, 5, 0},
                                           OtherIrqCase{"after", 2 * sim::kMillisecond, 3,
                                                        1500 * sim::kMicrosecond}),
                         [](const auto &info) { return std::string(info.param.name); });

// The timer's tick is no card's line: served while the UART shows an
// interrupt pending, it does not qualify. Here the UART's own line never
// reaches the controller (another board holds it high), and the tick falls
// at each of several places inside the probe's window.
TEST(SerialProbe, TimerTickIsNeverTheUartsLine) {
    for (sim::Time tick_after : {1200, 1600, 2000, 2500, 2900}) {
        test::Pc pc;
        pc.add<sim::Uart>(0x3F8, 4, Model::U16450);
        pc.add<test::LineHolder>(4);
        pc.start();
        // The next tick comes tick_after microseconds after the probe starts.
        int64_t tick = sim::Pit8254::clocks_at(pc.m.now()) / 65536 + 1;
        pc.m.advance(sim::Pit8254::time_of(tick * 65536) - pc.m.now() -
                     tick_after * sim::kMicrosecond);
        uint32_t ticks = pc.m.bios_ticks();
        pc.call([] {
            init_dev();
            serial_probe(0x3F8);
        });
        EXPECT_EQ(pc.m.bios_ticks(), ticks + 1) << "the tick came within the probe";
        EXPECT_EQ(report(pc),
                  std::string(kHeading) + "Serial port 16450    port=0x3F8;Async test=passed;\n")
            << "tick " << tick_after << " us after the start";
    }
}

// The run probes the four serial ports in their order before the parallel
// ports, and the keyboard after them.
TEST(SerialProbe, CensusOrder) {
    test::Pc pc;
    pc.add<sim::Uart>(0x3F8, 4, Model::U16550A);
    pc.add<sim::Uart>(0x2E8, 5, Model::U8250);
    pc.add<sim::Parallel>(0x378, 0, 0);
    pc.add<sim::Keyboard>();
    std::string out = pc.run();
    EXPECT_NE(out.find("PC Keyboard          port=0x60;IRQ=1;Test=passed;\n"
                       "PC Parallel port     port=0x378;IRQ=7;Mode=IRQ;\n"
                       "Serial port 8250     port=0x2E8;IRQ=5;Async test=passed;\n"
                       "Serial port 16550A   port=0x3F8;IRQ=4;Async test=passed;FIFO=16 bytes;\n"
                       "DMA channels         port=0x00;\n"),
              std::string::npos)
        << out;
}

// An NE2000 at 0x2E0 or 0x3E0 has COM4 or COM3 inside its ports: the serial
// probe's IER is the controller's CRDA1, which reads the 0 just written to
// RSAR1, and its FIFO bits are the top of page-0 register 0x0A. National's
// DP8390 leaves that read reserved and floats (0xFF, FIFO code 3), so a
// board with it passes for a 16550A; the Realtek chips answer their
// identification byte 0x50 there (FIFO code 1), and nothing is filed.
struct BehindNeCase {
    const sim::Dp8390::Chip *chip;
    uint16_t ne, serial;
    const char *line; // filed; "" for nothing
};

void PrintTo(const BehindNeCase &c, std::ostream *os) {
    *os << c.chip->name << " at " << c.ne;
}

class SerialBehindNe : public ::testing::TestWithParam<BehindNeCase> {};

TEST_P(SerialBehindNe, FiledAsTheControllerAnswers) {
    const BehindNeCase &c = GetParam();
    test::Pc pc;
    pc.add<sim::Ne2000>(sim::Ne2000::Model::Ne2000, c.ne, 10,
                        sim::Mac{0x00, 0x00, 0xE8, 0x1A, 0x2B, 0x3C}, true, *c.chip);
    int result = -1;
    pc.call([&] {
        init_dev();
        result = serial_probe(c.serial);
    });
    EXPECT_EQ(result, *c.line ? 1 : 0);
    EXPECT_EQ(report(pc), std::string(kHeading) + c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, SerialBehindNe,
    ::testing::Values(
        BehindNeCase{&sim::Dp8390::kDp8390, 0x2E0, 0x2E8,
                     "Serial port 16550A   port=0x2E8;Async test=failed;FIFO=16 bytes;\n"},
        BehindNeCase{&sim::Dp8390::kDp8390, 0x3E0, 0x3E8,
                     "Serial port 16550A   port=0x3E8;Async test=failed;FIFO=16 bytes;\n"},
        BehindNeCase{&sim::Dp8390::kRtl8019as, 0x2E0, 0x2E8, ""},
        BehindNeCase{&sim::Dp8390::kRtl8029as, 0x2E0, 0x2E8, ""},
        BehindNeCase{&sim::Dp8390::kRtl8029as, 0x3E0, 0x3E8, ""}),
    [](const auto &info) {
        char name[40];
        std::snprintf(name, sizeof name, "%s_at_%X", info.param.chip->name, info.param.ne);
        return std::string(name);
    });

// --- the UART model ---------------------------------------------------------

class UartModel : public ::testing::Test {
  protected:
    test::Pc pc;
    sim::Uart &uart = pc.add<sim::Uart>(0x3F8, 4, Model::U16550A);
    uint8_t in(int reg) { return pc.m.in8(uint16_t(0x3F8 + reg)); }
    void out(int reg, uint8_t v) { pc.m.out8(uint16_t(0x3F8 + reg), v); }
};

// Sending takes a character time at the programmed rate; in loopback the
// character comes back, and a second one into a full receive buffer is an
// overrun, reported before the data in the identification register.
TEST_F(UartModel, LoopbackTimingAndOverrun) {
    out(4, 0x10);
    out(1, 0x05); // received data and line status
    sim::Time t0 = pc.m.now();
    out(0, 'A');
    EXPECT_EQ(in(5) & 0x61, 0x20) << "holding register empty, shifting, nothing received";
    // 2400 baud, 10 bits: 4.17 ms.
    pc.m.advance(4100 * sim::kMicrosecond - (pc.m.now() - t0));
    EXPECT_EQ(in(2), 0x01);
    pc.m.advance(100 * sim::kMicrosecond);
    EXPECT_EQ(in(2), 0x04);
    out(0, 'B');
    pc.m.advance(5 * sim::kMillisecond);
    EXPECT_EQ(in(2), 0x06);
    EXPECT_EQ(in(5), 0x63) << "data ready, overrun, transmitter empty";
    EXPECT_EQ(in(2), 0x04);
    EXPECT_EQ(in(0), 'B');
    EXPECT_EQ(in(2), 0x01);
}

// The transmitter interrupt: pending when enabled with the holding
// register empty, taken back by reading the identification that names it
// or by writing the holding register, pending again once the character
// moves on. Only with OUT2 does it reach the ISA line.
TEST_F(UartModel, TransmitterInterruptAndOut2) {
    out(1, 0x02);
    EXPECT_EQ(in(2), 0x02);
    EXPECT_EQ(in(2), 0x01);
    out(1, 0x00);
    out(1, 0x02);
    EXPECT_FALSE(uart.irq_line());
    out(4, 0x08);
    EXPECT_TRUE(uart.irq_line());
    EXPECT_TRUE(pc.m.irq_level(4));
    out(0, 0x55); // to the shift register at once: empty again
    EXPECT_EQ(in(2), 0x02);
    EXPECT_FALSE(uart.irq_line());
    out(4, 0x18); // loopback holds OUT2 inactive
    out(0, 0x55);
    out(0, 0x56); // the holding register is now full
    EXPECT_EQ(in(2), 0x01);
    pc.m.advance(5 * sim::kMillisecond);
    EXPECT_EQ(in(2) & 0x0F, 0x02);
    EXPECT_FALSE(pc.m.irq_level(4));
}

// With the FIFOs on the identification shows 11 (10 on the first 16550),
// received data waits for the trigger level and a lone character raises
// the timeout after four character times.
TEST_F(UartModel, FifoTriggerAndTimeout) {
    out(2, 0x47); // on, both cleared, trigger at 4
    out(4, 0x10);
    out(1, 0x01);
    EXPECT_EQ(in(2), 0xC1);
    for (uint8_t c : {1, 2, 3})
        out(0, c);
    pc.m.advance(3 * uart.char_time() + 10 * sim::kMicrosecond);
    EXPECT_EQ(in(2), 0xC1) << "three characters, below the trigger";
    pc.m.advance(4 * uart.char_time());
    EXPECT_EQ(in(2), 0xCC) << "character timeout";
    EXPECT_EQ(in(0), 1);
    EXPECT_EQ(in(2), 0xC1);
    out(2, 0x00);
    EXPECT_EQ(in(2), 0x01);
    EXPECT_EQ(in(5) & 0x01, 0) << "switching the FIFOs off empties them";
}

// Loopback wires RTS, DTR, OUT1 and OUT2 to CTS, DSR, RI and DCD with
// their delta bits; reading the modem status clears the deltas.
TEST_F(UartModel, LoopbackModemLines) {
    out(4, 0x10);
    EXPECT_EQ(in(6), 0x00);
    out(4, 0x1F);
    EXPECT_EQ(in(6), 0xFB) << "RI rising sets no delta";
    EXPECT_EQ(in(6), 0xF0);
    out(4, 0x10);
    EXPECT_EQ(in(6), 0x0F) << "RI falling sets the trailing-edge bit";
}

// The machine-file entry refuses what a serial card cannot be set to.
TEST(UartFactory, RefusesWhatNoCardCanBeSetTo) {
    auto entry = [](int64_t port, int64_t irq, const char *model) {
        return test::board_refusal("uart", "port = " + std::to_string(port) +
                                               "\nirq = " + std::to_string(irq) + "\nmodel = \"" +
                                               model + "\"\n");
    };
    for (int irq : {2, 3, 4, 5, 7, 9, 10, 11, 12, 15})
        EXPECT_EQ(entry(0x3F8, irq, "16550A"), "") << irq;
    for (int irq : {0, 1, 6, 8, 13, 14, 16})
        EXPECT_NE(entry(0x3F8, irq, "16550A").find("m.toml:4: uart: 'irq'"), std::string::npos)
            << irq;
    for (int64_t port : {0x3F8, 0x2E8, 0x100})
        EXPECT_EQ(entry(port, 4, "8250"), "") << port;
    for (int64_t port : {0x3F9, 0xF8, 0x400})
        EXPECT_NE(entry(port, 4, "8250").find("m.toml:3: uart: 'port'"), std::string::npos) << port;
    EXPECT_NE(entry(0x3F8, 4, "16650").find("m.toml:5: uart: 'model'"), std::string::npos);
}

} // namespace
