// Hercules cards and the monochrome adapter: the probe and the boards.
#include "harness.h"

#include "sim/model_registry.h"
#include "sim/models/hercules.h"
#include "sim/models/mda.h"
#include "sim/models/vga.h"
#include "src/dev.h"
#include "src/hgc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

using sim::Hercules;

constexpr sim::Time kTick = 65536LL * 1000000000 / 1193182; // ns
const char *kFoundLine2 = "hgc_probe: mem=0xb000, io=0x3b0-0x3bf\n";

std::string found(const std::string &name) {
    return "hgc_probe: HGC found, type " + name + "\n" + kFoundLine2;
}

// The writes the probe made to the CRT controller's data port.
std::vector<unsigned> crtc_writes(test::Pc &pc) {
    std::vector<unsigned> v;
    for (auto &t : pc.trace())
        if (t.op == "out8" && t.port == 0x3B5) v.push_back(t.value);
    return v;
}

int status_reads(test::Pc &pc) {
    int n = 0;
    for (auto &t : pc.trace())
        n += t.op == "in8" && t.port == 0x3BA;
    return n;
}

// A monochrome card that can be made to fail each test of the probe: a
// memory word at B000:0000 and a cursor register with data lines stuck low,
// and a status port whose bit 7 flips at every read, or not.
struct MonoFixture : sim::Device {
    uint16_t mem_stuck_low = 0;
    uint8_t crtc_stuck_low = 0;
    bool retrace = true;
    uint8_t id = 0;

    uint16_t word = 0x1234;
    std::vector<uint16_t> word_writes;
    uint8_t index = 0, cursor_low = 0x42, bit7 = 0;

    std::string describe() const override { return "fixture"; }
    std::vector<sim::IoRange> io_ranges() const override { return {{0x3B4, 2}, {0x3BA, 1}}; }
    sim::MemRanges mem_ranges() const override { return {{0xB0000, 2}}; }
    uint8_t mem_read(uint32_t a) override {
        return uint8_t((word & ~mem_stuck_low) >> (a == 0xB0001 ? 8 : 0));
    }
    void mem_write(uint32_t a, uint8_t v) override {
        if (a == 0xB0000) {
            word = uint16_t((word & 0xFF00) | v);
        } else {
            word = uint16_t((word & 0x00FF) | v << 8);
            word_writes.push_back(word);
        }
    }
    uint8_t in8(uint16_t port) override {
        if (port == 0x3B5) return index == 0x0F ? cursor_low & ~crtc_stuck_low : 0;
        if (port == 0x3BA) return uint8_t(id | (retrace ? (bit7 ^= 0x80) : 0));
        return 0xFF;
    }
    void out8(uint16_t port, uint8_t v) override {
        if (port == 0x3B4) index = v;
        if (port == 0x3B5 && index == 0x0F) cursor_low = v;
    }
};

struct StepCase {
    const char *what;
    uint16_t mem_stuck_low;
    uint8_t crtc_stuck_low;
    bool retrace;
    std::vector<uint16_t> word_writes;
    std::vector<unsigned> crtc_writes;
    bool status_read;
    int result;
};

void PrintTo(const StepCase &c, std::ostream *os) {
    *os << c.what;
}

class HgcSteps : public ::testing::TestWithParam<StepCase> {};

