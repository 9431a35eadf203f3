// The 8254 timer on the system board, through its ports: when a new count
// takes over, BCD counting, the latch and its byte pointer, the gate
// triggered modes and the read-back status.
#include "sim/machine.h"

#include <gtest/gtest.h>

namespace {

using sim::Pit8254;

constexpr uint16_t kControl = 0x43;

// Lets exactly `k` input clocks pass.
void clocks(sim::Machine &m, int64_t k) {
    int64_t target = Pit8254::clocks_at(m.now()) + k;
    m.advance(Pit8254::time_of(target) - m.now());
}

uint32_t decimal(uint16_t bcd) {
    return (bcd & 15) + (bcd >> 4 & 15) * 10 + (bcd >> 8 & 15) * 100 + (bcd >> 12 & 15) * 1000;
}

uint8_t status(sim::Machine &m, int counter) {
    m.out8(kControl, uint8_t(0xE0 | 2 << counter)); // read-back: status only
    return m.in8(uint16_t(0x40 + counter));
}

// In modes 2 and 3 a count written while the counter runs does not disturb
// the cycle (mode 2) or half-cycle (mode 3) under way; the new count is
// loaded at its end.
TEST(Pit8254, NewCountWaitsForTheEndOfTheCycle) {
    struct Case {
        uint8_t control; // counter 0, LSB then MSB, binary, count 1000
        int64_t into;    // clocks counted before the new count of 100 is written
        int64_t left;    // clocks from then to the end of the cycle or half-cycle
        bool output_after;
    } cases[] = {
        {0x34, 400, 597, true},  // mode 2: the next cycle starts high
        {0x36, 100, 397, false}, // mode 3, in the high half: the low half follows
    };
    for (const Case &c : cases) {
        sim::Machine m;
        m.out8(kControl, c.control);
        m.out8(0x40, 1000 & 0xFF);
        m.out8(0x40, 1000 >> 8);
        clocks(m, c.into);
        m.out8(0x40, 100);
        m.out8(0x40, 0);
        EXPECT_GT(m.pit().count(0), 500) << "the old count goes on, mode " << int(c.control);
        clocks(m, c.left - 10);
        EXPECT_LT(m.pit().count(0), 40);
        EXPECT_TRUE(m.pit().output(0));
        clocks(m, 20);
        EXPECT_GT(m.pit().count(0), 50) << "the new count has taken over";
        EXPECT_LE(m.pit().count(0), 100);
        EXPECT_EQ(m.pit().output(0), c.output_after);
        EXPECT_EQ(m.irq_level(0), c.output_after);
    }
}

// A BCD counter counts in decimal and wraps from 0 to 9999.
TEST(Pit8254, BcdCounting) {
    sim::Machine m;
    m.out8(kControl, 0xB1); // counter 2, LSB then MSB, mode 0, BCD
    m.out8(0x42, 0x34);
    m.out8(0x42, 0x12);
    EXPECT_EQ(status(m, 2) & 0x3F, 0x31);
    uint32_t first = decimal(m.pit().count(2));
    clocks(m, 1000);
    uint16_t later = m.pit().count(2);
    for (int digit = 0; digit < 4; digit++)
        EXPECT_LE(later >> (4 * digit) & 15, 9);
    EXPECT_EQ(first - decimal(later), 1000u);
    clocks(m, decimal(later) + 5);
    EXPECT_EQ(m.pit().count(2), 0x9995);
}

// Reads of a counter share one byte pointer, latched or not, and a latched
// count is held until both of its bytes have been read.
TEST(Pit8254, LatchSharesTheBytePointer) {
    sim::Machine m;
    m.out8(kControl, 0xB0); // counter 2, LSB then MSB, mode 0
    m.out8(0x42, 0x00);
    m.out8(0x42, 0xAB);
    clocks(m, 40);
    m.in8(0x42); // low byte of the running count: the MSB is next
    m.out8(kControl, 0x80);
    uint16_t latched = m.pit().count(2);
    clocks(m, 600);
    EXPECT_EQ(m.in8(0x42), latched >> 8);
    EXPECT_GE(m.in8(0x42), latched & 0xFF); // the low byte, latched a microsecond earlier
    EXPECT_LT(m.in8(0x42), latched >> 8) << "released: the running count's high byte";
}

// Modes 1 and 5 wait for a rising edge of the gate, which is tied high:
// the count never reaches the counting element, the output stays high and
// the count does not move.
TEST(Pit8254, GateTriggeredModesNeverStart) {
    for (uint8_t control : {0x32, 0x3A}) { // counter 0, mode 1 and mode 5
        sim::Machine m;
        m.out8(kControl, control);
        m.out8(0x40, 100);
        m.out8(0x40, 0);
        uint16_t held = m.pit().count(0);
        for (int i = 0; i < 10; i++) {
            clocks(m, 30);
            EXPECT_TRUE(m.pit().output(0)) << int(control);
        }
        EXPECT_EQ(m.pit().count(0), held);
        EXPECT_EQ(status(m, 0) & 0xC0, 0xC0) << "output high, null count";
    }
}

// The first byte of a two-byte count stops mode 0 where it is; null count
// is set from the control word until a count is in the counting element.
TEST(Pit8254, FirstByteStopsModeZeroAndNullCount) {
    sim::Machine m;
    m.out8(kControl, 0xB0);
    EXPECT_EQ(status(m, 2) & 0x40, 0x40);
    m.out8(0x42, 0x00);
    m.out8(0x42, 0x80);
    EXPECT_EQ(status(m, 2) & 0x40, 0);
    clocks(m, 500);
    m.out8(0x42, 0x00);
    uint16_t stopped = m.pit().count(2);
    EXPECT_LT(stopped, 0x8000 - 400);
    clocks(m, 500);
    EXPECT_EQ(m.pit().count(2), stopped);
    EXPECT_FALSE(m.pit().output(2));
    m.out8(0x42, 0x01);
    clocks(m, 0x100);
    EXPECT_TRUE(m.pit().output(2)) << "the new count of 0x100 has run out";
}

} // namespace
