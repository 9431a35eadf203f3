// The keyboard probe against the keyboard controller model, and the model
// where the probe does not reach it.
#include "harness.h"

#include "sim/model_registry.h"
#include "sim/models/keyboard.h"
#include "src/dev.h"
#include "src/irqprobe.h"
#include "src/kbd.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using sim::Keyboard;
using sim::kMicrosecond;
using sim::kMillisecond;
using sim::Time;

const char *kHeading = "\nOther probed ISA devices:\n"
                       "--------------------------------------------------------------\n";

// Watches the bus for the echo command and slows this keyboard's answer
// so that it reaches the controller half a microsecond after the timer's
// next tick at least 2 ms away: while the engine's handler of IRQ 0 is
// sending its end-of-interrupt, before its callback reads the status.
struct AnswerJustAfterTick : sim::Device {
    explicit AnswerJustAfterTick(Keyboard &k) : kbd(k) {}
    std::string describe() const override { return "bus watcher"; }
    std::vector<sim::IoRange> decode_ranges() const override { return {{0x60, 1}}; }
    bool decodes(uint16_t port, sim::Dir dir) const override {
        return port == 0x60 && dir == sim::Dir::Write;
    }
    void out8(uint16_t, uint8_t v) override {
        if (v != 0xEE) return;
        Time now = machine().now();
        int64_t tick = sim::Pit8254::clocks_at(now + 2 * kMillisecond) / 65536 + 1;
        Time at = sim::Pit8254::time_of(tick * 65536) + 500;
        kbd.set_answer_time(at - now - Keyboard::kTakeTime);
    }
    Keyboard &kbd;
};

// The echo command goes out about 1 ms after the probe starts: kb_wait's
// one wait and a few port accesses.
constexpr Time kCommandAt = kMillisecond + 6 * kMicrosecond;
constexpr Time kEchoAt = kCommandAt + Keyboard::kTakeTime + Keyboard::kAnswerTime;

struct KbdCase {
    const char *name;
    int irq;
    bool echo;
    std::function<void(test::Pc &, Keyboard &, Time start)> arrange;
    const char *line;
    int waits; // 1 ms waits the probe makes; -1: any
    bool echo_ack = false;
};

class KbdProbe : public ::testing::TestWithParam<KbdCase> {};

