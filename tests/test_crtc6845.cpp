// The 6845 CRT controller: which registers read back, and how much of them.
#include "sim/crtc6845.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using sim::Crtc6845;

// Every register number written with 0xFF, then read: only the cursor and
// (on Hitachi's chip) the start address answer, with the bits they have;
// the light pen registers cannot be written.
TEST(Crtc6845, WhatReadsBack) {
    struct Case {
        Crtc6845::Kind kind;
        std::map<int, uint8_t> readable; // every other register reads 0
    } cases[] = {
        {Crtc6845::Kind::Motorola, {{14, 0x3F}, {15, 0xFF}}},
        {Crtc6845::Kind::Hitachi, {{12, 0x3F}, {13, 0xFF}, {14, 0x3F}, {15, 0xFF}}},
    };
    for (auto &c : cases) {
        Crtc6845 crtc(c.kind);
        crtc.load(sim::kMonochromeText80x25);
        for (int n = 0; n < 32; n++) {
            crtc.select(uint8_t(n));
            crtc.write(0xFF);
        }
        for (int n = 0; n < 32; n++) {
            // Only five bits of the address register count.
            crtc.select(uint8_t(n | 0xE0));
            uint8_t expect = c.readable.count(n) ? c.readable.at(n) : 0x00;
            EXPECT_EQ(crtc.read(), expect) << "R" << n << " kind " << int(c.kind);
        }
    }
}

} // namespace
