// The real-mode runtime's portable parts, built for the host: the
// formatting must match the host C library, the heap must hand out disjoint
// blocks, reuse freed ones and return null when exhausted, and the timer
// wait must last at least what it is asked, and not much more, on the
// simulated 8254 in both of the modes BIOSes program.
#include "harness.h"
#include "src/machine/realmode/format.h"
#include "src/machine/realmode/heap.h"
#include "src/machine/realmode/output.h"
#include "src/machine/realmode/timer.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int ours(char *buf, size_t size, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = rt_vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

struct Formatted {
    std::string fmt, ours, libc;
};

// Formats with both implementations into a buffer of `size` bytes; the text
// and the returned length are compared.
template <class... A> Formatted both(size_t size, const char *fmt, A... args) {
    char a[128], b[128];
    std::memset(a, '#', sizeof a);
    std::memset(b, '#', sizeof b);
    int na = ours(a, size, fmt, args...);
    int nb = std::snprintf(b, size, fmt, args...);
    return {fmt, std::string(a, sizeof a) + " -> " + std::to_string(na),
            std::string(b, sizeof b) + " -> " + std::to_string(nb)};
}
template <class... A> Formatted both(const char *fmt, A... args) {
    return both(128, fmt, args...);
}

TEST(RealModeFormat, MatchesTheHostLibrary) {
    const Formatted cases[] = {
        // what the program prints
        both("%-20.20s port=0x%02X;", "PC Parallel port", 0x378u),
        both("%-20.20s|", "unknown NE2000 compatible card"),
        both("%-20.20s|", ""),
        both("port=0x%02X;", 0u),
        both("port=0x%02X;", 0xFFFFu),
        both("%u;", 15u),
        both("%02X:%02X:%02X:%02X:%02X:%02X", 0x00, 0x80, 0xC8, 0x1A, 0x2B, 0xFF),
        both(" @ 0x%X", 0x1F88u),
        both("%2.2X|%2.2X|%2.2X", 0x5, 0xAB, 0x123),
        both("%04x|%04X|%4x|%-4x|", 0xbeef, 0x1a, 0x1a, 0x1a),
        both("%lu|%lx|%lX|%ld", 0xFFE00UL, 0xFFE00UL, 0xDEADBEEFUL, -2147483647L - 1),
        both("%08lX", 0x9FC0UL),
        // the long forms the network probes print their memory addresses with
        both("%u pages at 0x%04lX|0x%04lX", 32u, 0xD8000L, 0xC00L),
        both("mem=0x%04lx,|0x%04lx,|0x%04lx,", 0xD000L, 0xCC000L, -1L),
        both(" %2.2x|%02X%c|%02X%c", 0x7a, 0x0F, ':', 0xC8, '\n'),
        both("%s=%s;", "MAC Address", "00:00:E8:1A:2B:3C"),
        both("%c%c|%3c|%-3c|", 'o', 'k', 'x', 'y'),
        // signs, flags and precision
        both("%d|%d|%d|%i", 0, -1, 2147483647, -2147483647 - 1),
        both("%5d|%-5d|%05d|%+d|% d|%+d", -42, -42, -42, 7, 7, -7),
        both("%.3d|%.0d|%.0x|%5.3d|%-6.3d|%06.3d", 5, 0, 0u, -5, 5, 5),
        both("%#x|%#X|%#o|%#o|%o|%#x", 255u, 255u, 8u, 0u, 8u, 0u),
        both("%*d|%-*d|%*d|%.*s|%.*d", 4, 1, 4, 2, -4, 3, 2, "abc", 3, 7),
        both("%hd|%hu|%hhd|%hhu|%hx", 70000, 70000u, 200, 300u, 0x12345u),
        both("%5s|%-5s|%.1s|%.0s|%3.1s|", "ab", "ab", "ab", "ab", "ab"),
        both("%zu|%zx", (size_t)40960, (size_t)0xA000),
        both("100%% done, %d%%", 3),
        // a buffer too small: cut, terminated, the full length returned
        both(8, "%-20.20s", "Serial port 16550A"),
        both(1, "%d", 12345),
        both(5, "abcd%s", "efgh"),
    };
    for (const Formatted &c : cases)
        EXPECT_EQ(c.ours, c.libc) << "format \"" << c.fmt << "\"";
}