TEST_P(KbdProbe, Record) {
    const KbdCase &c = GetParam();
    test::Pc pc;
    auto &kbd = pc.add<Keyboard>(c.irq, c.echo, c.echo_ack);
    pc.start();
    if (c.arrange) c.arrange(pc, kbd, pc.m.now());
    size_t from = pc.trace().size();
    int result = 0;
    pc.call([&] {
        init_dev();
        result = kbd_probe();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(pc.call([] { dump_devices(); }), std::string(kHeading) + c.line + "\n");

    auto t = pc.trace();
    int waits = 0;
    for (size_t i = from; i < t.size(); i++)
        if (t[i].op == "delay") waits++;
    if (c.waits >= 0) {
        EXPECT_EQ(waits, c.waits);
    }
    for (int line = 0; line < 16; line++) {
        int v = line < 8 ? 0x08 + line : 0x70 + line - 8;
        EXPECT_NE(pc.m.vector(v), irqprobe_entry(line)) << "line " << line;
    }
    EXPECT_EQ(pc.m.master_pic().imr(), 0xB8);
    EXPECT_FALSE(kbd.output_full());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KbdProbe,
    ::testing::Values(
        // The answer comes within the third wait.
        KbdCase{"echo", 1, true, nullptr, "PC Keyboard          port=0x60;IRQ=1;Test=passed;", 4},
        // No keyboard: the controller's 0xFE after its time-out arrives on
        // IRQ 1, and the probe waits out its time for 0xEE.
        KbdCase{"no_keyboard", 1, false, nullptr,
                "PC Keyboard          port=0x60;IRQ=1;Test=failed;", 101},
        // DOSBox's keyboard acknowledges the echo instead of echoing: the
        // probe takes the 0xFA on IRQ 1 and waits out its time for 0xEE.
        KbdCase{"echo_acknowledged", 1, true, nullptr,
                "PC Keyboard          port=0x60;IRQ=1;Test=failed;", 101, true},
        KbdCase{"other_line", 12, true, nullptr,
                "PC Keyboard          port=0x60;IRQ=12;IRQ=Incompatible IRQ;Test=passed;", 4},
        // A timer tick served while the echo waits leaves it to the
        // controller's own interrupt.
        KbdCase{"timer_tick_leaves_echo", 1, true,
                [](test::Pc &pc, Keyboard &kbd, Time) { pc.add<AnswerJustAfterTick>(kbd); },
                "PC Keyboard          port=0x60;IRQ=1;Test=passed;", -1},
        // A key typed before the echo arrives: the probe waits on for the
        // echo.
        KbdCase{"key_before_echo", 1, true,
                [](test::Pc &, Keyboard &kbd, Time start) {
                    kbd.type(0x1E, start + kCommandAt + kMillisecond);
                },
                "PC Keyboard          port=0x60;IRQ=1;Test=passed;", 4},
        // A key typed after the echo but before the probe looks replaces
        // it: the probe waits out its time and calls the test failed.
        KbdCase{"key_after_echo", 1, true,
                [](test::Pc &, Keyboard &kbd, Time start) {
                    kbd.type(0x1E, start + kEchoAt + 200 * kMicrosecond);
                },
                "PC Keyboard          port=0x60;IRQ=1;Test=failed;", 101}),
    [](const auto &info) { return std::string(info.param.name); });

// The bytes the keyboard sent are taken from 0x60, in order, by the
// callback of the line they came on, each before the BIOS's handler runs.
TEST(KbdProbe, TypedKeyAndEchoTakenByCallback) {
    test::Pc pc;
    auto &kbd = pc.add<Keyboard>();
    pc.start();
    kbd.type(0x1E, pc.m.now() + kCommandAt + kMillisecond);
    size_t from = pc.trace().size();
    pc.call([] { kbd_probe(); });
    auto t = pc.trace();
    std::vector<std::string> taken;
    int vector = 0;
    for (size_t i = from; i < t.size(); i++) {
        if (t[i].op == "int") vector = int(t[i].port);
        if (t[i].op == "in8" && t[i].port == 0x60)
            taken.push_back(std::to_string(vector) + ":" + std::to_string(t[i].value));
    }
    // The BIOS's handler reads the data port again and finds the same byte.
    EXPECT_EQ(taken, (std::vector<std::string>{"9:30", "9:30", "9:238", "9:238"}));
    EXPECT_EQ(rcv_echo, 0xEE);
}

// No keyboard controller at all: the status port floats at 0xFF, which
// reads as a byte waiting, but only the timer interrupts; its ticks take
// nothing, so the keyboard is filed failed and without a line.
TEST(KbdProbe, NoControllerGetsNoLine) {
    test::Pc pc;
    pc.start();
    pc.m.advance(30 * kMillisecond); // a tick falls within the probe's 100 ms
    uint32_t ticks = pc.m.bios_ticks();
    pc.call([] {
        init_dev();
        kbd_probe();
    });
    EXPECT_GT(pc.m.bios_ticks(), ticks);
    EXPECT_EQ(pc.call([] { dump_devices(); }),
              std::string(kHeading) +
                  "PC Keyboard          port=0x60;IRQ=Incompatible IRQ;Test=failed;\n");
    for (const test::TraceLine &t : pc.trace())
        EXPECT_FALSE(t.op == "in8" && t.port == 0x60) << "the data port was read at " << t.us;
}

// --- the controller model -------------------------------------------------

// The input buffer stays full until the firmware takes the byte; a byte
// for the host holds the line high until it is read; a second byte from
// the keyboard waits for the buffer to be read.
TEST(KeyboardModel, BuffersAndLine) {
    test::Pc pc;
    auto &kbd = pc.add<Keyboard>();
    pc.start();
    pc.m.out8(0x21, 0xFF); // keep the BIOS's handler off the data port
    pc.m.out8(0x60, 0xEE);
    EXPECT_EQ(pc.m.in8(0x64) & 0x03, 0x02);
    pc.m.advance(Keyboard::kTakeTime);
    EXPECT_EQ(pc.m.in8(0x64) & 0x03, 0x00);
    Time now = pc.m.now();
    kbd.type(0x1E, now + 3 * kMillisecond); // after the echo
    pc.m.advance(Keyboard::kAnswerTime);
    EXPECT_EQ(pc.m.in8(0x64) & 0x03, 0x01);
    EXPECT_TRUE(pc.m.irq_level(1));
    pc.m.advance(2 * kMillisecond);
    EXPECT_EQ(pc.m.in8(0x60), 0xEE);
    EXPECT_FALSE(pc.m.irq_level(1));
    EXPECT_EQ(pc.m.in8(0x60), 0xEE) << "reading again shows the same byte";
    pc.m.advance(Keyboard::kByteTime - 10 * kMicrosecond);
    EXPECT_EQ(pc.m.in8(0x64) & 0x01, 0x00) << "the held key is still on the cable";
    pc.m.advance(20 * kMicrosecond);
    EXPECT_EQ(pc.m.in8(0x60), 0x1E);
}

// The command byte as the BIOS leaves it, and interrupts off in it keep
// the line low with a byte waiting.
TEST(KeyboardModel, CommandByte) {
    test::Pc pc;
    pc.add<Keyboard>();
    pc.start();
    pc.m.out8(0x21, 0xFF);
    pc.m.out8(0x64, 0x20);
    pc.m.advance(Keyboard::kTakeTime);
    EXPECT_EQ(pc.m.in8(0x64) & 0x0B, 0x09) << "output full, last write a command";
    EXPECT_EQ(pc.m.in8(0x60), 0x45);
    pc.m.out8(0x64, 0x60);
    pc.m.advance(Keyboard::kTakeTime);
    pc.m.out8(0x60, 0x44);
    pc.m.advance(Keyboard::kTakeTime);
    pc.m.out8(0x60, 0xEE);
    pc.m.advance(Keyboard::kTakeTime + Keyboard::kAnswerTime);
    EXPECT_EQ(pc.m.in8(0x64) & 0x01, 0x01);
    EXPECT_FALSE(pc.m.irq_level(1));
}

// A reset (power cycle) ends what was under way: a byte the firmware had
// not taken yet and bytes already on the cable never reach the host.
TEST(KeyboardModel, ResetDropsWhatIsUnderWay) {
    test::Pc pc;
    auto &kbd = pc.add<Keyboard>();
    pc.start();
    pc.m.out8(0x21, 0xFF);
    pc.m.out8(0x60, 0xEE);
    kbd.type(0x1E, pc.m.now() + kMillisecond);
    pc.m.advance(Keyboard::kTakeTime);
    pc.m.out8(0x64, 0x20);
    kbd.reset();
    pc.m.advance(10 * kMillisecond);
    EXPECT_EQ(pc.m.in8(0x64) & 0x03, 0x00);
    EXPECT_FALSE(pc.m.irq_level(1));
    pc.m.out8(0x60, 0xEE);
    pc.m.advance(Keyboard::kTakeTime + Keyboard::kAnswerTime);
    EXPECT_EQ(pc.m.in8(0x60), 0xEE) << "and the keyboard answers again";
}

// No keyboard on the cable: 15 ms after the controller took the byte it
// gives up, reports the transmit time-out alone in status bit 5 and puts
// 0xFE in its output buffer, which raises IRQ 1. The next byte sent clears
// the error until it times out in its turn.
TEST(KeyboardModel, NoKeyboardTimesOut) {
    test::Pc pc;
    pc.add<Keyboard>(1, false);
    pc.start();
    pc.m.out8(0x21, 0xFF); // keep the BIOS's handler off the data port
    pc.m.out8(0x60, 0xEE);
    pc.m.advance(Keyboard::kTakeTime + Keyboard::kTransmitTimeout - 10 * kMicrosecond);
    EXPECT_EQ(pc.m.in8(0x64) & 0xE3, 0x00) << "still sending";
    EXPECT_FALSE(pc.m.irq_level(1));
    pc.m.advance(20 * kMicrosecond);
    EXPECT_EQ(pc.m.in8(0x64) & 0xE3, 0x21) << "transmit time-out, output buffer full";
    EXPECT_TRUE(pc.m.irq_level(1));
    EXPECT_EQ(pc.m.in8(0x60), 0xFE);
    EXPECT_FALSE(pc.m.irq_level(1));
    EXPECT_EQ(pc.m.in8(0x64) & 0xE3, 0x20) << "the error stays once the byte is read";
    pc.m.out8(0x60, 0xF4);
    pc.m.advance(Keyboard::kTakeTime);
    EXPECT_EQ(pc.m.in8(0x64) & 0xE3, 0x00) << "a new transmission under way";
    pc.m.advance(Keyboard::kTransmitTimeout);
    EXPECT_EQ(pc.m.in8(0x64) & 0xE3, 0x21);
}

// A keyboard that answers never shows a time-out.
TEST(KeyboardModel, AnsweringKeyboardShowsNoError) {
    test::Pc pc;
    pc.add<Keyboard>();
    pc.start();
    pc.m.out8(0x21, 0xFF);
    pc.m.out8(0x60, 0xEE);
    pc.m.advance(Keyboard::kTakeTime + Keyboard::kTransmitTimeout + kMillisecond);
    EXPECT_EQ(pc.m.in8(0x64) & 0xE1, 0x01);
    EXPECT_EQ(pc.m.in8(0x60), 0xEE);
}

TEST(KeyboardFactory, RefusesLinesOutsideTheControllers) {
    for (int irq : {0, 1, 12, 15, 16}) {
        std::string msg = test::board_refusal("keyboard", "irq = " + std::to_string(irq) + "\n");
        if (irq >= 1 && irq <= 15)
            EXPECT_EQ(msg, "") << irq;
        else
            EXPECT_NE(msg.find("m.toml:3: keyboard: 'irq'"), std::string::npos) << msg;
    }
}

} // namespace
