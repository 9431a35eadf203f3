// The CDU31A CD-ROM interface: the probe and the drive.
#include "harness.h"
#include "port_accesses.h"

#include "sim/model_registry.h"
#include "sim/models/cdu31a.h"
#include "src/cdu31a.h"
#include "src/dev.h"

#include <gtest/gtest.h>

#include <deque>
#include <tuple>

namespace {

using sim::Cdu31a;

const Cdu31a::Identity kSony = {"SONY", "CDU31A", "1.0", 0x5C, 0x09};

// The device lines of the report.
std::vector<std::string> devices(test::Pc &pc) {
    auto l = test::lines(pc.call([] { dump_devices(); }));
    return std::vector<std::string>(l.begin() + 3, l.end());
}

std::vector<std::string> probe(test::Pc &pc, int port, int *result = nullptr) {
    pc.call([&] {
        init_dev();
        int r = cdu31a_probe(port);
        if (result) *result = r;
    });
    return devices(pc);
}

TEST(Cdu31aProbe, EmptyPortCostsTheWakeUpWritesAndOneRead) {
    test::Pc pc;
    int result = -1;
    EXPECT_TRUE(probe(pc, 0x230, &result).empty());
    EXPECT_EQ(result, 0);
    std::vector<std::tuple<std::string, unsigned, unsigned>> got;
    for (auto &t : pc.trace())
        if (t.op != "int" && t.port != 0x20) // the timer's tick on the way
            got.emplace_back(t.op, t.port, t.value);
    decltype(got) want = {{"out8", 0x9A01, 0xBC}, {"out8", 0x9A01, 0xE2}, {"in8", 0x230, 0xFF}};
    EXPECT_EQ(got, want);
}

TEST(Cdu31aProbe, FiledWithEveryPropertyNewestFirst) {
    test::Pc pc;
    pc.add<Cdu31a>(0x340, kSony);
    int result = 0;
    auto d = probe(pc, 0x340, &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0], "CDU31A interface     port=0x340;Volume ctrl=Yes;Volume=Yes;Audio=Yes;"
                    "Buffer size=1;Eject=Yes;LED support=Yes;Speed=2x;Loading=Caddy;"
                    "Revison=1.0     ;Product=CDU31A          ;Vendor=SONY    ;");
}

// Every access of a probe that finds its drive, in order. A test of the
// status register and the retries of its wait count as one "status": how
// long the drive takes is the drive's. Every result byte is read 1 ms apart,
// and nothing is written after the command.
TEST(Cdu31aProbe, AccessOrderOfAFoundDrive) {
    test::Pc pc;
    pc.add<Cdu31a>(0x340, kSony);
    auto raw = test::steps(
        pc,
        [] {
            init_dev();
            cdu31a_probe(0x340);
        },
        [](unsigned p) { return (p >= 0x340 && p < 0x344) || p == 0x9A01; });
    std::vector<std::string> got;
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i] != "in8 340") {
            got.push_back(raw[i]);
            continue;
        }
        while (i + 2 < raw.size() && raw[i + 1] == "delay 1" && raw[i + 2] == "in8 340")
            i += 2;
        got.push_back("status");
    }
    std::vector<std::string> want = {"out8 9A01 BC", "out8 9A01 E2", "status",      "out8 343 80",
                                     "status",       "out8 343 02",  "delay 1",     "out8 343 40",
                                     "delay 1",      "out8 343 10",  "out8 340 00", "status",
                                     "status",       "delay 1"};
    for (int i = 0; i < 3 + 34; i++)
        want.insert(want.end(), {"in8 341", "delay 1"});
    EXPECT_EQ(got, want);
}

// The strings as the drive sends them: blanks kept, cut at a NUL byte.
TEST(Cdu31aProbe, StringsKeepTheirBlanksAndEndAtANul) {
    test::Pc pc;
    Cdu31a::Identity id = kSony;
    id.vendor = std::string("SO\0NY", 5);
    id.product = "  CD ROM   DRIVE";
    id.revision = std::string("\0"
                              "1.0",
                              4);
    pc.add<Cdu31a>(0x1F88, id);
    auto d = probe(pc, 0x1F88);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(d[0].find(";Revison=;Product=  CD ROM   DRIVE;Vendor=SO;"), std::string::npos)
        << d[0];
}

// A drive that sends control codes or bytes above 0x7E in its strings:
// the report keeps one line per device and shows them as '?'.
TEST(Cdu31aProbe, BytesThatAreNotPrintableAreShownAsQuestionMarks) {
    test::Pc pc;
    Cdu31a::Identity id = kSony;
    id.vendor = "SO\nNY\x1B";
    id.product = "CD\x7F\xFFROM";
    pc.add<Cdu31a>(0x1F88, id);
    auto d = probe(pc, 0x1F88);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(d[0].find(";Product=CD??ROM         ;Vendor=SO?NY?  ;"), std::string::npos) << d[0];
}

struct BitsCase {
    uint8_t config1, config2;
    const char *props; // from "Volume ctrl" to "Loading"
};

