// The device registry and the report it prints.
#include "harness.h"

#include "src/dev.h"

#include <gtest/gtest.h>

namespace {

// Begins with a newline, so a report split into lines has an empty line, the heading and the rule
// at indexes 0 to 2, and the first device at 3.
const char *kHeading = "\nOther probed ISA devices:\n"
                       "--------------------------------------------------------------\n";

// Prints the list as earlier pc.call blocks on the same Pc left it, so a test must have run
// init_dev and added its records before calling this.
std::string report(test::Pc &pc) {
    return pc.call([] { dump_devices(); });
}

TEST(Report, EmptyListPrintsHeadingAndRule) {
    test::Pc pc;
    pc.call([] { init_dev(); });
    EXPECT_EQ(report(pc), kHeading);
}

// One record and the single report line expected for it. The null and -1 markers make the test
// skip the setter, so the line shows what a record holds when that field was never set.
struct LineCase {
    const char *name; // null: never set
    int port;         // -1: never set
    std::vector<int16_t> irqs;
    std::vector<std::pair<const char *, const char *>> props; // in the order added
    // Without the heading before it or the newline after it; the test adds both.
    const char *line;
};

class ReportLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReportLine, Format) {
    const LineCase &c = GetParam();
    test::Pc pc;
    pc.call([&] {
        init_dev();
        isadev *dev = alloc_isadev();
        if (c.name) setisadevname(dev, c.name);
        // The port is an int so that -1 can mean "skip the call"; only here is it narrowed to the
        // setter's 16 bits.
        if (c.port != -1) setisadevport(dev, int16_t(c.port));
        for (int16_t irq : c.irqs)
            allocisadevirq(dev, irq);
        for (auto &[n, v] : c.props)
            add_isadevproperty(dev, n, v);
        addisadev(dev);
    });
    EXPECT_EQ(report(pc), std::string(kHeading) + c.line + "\n");
}

// The name column is exactly 20 wide: the 25-digit name loses its last five digits and shorter
// ones are padded. Ports have at least two hex digits, so 0 gives 0x00. Properties come out newest
// first: a then b added prints b=2;a=1. Of the eleven IRQs in "many", 0 to 10, only the first nine
// are kept, and the surplus calls do no harm.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportLine,
    ::testing::Values(
        LineCase{"DMA channels", 0, {}, {}, "DMA channels         port=0x00;"},
        LineCase{"abc", 0x60, {}, {}, "abc                  port=0x60;"},
        LineCase{"Serial port 16550A", 0x2F8, {3}, {}, "Serial port 16550A   port=0x2F8;IRQ=3;"},
        LineCase{"0123456789012345678901234", 0x1F88, {}, {}, "01234567890123456789 port=0x1F88;"},
        LineCase{"x", 0x378, {3, 4}, {}, "x                    port=0x378;IRQ=3;4;"},
        LineCase{"x",
                 0x378,
                 {5},
                 {{"a", "1"}, {"b", "2"}},
                 "x                    port=0x378;IRQ=5;b=2;a=1;"},
        LineCase{nullptr, 0x300, {}, {}, "(null)               port=0x300;"},
        LineCase{"unset", -1, {}, {}, "unset                port=0xFFFF;"},
        LineCase{"many",
                 0x200,
                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                 {},
                 "many                 port=0x200;IRQ=0;1;2;3;4;5;6;7;8;"}));

TEST(Report, NewestDeviceFirst) {
    test::Pc pc;
    pc.call([] {
        init_dev();
        for (const char *n : {"A", "B"}) {
            isadev *d = alloc_isadev();
            setisadevname(d, n);
            setisadevport(d, 1);
            addisadev(d);
        }
    });
    auto l = test::lines(report(pc));
    // Three heading lines plus one for each device.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[3].substr(0, 1), "B");
    EXPECT_EQ(l[4].substr(0, 1), "A");
}