TEST(RealModeFormat, SizeZeroWritesNothing) {
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ours(buf, 0, "%d", 1234), 4);
    EXPECT_EQ(std::string(buf, 4), "xxxx");
    EXPECT_EQ(ours(nullptr, 0, "%s|%u", "abc", 12u), 6);
}

class RealModeHeap : public ::testing::Test {
  protected:
    void SetUp() override { rt_heap_init(region, region + sizeof region); }
    alignas(8) char region[1024];
};

TEST_F(RealModeHeap, BlocksAreDisjointAndInsideTheRegion) {
    std::vector<char *> blocks;
    for (size_t size : {1u, 7u, 24u, 100u, 3u}) {
        char *p = static_cast<char *>(rt_malloc(size));
        ASSERT_NE(p, nullptr);
        EXPECT_GE(p, region);
        EXPECT_LE(p + size, region + sizeof region);
        std::memset(p, int(size), size);
        blocks.push_back(p);
    }
    size_t i = 0;
    for (size_t size : {1u, 7u, 24u, 100u, 3u}) {
        for (size_t k = 0; k < size; k++)
            ASSERT_EQ(blocks[i][k], char(size)) << "block " << i << " was overwritten";
        i++;
    }
}

TEST_F(RealModeHeap, ExhaustionGivesNullAndFreeingMakesRoomAgain) {
    EXPECT_EQ(rt_malloc(sizeof region), nullptr);
    EXPECT_EQ(rt_malloc(size_t(-1)), nullptr);
    std::vector<void *> blocks;
    while (void *p = rt_malloc(40))
        blocks.push_back(p);
    ASSERT_GT(blocks.size(), 10u);
    EXPECT_EQ(rt_malloc(1), nullptr);

    // Two freed neighbours merge into one block large enough for both.
    rt_free(blocks[3]);
    rt_free(blocks[4]);
    void *big = rt_malloc(80);
    EXPECT_EQ(big, blocks[3]);
    rt_free(nullptr);

    for (void *p : blocks)
        if (p != blocks[3] && p != blocks[4]) rt_free(p);
    rt_free(big);
    EXPECT_NE(rt_malloc(900), nullptr) << "the whole region is free again";
}

TEST(RealModeHeapRegion, TooSmallARegionHoldsNothing) {
    alignas(8) char tiny[8];
    rt_heap_init(tiny, tiny + sizeof tiny);
    EXPECT_EQ(rt_malloc(1), nullptr);
}

// Standard output's buffer: what reaches the backend's write, call by call.
std::vector<std::string> writes;
void record_write(const char *buf, size_t len) {
    writes.emplace_back(buf, len);
}

struct OutputCase {
    const char *name;
    bool each_line;
    std::vector<std::string> printed; // one rt_output_put each
    std::vector<std::string> written; // before the flush at exit
};

class RealModeOutput : public ::testing::TestWithParam<OutputCase> {};

// To a device each line is written as soon as it ends, so that nothing
// printed is lost should the machine hang in the next probe; to a file
// the buffer goes in blocks of 512 bytes. LF becomes CR LF either way,
// and the flush at exit writes the rest.
TEST_P(RealModeOutput, WrittenAtEachLineOrInBlocks) {
    const OutputCase &c = GetParam();
    writes.clear();
    rt_output_start(record_write, c.each_line);
    std::string all;
    for (const std::string &p : c.printed) {
        rt_output_put(p.data(), p.size());
        for (char ch : p)
            all += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    }
    EXPECT_EQ(writes, c.written);
    rt_output_flush();
    std::string got;
    for (const std::string &w : writes)
        got += w;
    EXPECT_EQ(got, all) << "nothing lost, nothing twice";
    size_t before = writes.size();
    rt_output_flush();
    EXPECT_EQ(writes.size(), before) << "an empty buffer writes nothing";
}

const std::string kLong(600, 'x'); // longer than the buffer