class Cdu31aBits : public ::testing::TestWithParam<BitsCase> {};

TEST_P(Cdu31aBits, EachConfigurationBit) {
    const BitsCase &c = GetParam();
    test::Pc pc;
    Cdu31a::Identity id = kSony;
    id.config1 = c.config1;
    id.config2 = c.config2;
    pc.add<Cdu31a>(0x634, id);
    auto d = probe(pc, 0x634);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].substr(0, d[0].find(";Revison=") + 1),
              std::string("CDU31A interface     port=0x634;") + c.props);
}

void PrintTo(const BitsCase &c, std::ostream *os) {
    *os << std::hex << "config1 0x" << int(c.config1) << " config2 0x" << int(c.config2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cdu31aBits,
    ::testing::Values(
        BitsCase{0x00, 0x00,
                 "Volume ctrl=No;Volume=No;Audio=No;Buffer size=0;Eject=No;LED support=No;"
                 "Speed=1x;Loading=Caddy;"},
        BitsCase{0x01, 0x00,
                 "Volume ctrl=No;Volume=No;Audio=No;Buffer size=0;Eject=No;LED support=No;"
                 "Speed=1x;Loading=Tray;"},
        BitsCase{0x02, 0x00,
                 "Volume ctrl=No;Volume=No;Audio=No;Buffer size=0;Eject=No;LED support=No;"
                 "Speed=1x;Loading=Pop-up;"},
        BitsCase{0x03, 0x00,
                 "Volume ctrl=No;Volume=No;Audio=No;Buffer size=0;Eject=No;LED support=No;"
                 "Speed=1x;Loading=Unknown;"},
        // The eject bit also gives volume control, whatever config2 says.
        BitsCase{0x04, 0x00,
                 "Volume ctrl=Yes;Volume=No;Audio=No;Buffer size=0;Eject=Yes;LED support=No;"
                 "Speed=1x;Loading=Caddy;"},
        BitsCase{0x08, 0x00,
                 "Volume ctrl=No;Volume=No;Audio=No;Buffer size=0;Eject=No;LED support=Yes;"
                 "Speed=1x;Loading=Caddy;"},
        BitsCase{0x10, 0x00,
                 "Volume ctrl=No;Volume=No;Audio=No;Buffer size=0;Eject=No;LED support=No;"
                 "Speed=2x;Loading=Caddy;"},
        BitsCase{0x40, 0x00,
                 "Volume ctrl=No;Volume=No;Audio=No;Buffer size=1;Eject=No;LED support=No;"
                 "Speed=1x;Loading=Caddy;"},
        BitsCase{0x80, 0x00,
                 "Volume ctrl=No;Volume=No;Audio=No;Buffer size=2;Eject=No;LED support=No;"
                 "Speed=1x;Loading=Caddy;"},
        BitsCase{0xC0, 0x01,
                 "Volume ctrl=No;Volume=No;Audio=Yes;Buffer size=3;Eject=No;LED support=No;"
                 "Speed=1x;Loading=Caddy;"},
        BitsCase{0x00, 0x08,
                 "Volume ctrl=No;Volume=Yes;Audio=No;Buffer size=0;Eject=No;LED support=No;"
                 "Speed=1x;Loading=Caddy;"},
        // Bit 5 of config1 and the other bits of config2 mean nothing.
        BitsCase{0x20, 0xF6,
                 "Volume ctrl=No;Volume=No;Audio=No;Buffer size=0;Eject=No;LED support=No;"
                 "Speed=1x;Loading=Caddy;"}));

// Something at the port that is not a drive that answers: a status
// register frozen at one value, and a result that can be scripted.
struct StuckInterface : sim::Device {
    uint16_t port;
    uint8_t status;
    std::deque<uint8_t> result;
    StuckInterface(uint16_t p, uint8_t s, std::deque<uint8_t> r)
        : port(p), status(s), result(std::move(r)) {}
    std::string describe() const override { return "stuck"; }
    std::vector<sim::IoRange> io_ranges() const override { return {{port, 4}}; }
    uint8_t in8(uint16_t p) override {
        if (p == port) return status;
        if (p != port + 1 || result.empty()) return 0;
        uint8_t v = result.front();
        result.pop_front();
        return v;
    }
};

struct GiveUpCase {
    const char *what;
    uint8_t status;
    std::deque<uint8_t> result;
    int status_reads, delays, result_reads;
};

void PrintTo(const GiveUpCase &c, std::ostream *os) {
    *os << c.what;
}

class Cdu31aGivesUp : public ::testing::TestWithParam<GiveUpCase> {};

// Each wait gives up after its 1001st failed test, a millisecond after
// each; the count is read and nothing after it.
TEST_P(Cdu31aGivesUp, AtTheStepThatFails) {
    const GiveUpCase &c = GetParam();
    test::Pc pc;
    pc.add<StuckInterface>(0x360, c.status, c.result);
    int result = -1;
    EXPECT_TRUE(probe(pc, 0x360, &result).empty());
    EXPECT_EQ(result, 0);
    int status_reads = 0, delays = 0, result_reads = 0;
    for (auto &t : pc.trace()) {
        status_reads += t.op == "in8" && t.port == 0x360;
        result_reads += t.op == "in8" && t.port == 0x361;
        delays += t.op == "delay";
    }
    EXPECT_EQ(status_reads, c.status_reads);
    EXPECT_EQ(delays, c.delays);
    EXPECT_EQ(result_reads, c.result_reads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cdu31aGivesUp,
    ::testing::Values(GiveUpCase{"no attention after the reset", 0x00, {}, 1 + 1001, 1001, 0},
                      GiveUpCase{"busy for ever", 0x81, {}, 2 + 1001, 2 + 1001, 0},
                      GiveUpCase{"bit 1 for ever", 0x03, {}, 3 + 1001, 2 + 1001, 0},
                      GiveUpCase{
                          "wrong count", 0x01, {0x00, 0x00, 0x21, 'S', 'O'}, 4, 2 + 1 + 3, 3}),
    [](const auto &info) {
        std::string s = info.param.what;
        for (char &ch : s)
            if (ch == ' ') ch = '_';
        return s;
    });

// Other probes reach the drive's ports first: commands, parameters and
// control bits it makes what it can of, a result left unread, a command
// still running. The reset clears them all.
TEST(Cdu31aProbe, FoundAfterOtherProbesWroteToItsPorts) {
    struct Access {
        bool write;
        int offset;
        uint8_t value;
    };
    std::vector<std::vector<Access>> junk = {
        // A DP8390 test: commands 0x61 and 0x20, then the first value read.
        {{false, 0, 0}, {true, 0, 0x61}, {true, 0, 0x20}, {true, 0, 0x09}},
        // The configuration asked for and left unread, parameters waiting,
        // attention cleared, then half a result read by 16-bit reads.
        {{true, 0, 0x00},
         {true, 1, 0x55},
         {true, 1, 0xAA},
         {true, 3, 0x01},
         {false, 1, 0},
         {false, 2, 0},
         {false, 3, 0}},
    };
    for (int settle_ms : {0, 10}) {
        for (auto &seq : junk) {
            test::Pc pc;
            pc.add<Cdu31a>(0x340, kSony);
            for (const Access &a : seq)
                if (a.write)
                    pc.m.out8(uint16_t(0x340 + a.offset), a.value);
                else
                    pc.m.in8(uint16_t(0x340 + a.offset));
            pc.m.advance(sim::Time(settle_ms) * sim::kMillisecond);
            auto d = probe(pc, 0x340);
            ASSERT_EQ(d.size(), 1u);
            EXPECT_NE(d[0].find("Product=CDU31A          ;Vendor=SONY    ;"), std::string::npos)
                << d[0];
        }
    }
}

// The probe remembers nothing: a drive seen twice is filed twice.
TEST(Cdu31aProbe, SameDriveFiledAtEachCall) {
    test::Pc pc;
    pc.add<Cdu31a>(0x330, kSony);
    pc.call([] {
        init_dev();
        cdu31a_probe(0x330);
        cdu31a_probe(0x330);
    });
    auto d = devices(pc);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0], d[1]);
}

