// The 8259 interrupt controllers: the poll command, special mask mode,
// special fully nested mode, and the cascade as the processor sees it.
#include "sim/machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sim::Pic8259;

// A master as the BIOS leaves it, every line unmasked.
struct Master {
    Pic8259 pic{0x20, "master"};
    explicit Master(uint8_t icw4 = 0x01) {
        pic.out8(0x20, 0x11);
        pic.out8(0x21, 0x08);
        pic.out8(0x21, 0x04);
        pic.out8(0x21, icw4);
        pic.out8(0x21, 0x00);
    }
    void pulse(int ir) {
        pic.set_input(ir, false);
        pic.set_input(ir, true);
    }
};

// After the poll command the next read answers with the waiting level and
// puts it in service, as an interrupt acknowledge would; masked requests
// are not polled.
TEST(Pic8259, PollCommand) {
    struct Case {
        std::vector<int> inputs;
        uint8_t mask, poll, isr;
    } cases[] = {
        {{5, 3}, 0x00, 0x83, 0x08},
        {{}, 0x00, 0x00, 0x00},
        {{3}, 0x08, 0x00, 0x00},
    };
    for (const Case &c : cases) {
        Master m;
        m.pic.out8(0x21, c.mask);
        for (int ir : c.inputs)
            m.pic.set_input(ir, true);
        m.pic.out8(0x20, 0x0C);
        EXPECT_EQ(m.pic.in8(0x20), c.poll);
        EXPECT_EQ(m.pic.isr(), c.isr);
        EXPECT_EQ(m.pic.in8(0x21), c.mask) << "only the one read is a poll";
    }
}

// In special mask mode a level that is in service but masked no longer
// holds off the lower ones, nor takes a non-specific EOI; out of it, fully
// nested priorities rule again.
TEST(Pic8259, SpecialMaskMode) {
    Master m;
    m.pic.set_input(3, true);
    ASSERT_EQ(m.pic.acknowledge(), 3);
    m.pic.set_input(5, true);
    EXPECT_FALSE(m.pic.int_output());
    m.pic.out8(0x21, 0x08);
    EXPECT_FALSE(m.pic.int_output()) << "masking alone changes nothing";
    m.pic.out8(0x20, 0x68); // set special mask mode
    EXPECT_TRUE(m.pic.int_output());
    EXPECT_EQ(m.pic.acknowledge(), 5);
    m.pic.out8(0x20, 0x20); // a non-specific EOI passes over the masked level
    EXPECT_EQ(m.pic.isr(), 0x08);
    m.pic.out8(0x20, 0x48); // reset special mask mode
    m.pic.set_input(6, true);
    EXPECT_FALSE(m.pic.int_output()) << "level 3 in service holds off level 6";
}

// A slave's input that is in service: a further request on it (a
// higher-priority line of the slave) passes only in special fully nested
// mode.
TEST(Pic8259, SpecialFullyNestedMode) {
    for (bool sfnm : {false, true}) {
        Master m(sfnm ? 0x11 : 0x01);
        m.pic.set_input(2, true);
        ASSERT_EQ(m.pic.acknowledge(), 2);
        m.pic.set_input(4, true);
        EXPECT_FALSE(m.pic.int_output()) << "a lower level waits in both modes";
        m.pulse(2);
        EXPECT_EQ(m.pic.int_output(), sfnm);
        EXPECT_EQ(m.pic.acknowledge(), sfnm ? 2 : 7);
    }
}

struct LineDriver : sim::Device {
    std::string describe() const override { return "line driver"; }
    void drive(int line, bool level) { set_irq(line, level); }
};

// IRQ 9 through the cascade: the master names its input on the cascade
// lines and only a slave set to that address answers; a master set up on
// its own gives its own vector for the input.
TEST(Pic8259, CascadeAddress) {
    struct Case {
        const char *name;
        uint8_t slave_icw3;
        bool master_single;
        uint8_t vector;
    } cases[] = {
        {"as the BIOS leaves them", 0x02, false, 0x71},
        {"slave set to another address", 0x03, false, 0xFF},
        {"master in single mode", 0x02, true, 0x0A},
    };
    for (const Case &c : cases) {
        sim::Machine m;
        auto &line = static_cast<LineDriver &>(m.add(std::make_unique<LineDriver>()));
        m.out8(0xA0, 0x11);
        m.out8(0xA1, 0x70);
        m.out8(0xA1, c.slave_icw3);
        m.out8(0xA1, 0x01);
        m.out8(0xA1, 0x00);
        if (c.master_single) {
            m.out8(0x20, 0x13);
            m.out8(0x21, 0x08);
            m.out8(0x21, 0x01);
        }
        m.out8(0x21, 0xFB);
        std::vector<int> taken;
        for (int v : {0x0A, 0x71, 0xFF}) {
            m.set_vector(v, sim::far(0x5000, uint16_t(v)));
            m.install_code(sim::far(0x5000, uint16_t(v)), [&taken, v] { taken.push_back(v); });
        }
        line.drive(9, true);
        m.in8(0x80);
        EXPECT_EQ(taken, std::vector<int>{c.vector}) << c.name;
    }
}

} // namespace
