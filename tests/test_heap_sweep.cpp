// Heap shortage across a whole census: for every allocation the census
// makes, the census once with the heap failing from that allocation on and
// once with that allocation alone failing. Each run must end with status 0
// and a well-formed report holding no record the full census lacks, in the
// full census's order.
#include "host/machine_file.h"
#include "report.h"
#include "src/machine/sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

struct Census {
    int status = -1;
    std::string out;
    long allocations = 0;
};

// `fail` is one of simhost's two ways of failing allocation `n`; 0 fails
// none.
Census census(const vantorel::MachineFile &file, void (*fail)(long), long n) {
    Census c;
    sim::Machine m;
    vantorel::build_machine(file, m);
    m.stdout_sink = [&c](const char *d, size_t len) { c.out.append(d, len); };
    simhost::bind(&m);
    fail(n);
    c.status = simhost::run_program();
    c.allocations = simhost::allocations();
    simhost::fail_allocations_from(0);
    simhost::release_heap();
    simhost::bind(nullptr);
    return c;
}

// Every example machine; the embedded default machine is default.toml.
std::vector<std::string> machine_names() {
    std::vector<std::string> names;
    for (auto &e : std::filesystem::directory_iterator(VANTOREL_SOURCE_DIR "/machines"))
        if (e.path().extension() == ".toml") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class HeapSweep : public ::testing::TestWithParam<std::string> {};

TEST_P(HeapSweep, EveryShortageLosesOnlyRecordsAndProperties) {
    vantorel::MachineFile file =
        vantorel::read_machine_file(VANTOREL_SOURCE_DIR "/machines/" + GetParam() + ".toml");
    Census full = census(file, simhost::fail_allocations_from, 0);
    ASSERT_EQ(full.status, 0);
    std::vector<test::Record> full_records;
    ASSERT_EQ(test::parse_report(full.out, full_records), "") << full.out;
    ASSERT_GT(full.allocations, 0);

    const struct {
        const char *what;
        void (*fail)(long);
    } ways[] = {{"from allocation", simhost::fail_allocations_from},
                {"only allocation", simhost::fail_allocation}};
    for (auto &way : ways)
        for (long n = 1; n <= full.allocations; n++) {
            SCOPED_TRACE(std::string(way.what) + " " + std::to_string(n));
            Census c = census(file, way.fail, n);
            EXPECT_EQ(c.status, 0);
            std::vector<test::Record> records;
            ASSERT_EQ(test::parse_report(c.out, records), "") << c.out;
            EXPECT_TRUE(test::records_subset(records, full_records)) << c.out;
            // The same census but for what could not be stored.
            EXPECT_LE(c.allocations, full.allocations);
        }
}

INSTANTIATE_TEST_SUITE_P(Machines, HeapSweep, ::testing::ValuesIn(machine_names()),
                         [](const auto &info) {
                             std::string n = info.param;
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

} // namespace