TEST(Registry, SecondNameReplacesFirst) {
    test::Pc pc;
    pc.call([] {
        init_dev();
        isadev *d = alloc_isadev();
        setisadevname(d, "first");
        setisadevname(d, "second");
        setisadevport(d, 0x10);
        addisadev(d);
    });
    EXPECT_NE(report(pc).find("second               port=0x10;"), std::string::npos);
}

TEST(Registry, FormattedPropertyIsStoredWhole) {
    test::Pc pc;
    pc.call([] {
        init_dev();
        isadev *d = alloc_isadev();
        setisadevname(d, "nic");
        setisadevport(d, 0x300);
        add_isadevpropertyf(d, "MAC Address", "%02X:%02X:%02X:%02X:%02X:%02X", 0, 0, 0xE8, 0x1A,
                            0x2B, 0x3C);
        std::string longer(100, 'v');
        // Added after the MAC address and so printed just before it; the ";M" in the check below
        // proves that the value ends after exactly 79 characters.
        add_isadevpropertyf(d, "long", "%s", longer.c_str());
        addisadev(d);
    });
    std::string r = report(pc);
    EXPECT_NE(r.find("MAC Address=00:00:E8:1A:2B:3C;"), std::string::npos);
    // A value longer than the formatting buffer is cut to 79 characters.
    EXPECT_NE(r.find("long=" + std::string(79, 'v') + ";M"), std::string::npos);
}

// Callers need not check alloc_isadev for failure: a null record can go through every setter and
// addisadev, and the list stays empty. The first HeapExhaustion case relies on this.
TEST(Registry, NullRecordIsIgnoredEverywhere) {
    test::Pc pc;
    pc.call([] {
        init_dev();
        setisadevname(nullptr, "x");
        setisadevport(nullptr, 1);
        allocisadevirq(nullptr, 1);
        add_isadevproperty(nullptr, "a", "b");
        add_isadevpropertyf(nullptr, "a", "%d", 1);
        addisadev(nullptr);
    });
    EXPECT_EQ(report(pc), kHeading);
}

// With the heap failing from the nth allocation on, whatever cannot be
// stored is missing and nothing else goes wrong. Allocations of one record:
// the record, its name, then property, name copy, value copy.
struct HeapCase {
    // Counted from 1, where 1 is the record itself; 0 is the value that turns failures off.
    long fail_from;
    const char *report_line; // null: no line
};

class HeapExhaustion : public ::testing::TestWithParam<HeapCase> {};

TEST_P(HeapExhaustion, LosesOnlyWhatCannotBeStored) {
    test::Pc pc;
    // Done before failures are armed, so the list is set up with a working heap and the count
    // starts at the record.
    pc.call([] { init_dev(); });
    simhost::fail_allocations_from(GetParam().fail_from);
    pc.call([] {
        isadev *d = alloc_isadev();
        setisadevname(d, "dev");
        setisadevport(d, 0x300);
        add_isadevproperty(d, "name", "value");
        addisadev(d);
    });
    // Turned off before the report, so that printing is not affected and only the building of the
    // record is under test.
    simhost::fail_allocations_from(0);
    std::string expected = kHeading;
    if (GetParam().report_line) expected += std::string(GetParam().report_line) + "\n";
    EXPECT_EQ(report(pc), expected);
}

// With 2 the name is lost but the port, which needs no allocation, still prints. With 3, 4 or 5
// one of the property's three allocations fails and the whole property goes, never half of it.
// With 6 all five succeed and the line is complete.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeapExhaustion,
    ::testing::Values(HeapCase{1, nullptr}, HeapCase{2, "(null)               port=0x300;"},
                      HeapCase{3, "dev                  port=0x300;"},
                      HeapCase{4, "dev                  port=0x300;"},
                      HeapCase{5, "dev                  port=0x300;"},
                      HeapCase{6, "dev                  port=0x300;name=value;"}));

} // namespace