// Each test in turn fails; the memory word is always put back, the cursor
// register only once it held both values.
TEST_P(HgcSteps, StopsAtTheFirstFailedTest) {
    const StepCase &c = GetParam();
    test::Pc pc;
    pc.add<sim::Vga>(); // DOS's console clears its buffer, not B000
    auto &card = pc.add<MonoFixture>();
    card.mem_stuck_low = c.mem_stuck_low;
    card.crtc_stuck_low = c.crtc_stuck_low;
    card.retrace = c.retrace;
    int result = -1;
    std::string out = pc.call([&] { result = hgc_probe(); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out, c.result ? found("Hercules Graphics Card") : "");
    EXPECT_EQ(card.word_writes, c.word_writes);
    EXPECT_EQ(card.word, 0x1234 & ~c.mem_stuck_low);
    EXPECT_EQ(crtc_writes(pc), c.crtc_writes);
    EXPECT_EQ(status_reads(pc) > 0, c.status_read);
}

const std::vector<uint16_t> kBothPatterns = {0xAA55, 0x55AA, 0x1234};

INSTANTIATE_TEST_SUITE_P(
    Cases, HgcSteps,
    ::testing::Values(
        // 0xAA55 has bit 0 set, 0x55AA bit 1.
        StepCase{"first pattern", 0x0001, 0, true, {0xAA55, 0x1234}, {}, false, 0},
        StepCase{"second pattern", 0x0002, 0, true, kBothPatterns, {}, false, 0},
        // 0x66 has bit 1 set, 0x99 bit 7.
        StepCase{"first value", 0, 0x02, true, kBothPatterns, {0x66}, false, 0},
        StepCase{"second value", 0, 0x80, true, kBothPatterns, {0x66, 0x99}, false, 0},
        StepCase{"no retrace", 0, 0, false, kBothPatterns, {0x66, 0x99, 0x42}, true, 0},
        StepCase{"all pass", 0, 0, true, kBothPatterns, {0x66, 0x99, 0x42}, true, 1}),
    [](const auto &info) {
        std::string s = info.param.what;
        for (char &ch : s)
            if (ch == ' ') ch = '_';
        return s;
    });

// Bits 6-4 of the status port name the card; only two values have names of
// their own.
TEST(HgcProbe, IdBitsPickTheName) {
    const char *names[8] = {"Hercules Graphics Card", "Hercules Plus Graphics Card",
                            "Hercules Graphics Card", "Hercules Graphics Card",
                            "Hercules Graphics Card", "Hercules Color Graphics Card",
                            "Hercules Graphics Card", "Hercules Graphics Card"};
    for (int id = 0; id < 8; id++) {
        test::Pc pc;
        pc.add<MonoFixture>().id = uint8_t(id << 4);
        EXPECT_EQ(pc.call([] { hgc_probe(); }), found(names[id])) << "id " << id;
    }
}

struct ModelCase {
    Hercules::Model model;
    const char *name;
};

void PrintTo(const ModelCase &c, std::ostream *os) {
    *os << c.name;
}

class HerculesModels : public ::testing::TestWithParam<ModelCase> {};

// Each card beside a colour adapter, as in most machines that had one.
TEST_P(HerculesModels, FoundAndNamedWithRegistersPutBack) {
    test::Pc pc;
    pc.add<sim::Vga>();
    auto &card = pc.add<Hercules>(GetParam().model);
    pc.m.out8(0x3B4, 0x0F);
    pc.m.out8(0x3B5, 0x42);
    pc.m.mem_write16(0xB0000, 0x1234);
    int result = 0;
    EXPECT_EQ(pc.call([&] { result = hgc_probe(); }), found(GetParam().name));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(card.crtc().reg(0x0F), 0x42);
    EXPECT_EQ(pc.m.mem_read16(0xB0000), 0x1234);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HerculesModels,
    ::testing::Values(ModelCase{Hercules::Model::Hgc, "Hercules Graphics Card"},
                      ModelCase{Hercules::Model::Plus, "Hercules Plus Graphics Card"},
                      ModelCase{Hercules::Model::InColor, "Hercules Color Graphics Card"}));

TEST(HgcProbe, NoMemoryAtB000) {
    test::Pc pc;
    pc.add<sim::Vga>();
    int result = -1;
    EXPECT_EQ(pc.call([&] { result = hgc_probe(); }), "");
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(pc.trace().empty()); // not a port touched
    EXPECT_NE(pc.screen_row(0xB800, 0).find("Hercules Graphics Card @ 0x3B0"), std::string::npos);
}

// The window of three ticks, from start ticks on both sides of the wraps of
// the 16-bit count (signed and unsigned), on an IBM adapter whose bit 7
// never changes.
TEST(HgcProbe, MdaCostsThreeTicksWhateverTheStartTick) {
    for (uint16_t start : {0x1000, 0x7FFE, 0xFFFE, 0xFFFF}) {
        test::Pc pc;
        auto &mda = pc.add<sim::Mda>();
        pc.m.out8(0x3B4, 0x0F);
        pc.m.out8(0x3B5, 0x42);
        pc.m.mem_write16(0x46C, start);
        pc.m.mem_write16(0x46E, 0);
        // A window that does not close would poll for an hour.
        pc.m.clock().after(sim::Time(4) * kTick,
                           [] { throw std::runtime_error("still polling after 4 ticks"); });
        sim::Time t0 = pc.m.now();
        int result = -1;
        EXPECT_EQ(pc.call([&] { result = hgc_probe(); }), "") << std::hex << start;
        sim::Time spent = pc.m.now() - t0;
        EXPECT_EQ(result, 0);
        EXPECT_GE(spent, 2 * kTick);
        EXPECT_LE(spent, 3 * kTick + sim::kMillisecond);
        EXPECT_EQ(uint16_t(pc.m.bios_ticks()), uint16_t(start + 3));
        EXPECT_EQ(mda.crtc().reg(0x0F), 0x42);
    }
}

// With the timer's tick stopped (its line masked) the window still ends,
// after a fixed count of status reads; the count is far more than the
// reads of a window of three ticks (above: 1 us a read, so about 165,000).
TEST(HgcProbe, WindowEndsWithTheTickStopped) {
    test::Pc pc;
    pc.add<sim::Mda>();
    pc.start();
    pc.m.set_trace(nullptr); // two million reads
    pc.m.out8(0x21, pc.m.master_pic().imr() | 0x01);
    uint32_t ticks = pc.m.bios_ticks();
    pc.m.clock().after(5000 * sim::kMillisecond,
                       [] { throw std::runtime_error("still polling after 5 s"); });
    uint64_t before = pc.m.stats().port_accesses;
    int result = -1;
    EXPECT_EQ(pc.call([&] { result = hgc_probe(); }), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(pc.m.bios_ticks(), ticks);
    uint64_t accesses = pc.m.stats().port_accesses - before;
    EXPECT_GE(accesses, 2000000u);
    EXPECT_LE(accesses, 2000020u);
}

// --- the whole run -----------------------------------------------------------

TEST(HgcRun, PrintedBeforeTheReportAndNotFiled) {
    for (bool printer : {true, false}) {
        SCOPED_TRACE(printer ? "with its printer port" : "without a printer port");
        test::Pc pc;
        pc.add<sim::Vga>();
        pc.add<Hercules>(Hercules::Model::Hgc, printer);
        std::string out = pc.run();
        size_t lines = out.find(found("Hercules Graphics Card"));
        size_t heading = out.find("Other probed ISA devices:");
        ASSERT_NE(lines, std::string::npos);
        EXPECT_LT(lines, heading);
        std::string report = out.substr(heading);
        EXPECT_EQ(report.find("Hercules"), std::string::npos);
        // The card's printer port is filed, where the card has one.
        EXPECT_EQ(report.find("PC Parallel port     port=0x3BC;Mode=Polling;") != std::string::npos,
                  printer);
    }
}

// DOS writes to the buffer of the adapter the BIOS set up at power-on, and
// a Hercules switched to its second page later does not move it.
TEST(HgcRun, ConsoleOnTheMonochromeBufferWithoutAColourAdapter) {
    struct Case {
        std::function<void(test::Pc &)> fit;
        bool second_page;
        uint16_t seg;
    } cases[] = {
        {[](test::Pc &pc) { pc.add<sim::Mda>(); }, false, 0xB000},
        {[](test::Pc &pc) { pc.add<Hercules>(Hercules::Model::Plus); }, true, 0xB000},
        {[](test::Pc &pc) {
             pc.add<sim::Vga>();
             pc.add<Hercules>(Hercules::Model::Hgc);
         },
         true, 0xB800},
    };
    for (auto &c : cases) {
        test::Pc pc;
        c.fit(pc);
        pc.start();
        if (c.second_page) pc.m.out8(0x3BF, 0x03);
        std::string out = pc.run();
        EXPECT_EQ(pc.screen_row(c.seg, 2).substr(0, 22), "vantorel: version 0.2 ") << c.seg;
        // An IBM adapter is not a Hercules.
        EXPECT_EQ(out.find("hgc_probe") == std::string::npos, c.seg == 0xB000 && !c.second_page);
    }
}

// --- the boards ------------------------------------------------------------------

// IBM's 4 KB repeat through 0xB7FFF; the Hercules's 64 KB are all distinct,
// the second page answering only once the configuration switch maps it.
TEST(MonochromeMemory, DecodingOfEachCard) {
    struct Case {
        bool hercules;
        uint8_t config;
        uint32_t write, read;
        int expect; // -1: the value written
    } cases[] = {
        {false, 0, 0xB0010, 0xB1010, -1},    {false, 0, 0xB7FF0, 0xB0FF0, -1},
        {false, 0, 0xB8000, 0xB8000, 0xFF},  {true, 0, 0xB0010, 0xB1010, ' '},
        {true, 0, 0xB7FF0, 0xB7FF0, -1},     {true, 0, 0xB8000, 0xB8000, 0xFF},
        {true, 0x02, 0xB8000, 0xB8000, -1},  {true, 0x02, 0xBFFFE, 0xBFFFE, -1},
        {true, 0x02, 0xB8000, 0xB0000, ' '}, {true, 0x01, 0xB8000, 0xB8000, 0xFF},
    };
    for (auto &c : cases) {
        test::Pc pc;
        if (c.hercules)
            pc.add<Hercules>(Hercules::Model::Hgc);
        else
            pc.add<sim::Mda>();
        pc.m.out8(0x3BF, c.config);
        pc.m.mem_write8(c.write, 0xA5);
        EXPECT_EQ(pc.m.mem_read8(c.read), c.expect < 0 ? 0xA5 : c.expect)
            << c.hercules << " " << std::hex << c.write << " " << c.read;
    }
}

// Sampled every microsecond for 100 ms: the Hercules's bit 7 drops for the
// 16 lines of the vertical sync about 50 times a second; the IBM adapter's
// never moves, though its bit 0 (horizontal drive) does.
TEST(MonochromeStatus, RetraceOnTheVirtualClock) {
    {
        test::Pc pc;
        pc.add<Hercules>(Hercules::Model::InColor);
        std::vector<sim::Time> falls, rises;
        uint8_t last = pc.m.in8(0x3BA);
        for (int i = 0; i < 100000; i++) {
            uint8_t s = pc.m.in8(0x3BA);
            EXPECT_EQ(s & 0x70, 0x50);
            if ((last ^ s) & 0x80) (s & 0x80 ? rises : falls).push_back(pc.m.now());
            last = s;
        }
        ASSERT_GE(falls.size(), 4u);
        ASSERT_GE(rises.size(), 4u);
        sim::Time frame = (falls.back() - falls.front()) / sim::Time(falls.size() - 1);
        EXPECT_NEAR(double(frame) / sim::kMillisecond, 20.4, 0.2); // 49 Hz
        auto rise = std::upper_bound(rises.begin(), rises.end(), falls.front());
        ASSERT_NE(rise, rises.end());
        sim::Time pulse = *rise - falls.front();
        EXPECT_NEAR(double(pulse) / sim::kMicrosecond, 16 * 55.125, 10);
    }
    {
        test::Pc pc;
        pc.add<sim::Mda>();
        int hsync = 0;
        for (int i = 0; i < 100000; i++) {
            uint8_t s = pc.m.in8(0x3BA);
            EXPECT_EQ(s & 0xF0, 0xF0);
            hsync += s & 1;
        }
        // 15 of 98 characters of each line.
        EXPECT_NEAR(hsync / 100000.0, 15.0 / 98, 0.01);
    }
}

// Each machine-file entry builds the board it names: the ID bits of the
// status port (bits 6-4, which the IBM adapter leaves floating at 1) and
// a printer port whose latch holds what was written, or none.
TEST(MonochromeModels, MachineFileTypes) {
    struct Case {
        const char *type, *model;
        bool printer;
        uint8_t id;
    } cases[] = {
        {"hercules", "hgc", true, 0x00},     {"hercules", "plus", false, 0x10},
        {"hercules", "incolor", true, 0x50}, {"mda", nullptr, false, 0x70},
        {"mda", nullptr, true, 0x70},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + (c.model ? c.model : "") +
                     (c.printer ? " with printer" : " without printer"));
        sim::DeviceConfig config("m.toml", 3, c.type);
        if (c.model) config.set("model", std::string(c.model), 4);
        config.set("printer", c.printer, 5);
        test::Pc pc;
        pc.m.add((*sim::find_model(c.type))(config));
        EXPECT_EQ(pc.m.in8(0x3BA) & 0x70, c.id);
        pc.m.out8(0x3BC, 0x55);
        EXPECT_EQ(pc.m.in8(0x3BC), c.printer ? 0x55 : 0xFF);
    }
    sim::DeviceConfig bad("m.toml", 3, "hercules");
    bad.set("model", std::string("cga"), 4);
    bad.set("printer", true, 5);
    EXPECT_THROW((*sim::find_model("hercules"))(bad), sim::ConfigError);
}

} // namespace
