// The real-mode runtime's formatting and heap, built for the host: the
// formatting must match the host C library, and the heap must hand out
// disjoint blocks, reuse freed ones and return null when exhausted.
#include "src/machine/realmode/format.h"
#include "src/machine/realmode/heap.h"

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

} // namespace
