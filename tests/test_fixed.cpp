// Ports with a constant answer: what they read, and what the probes make of
// them where an emulator answers so.
#include "harness.h"

#include "sim/model_registry.h"
#include "sim/models/fixed.h"
#include "src/dev.h"
#include "src/serial.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<sim::Device> make_fixed(int64_t port, int64_t count, int64_t value) {
    sim::DeviceConfig c("m.toml", 1, "fixed");
    c.set("port", port, 2);
    c.set("count", count, 3);
    c.set("value", value, 4);
    return (*sim::find_model("fixed"))(c);
}

// Every port of the range reads the byte, whatever was written; the ports
// around it are not decoded; a word read is two byte cycles of it.
TEST(Fixed, ConstantOverItsRangeWritesIgnored) {
    test::Pc pc;
    pc.m.add(make_fixed(0x2E0, 16, 0x5A));
    pc.start();
    for (uint16_t port = 0x2E0; port < 0x2F0; port++) {
        pc.m.out8(port, uint8_t(~port));
        EXPECT_EQ(pc.m.in8(port), 0x5A) << std::hex << port;
    }
    EXPECT_EQ(pc.m.in8(0x2DF), 0xFF);
    EXPECT_EQ(pc.m.in8(0x2F0), 0xFF);
    EXPECT_EQ(pc.m.in16(0x2EE), 0x5A5A);
}

TEST(Fixed, OnePortByDefaultAndTheTopPortAllowed) {
    test::Pc pc;
    pc.m.add(make_fixed(0xFFFF, 1, 0xFF - 0x80));
    pc.m.add(make_fixed(0x2E0, 1, 0x00));
    pc.start();
    EXPECT_EQ(pc.m.in8(0xFFFF), 0x7F);
    EXPECT_EQ(pc.m.in8(0x2E0), 0x00);
    EXPECT_EQ(pc.m.in8(0x2E1), 0xFF);
}

// Bochs answers 0x00 at 0x2E0-0x2EF with no serial port there: the serial
// probe finds an IER that holds 0, FIFO bits 0 and a scratch register that
// keeps nothing, and the loopback lines all low.
TEST(Fixed, ZerosAtComFourPassForAn8250) {
    test::Pc pc;
    pc.m.add(make_fixed(0x2E0, 16, 0x00));
    pc.call([] {
        init_dev();
        serial_probe(0x2E8);
    });
    EXPECT_EQ(pc.call([] { dump_devices(); }),
              "\nOther probed ISA devices:\n"
              "--------------------------------------------------------------\n"
              "Serial port 8250     port=0x2E8;Async test=failed;\n");
}

} // namespace