TEST(Cdu31aRun, DrivesAtTheFirstAndLastPortsAndEveryCallWakesTheSoundCard) {
    test::Pc pc;
    pc.add<Cdu31a>(0x230, kSony);
    pc.add<Cdu31a>(0x1F88, Cdu31a::Identity{"MITSUMI", "CRMC", "2", 0x01, 0x00});
    std::string out = pc.run();
    EXPECT_NE(out.find("CDU31A interface     port=0x1F88;Volume ctrl=No;"), std::string::npos);
    EXPECT_LT(out.find("port=0x1F88;"), out.find("port=0x230;"));
    int wakeups = 0;
    for (auto &t : pc.trace())
        wakeups += t.op == "out8" && t.port == 0x9A01;
    EXPECT_EQ(wakeups, 16);
}

TEST(Cdu31aModel, MachineFileEntries) {
    const std::string keys = "port = 0x340\nvendor = \"SONY\"\nconfig1 = 0x5C\n";
    EXPECT_EQ(test::board_refusal("cdu31a", keys), "");
    EXPECT_EQ(test::board_refusal("cdu31a", "port = 0x1F88\nproduct = \"" + std::string(16, 'x') +
                                                "\"\naddress_bits = 16\n"),
              "");
    for (const std::string &bad : std::vector<std::string>{
             "port = 0x341", "port = 0x80", "vendor = \"TOO LONG!\"",
             "revision = \"" + std::string(9, 'r') + "\"", "config2 = 0x100"}) {
        std::string key = bad.substr(0, bad.find(' '));
        std::string msg =
            test::board_refusal("cdu31a", (key == "port" ? "" : "port = 0x340\n") + bad + "\n");
        EXPECT_EQ(msg.rfind("m.toml:" + std::string(key == "port" ? "3" : "4") + ": cdu31a: '" +
                                key + "'",
                            0),
                  0u)
            << msg;
    }
}

} // namespace
