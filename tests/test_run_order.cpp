// The order of the run: each family's sweep over its candidate ports, from
// the port accesses of a census of a machine with nothing to find.
#include "harness.h"

#include "sim/models/vga.h"

#include <gtest/gtest.h>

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
    std::string listing;
    for (auto &[f, p] : got)
        listing += f + " " + std::to_string(p) + "\n";
    ASSERT_EQ(got.size(), expected.size()) << listing;
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], expected[i]) << "call " << i;
}

} // namespace
