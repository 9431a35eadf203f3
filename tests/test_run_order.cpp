// The order of the run: each family's sweep over its candidate ports, from
// the port accesses of a census of a machine with nothing to find.
#include "harness.h"

#include "sim/models/3c509.h"
#include "sim/models/vga.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

namespace {

using Calls = std::vector<std::pair<std::string, unsigned>>;

// With nothing on the bus every probe gives up at its first test, and its
// first accesses tell which probe it was and at which port.
Calls probe_calls(const std::vector<test::TraceLine> &t) {
    Calls calls;
    auto is = [&](size_t i, const char *op, unsigned port) {
        return i < t.size() && t[i].op == op && t[i].port == port;
    };
    for (size_t i = 0; i < t.size(); i++) {
        const test::TraceLine &a = t[i];
        if (a.op == "int" || a.op == "delay") continue;
        unsigned p = a.port;
        if (a.op == "in8" && is(i + 1, "in8", p - 3) && (p & 0xF) == 7) { // smc: base+7, base+4
            calls.push_back({"smc", p - 7});
            i += 1;
        } else if (a.op == "in8" && (p & 0xF) == 8 && is(i + 7, "in8", p + 7) &&
                   is(i + 8, "in8", p)) {
            calls.push_back({"wd", p - 8}); // checksum over base+8..F, then base+8
            i += 8;
        } else if (a.op == "in8" && (p & 0xF) == 3 && p >= 0x213 &&
                   p <= 0x313) { // icl: configuration register
            calls.push_back({"icl16", p - 0x13});
            if (p - 0x13 == 0x300) i += 4; // the port list names 0x300: signature read too
        } else if (a.op == "in8" && is(i + 1, "in8", p + 1) && (p & 0x1F) == 0 && p >= 0x200 &&
                   p < 0x400 && !is(i + 2, "in8", p + 2)) {
            // hpplus: a 16-bit read nobody answers in 16 bits, as two cycles
            calls.push_back({"hpplus", p});
            i += 1;
        } else if (a.op == "in8" && (p & 0x1F) == 0 && p >= 0x200 && p < 0x400) { // ne: base+0
            calls.push_back({"ne", p});
        } else if (a.op == "in8" && is(i + 1, "out8", p) &&
                   is(i + 2, "out8", 0x80)) { // serial: IER
            calls.push_back({"serial", p - 1});
            i += 4;
        } else if (a.op == "out8" && (p == 0x3BE || p == 0x37A || p == 0x27A) && a.value == 0) {
            calls.push_back({"lpt", p - 2});
            while (i + 1 < t.size() && (t[i + 1].port == p - 2 || t[i + 1].op == "delay" ||
                                        t[i + 1].op == "int" || t[i + 1].port == 0x20))
                i++;
        } else if (a.op == "in8" && p == 0x64) {
            calls.push_back({"kbd", 0x60});
            while (i + 1 < t.size() && t[i + 1].port != 0x9A01)
                i++;
        } else if (a.op == "out8" && p == 0x9A01 && is(i + 1, "out8", 0x9A01)) {
            calls.push_back({"cdu31a", t[i + 2].port});
            i += 2;
        } else if (a.op == "out8" && p == 0x279) {
            calls.push_back({"el3", 0});
            break;
        }
    }
    return calls;
}

// The calls of the run in their order, as the trace marks them: the probe's
// function and its candidate port (-1 for the probes that take none), the
// 3c509 probe once more for each card it finds.
Calls marks(const std::vector<test::TraceLine> &t) {
    Calls calls;
    for (const test::TraceLine &a : t)
        if (a.op == "probe") calls.push_back({a.probe, a.value ? a.port : ~0u});
    return calls;
}

Calls run_order(int el3_cards) {
    constexpr unsigned kNone = ~0u;
    Calls calls{{"dma_probe", kNone}};
    for (const char *f : {"smc_probe", "ne_probe", "wd_probe"})
        for (unsigned i = 0; i < 16; i++)
            calls.push_back({f, 0x200 + 0x20 * i});
    for (unsigned p = 0x200; p <= 0x300; p += 0x10)
        calls.push_back({"icl16_probe", p});
    for (unsigned p = 0x200; p < 0x360; p += 0x20)
        calls.push_back({"hpplus_probe", p});
    for (unsigned p : {0x3F8, 0x2F8, 0x3E8, 0x2E8})
        calls.push_back({"serial_probe", p});
    for (unsigned p : {0x3BC, 0x378, 0x278})
        calls.push_back({"lpt_probe", p});
    calls.push_back({"hgc_probe", kNone});
    calls.push_back({"kbd_probe", kNone});
    for (unsigned p : {0x230, 0x320, 0x330, 0x340, 0x360, 0x634, 0x654, 0x1F88})
        calls.push_back({"cdu31a_probe", p});
    for (int i = 0; i <= el3_cards; i++)
        calls.push_back({"el3_probe", kNone});
    return calls;
}

std::string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

std::string listing(const Calls &calls) {
    std::string s;
    for (auto &[f, p] : calls)
        s += f + (p == ~0u ? "" : " " + hex(p)) + "\n";
    return s;
}

TEST(RunOrder, TheTraceMarksEveryProbeCallInTheRunOrder) {
    for (int cards : {0, 2}) {
        SCOPED_TRACE(cards);
        test::Pc pc;
        pc.add<sim::Vga>();
        if (cards) {
            pc.add<sim::El3c509>(0x300, 10, sim::Mac{0, 0x60, 0x8C, 0, 0, 1}, sim::El3c509::kAui);
            pc.add<sim::El3c509>(0x310, 5, sim::Mac{0, 0x60, 0x8C, 0, 0, 2}, sim::El3c509::kBnc);
        }
        pc.run();
        EXPECT_EQ(listing(marks(pc.trace())), listing(run_order(cards)));
    }
}

// Each mark stands right before the accesses of the call it names: split at
// the marks, the trace gives each probe's own first accesses in its piece.
TEST(RunOrder, EachMarkIsFollowedByItsOwnProbesAccesses) {
    test::Pc pc;
    pc.add<sim::Vga>();
    pc.run();
    std::vector<test::TraceLine> all = pc.trace(), piece;
    std::string mark;
    unsigned mark_port = 0;
    bool has_port = false;
    int pieces = 0;
    auto check = [&] {
        if (mark.empty()) return;
        SCOPED_TRACE(mark + " " + std::to_string(mark_port));
        Calls got = probe_calls(piece);
        std::string family = mark.substr(0, mark.size() - 6); // without "_probe"
        if (family == "dma" || family == "hgc") {
            EXPECT_EQ(listing(got), ""); // no port touched on an empty bus
        } else {
            ASSERT_EQ(got.size(), 1u) << listing(got);
            EXPECT_EQ(got[0].first, family);
            if (has_port) {
                EXPECT_EQ(got[0].second, mark_port);
            }
        }
        pieces++;
    };
    for (const test::TraceLine &t : all) {
        if (t.op != "probe") {
            piece.push_back(t);
            continue;
        }
        check();
        mark = t.probe, mark_port = t.port, has_port = t.value, piece.clear();
    }
    check();
    EXPECT_EQ(pieces, int(run_order(0).size()));
}

TEST(RunOrder, EveryFamilyOverItsPortsInTheFixedOrder) {
    test::Pc pc;
    pc.add<sim::Vga>();
    pc.run();
    Calls expected;
    for (const char *f : {"smc", "ne", "wd"})
        for (unsigned i = 0; i < 16; i++)
            expected.push_back({f, 0x200 + 0x20 * i});
    for (unsigned p = 0x200; p <= 0x300; p += 0x10)
        expected.push_back({"icl16", p});
    for (unsigned p = 0x200; p < 0x360; p += 0x20)
        expected.push_back({"hpplus", p});
    for (unsigned p : {0x3F8, 0x2F8, 0x3E8, 0x2E8})
        expected.push_back({"serial", p});
    for (unsigned p : {0x3BC, 0x378, 0x278})
        expected.push_back({"lpt", p});
    // (The Hercules probe comes here; with no memory at 0xB000 it gives up
    // before it touches a port.)
    expected.push_back({"kbd", 0x60});
    for (unsigned p : {0x230, 0x320, 0x330, 0x340, 0x360, 0x634, 0x654, 0x1F88})
        expected.push_back({"cdu31a", p});
    expected.push_back({"el3", 0});
    Calls got = probe_calls(pc.trace());
    ASSERT_EQ(got.size(), expected.size()) << listing(got);
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], expected[i]) << "call " << i;
}

} // namespace