INSTANTIATE_TEST_SUITE_P(
    Modes, RealModeOutput,
    ::testing::Values(
        OutputCase{"device_lines",
                   true,
                   {"\n\nbanner\n", "hgc_probe: HGC", " found\npart"},
                   {"\r\n", "\r\n", "banner\r\n", "hgc_probe: HGC found\r\n"}},
        OutputCase{"device_long_line",
                   true,
                   {kLong + "\n"},
                   {std::string(512, 'x'), std::string(88, 'x') + "\r\n"}},
        OutputCase{"file_blocks", false, {"\n\nbanner\n", "hgc_probe: HGC found\n"}, {}},
        OutputCase{"file_long",
                   false,
                   {kLong + "\n", kLong},
                   {std::string(512, 'x'), std::string(88, 'x') + "\r\n" + std::string(422, 'x')}}),
    [](const auto &info) { return std::string(info.param.name); });

// One wait on the simulated 8254, read as the runtime reads it: the latch
// command, then the low and the high byte, each a 1 us bus cycle.
struct TimerCase {
    const char *name;
    int mode;        // channel 0's mode: 3 as the IBM BIOS sets it, 2 as others do
    uint32_t reload; // 65536 as every BIOS sets it, or what a program may set
    unsigned ms;
    unsigned gap_ms; // one read comes this late, as after a long interrupt handler
};

class RealModeTimerWait : public ::testing::TestWithParam<TimerCase> {
  protected:
    static uint16_t read_counter() {
        sim::Machine &m = pc->m;
        if (++reads == 5 && gap) m.advance(gap);
        m.out8(0x43, 0x00);
        uint8_t lo = m.in8(0x40);
        return uint16_t(m.in8(0x40) << 8 | lo);
    }
    static test::Pc *pc;
    static int reads;
    static sim::Time gap;
};
test::Pc *RealModeTimerWait::pc;
int RealModeTimerWait::reads;
sim::Time RealModeTimerWait::gap;

TEST_P(RealModeTimerWait, LastsAtLeastTheTimeAskedAndLittleMore) {
    const TimerCase &c = GetParam();
    test::Pc machine;
    machine.start();
    pc = &machine;
    gap = c.gap_ms * sim::kMillisecond;
    // Control word: channel 0, low then high byte, the mode, binary.
    machine.m.out8(0x43, uint8_t(0x30 | c.mode << 1));
    machine.m.out8(0x40, uint8_t(c.reload));
    machine.m.out8(0x40, uint8_t(c.reload >> 8));
    machine.m.advance(3 * sim::kMillisecond); // somewhere in the count

    sim::Time start = machine.m.now();
    rt_timer_wait(c.ms, read_counter);
    sim::Time took = machine.m.now() - start;
    EXPECT_GE(took, c.ms * sim::kMillisecond);
    // A mode taken for the other would halve or double the wait.
    EXPECT_LE(took, (c.ms + c.gap_ms) * sim::kMillisecond * 1005 / 1000 + 20 * sim::kMicrosecond);
}

INSTANTIATE_TEST_SUITE_P(
    BothModes, RealModeTimerWait,
    ::testing::Values(
        // the waits the probes ask for, and one across several wraps
        TimerCase{"mode3_1ms", 3, 65536, 1, 0}, TimerCase{"mode3_20ms", 3, 65536, 20, 0},
        TimerCase{"mode3_100ms", 3, 65536, 100, 0}, TimerCase{"mode2_1ms", 2, 65536, 1, 0},
        TimerCase{"mode2_20ms", 2, 65536, 20, 0}, TimerCase{"mode2_100ms", 2, 65536, 100, 0},
        // a 1 kHz reload wraps every millisecond
        TimerCase{"mode2_1kHz_20ms", 2, 1193, 20, 0}, TimerCase{"mode3_1kHz_20ms", 3, 1194, 20, 0},
        // a read more than a whole period after the one before
        TimerCase{"mode3_gap", 3, 65536, 20, 60}, TimerCase{"mode2_gap", 2, 65536, 20, 60}),
    [](const ::testing::TestParamInfo<TimerCase> &info) { return std::string(info.param.name); });

} // namespace
