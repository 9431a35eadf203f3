// msp2x86's output, run: the functions of cases.cpp (compiled by clang for
// the msp430, translated, assembled) and of the generated flags.s run on
// the simulated 8086, and each result is compared with the host's (for
// cases.cpp) or with the msp430's own flag rules (for flags.s). Every call
// also checks the calling convention: SI, DI, msp_r4..msp_r8 and SP kept,
// the direction flag clear.
#include "sim/cpu8086.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
uint16_t cmp_s16(int16_t, int16_t);
uint16_t cmp_u16(uint16_t, uint16_t);
uint16_t cmp_s8(int16_t, int16_t);
uint16_t cmp_u8(uint16_t, uint16_t);
// The two 32-bit operands arrive as four words, low word before high word: the cases32 wrappers
// pass lo(a), hi(a), lo(b), hi(b), the order in which call() fills R12 to R15.
uint16_t cmp_s32(uint16_t, uint16_t, uint16_t, uint16_t);
uint16_t cmp_u32(uint16_t, uint16_t, uint16_t, uint16_t);
uint16_t cmp_const(int16_t, uint16_t);
uint16_t carry_value(uint16_t, uint16_t);
uint16_t arith16(uint16_t, uint16_t);
uint16_t bytes(uint16_t, uint16_t);
int16_t sext(uint16_t);
uint16_t swap(uint16_t);
uint32_t add32(uint32_t, uint32_t);
uint32_t sub32(uint32_t, uint32_t);
uint32_t shifts32(uint32_t, uint16_t);
uint32_t neg32(uint32_t);
uint16_t mul16(uint16_t, uint16_t);
uint32_t mul32(uint32_t, uint32_t);
uint32_t div32(uint32_t, uint32_t);
uint32_t mod32_by_const(uint32_t);
uint16_t sum_table(uint16_t);
uint16_t sum_bytes(uint16_t);
uint16_t copy_and_sum(uint16_t, uint16_t);
uint16_t records(uint16_t, uint16_t);
uint16_t far_jumps(uint16_t, uint16_t);
uint16_t dispatch(uint16_t, uint16_t);
uint16_t call_pointer(uint16_t, uint16_t);
uint32_t call_many(uint16_t, uint16_t);
int16_t varargs(int16_t, int16_t);
extern uint16_t table[8];
extern volatile uint16_t counter;
}

namespace {

// Code, data and stack share this one segment: offset 0 holds the HLT, the image starts at 0x100
// and the stack grows down from kStackTop.
constexpr uint16_t kSeg = 0x1000;
constexpr uint16_t kStackTop = 0xFFF0;

// The linked image and its symbols.
struct Image {
    std::vector<uint8_t> bin;
    // Offsets within kSeg. call() uses them as they are, so they must already count the 0x100 at
    // which the image is loaded.
    std::map<std::string, uint16_t> syms;
    Image() {
        // A file that cannot be opened raises nothing here. An empty symbol table shows up later,
        // as "no symbol" failures in call().
        std::ifstream b(MSP2X86_IMAGE ".bin", std::ios::binary);
        bin.assign(std::istreambuf_iterator<char>(b), {});
        std::ifstream s(MSP2X86_IMAGE ".syms");
        std::string name, type, value;
        // Each entry is a name, a type and a hexadecimal value. Whatever follows on the line is
        // dropped, and a repeated name keeps its last value.
        while (s >> name >> type >> value) {
            std::string rest;
            std::getline(s, rest);
            syms[name] = uint16_t(std::stoul(value, nullptr, 16));
        }
    }
};

const Image &image() {
    // Built at the first use and then shared, so the files are read once however many calls the
    // tests make.
    static Image im;
    return im;
}

// Calls `fn` with up to four argument words in R12..R15 (BX, DX, CX,
// [msp_r15]); returns R12:R13 (BX, DX) as low:high.
uint32_t call(const std::string &fn, std::vector<uint16_t> args,
              sim::CpuModel model = sim::CpuModel::i8086) {
    const Image &im = image();
    auto sym = [&](const std::string &n) {
        auto it = im.syms.find(n);
        // ADD_FAILURE records the failure without leaving the function. A missing `fn` then starts
        // at offset 0, on the HLT, and the SP check fails as well because nothing was popped.
        if (it == im.syms.end()) ADD_FAILURE() << "no symbol " << n;
        return it == im.syms.end() ? uint16_t(0) : it->second;
    };
    // Each call gets its own harness and a newly loaded image, so nothing that a function writes
    // to its globals reaches the next call.
    sim::CpuHarness h(model);
    h.load(kSeg, 0x100, im.bin);
    h.poke8(kSeg, 0, 0xF4); // HLT, where the call returns to
    // Arguments not given become 0, which keeps args[0] to args[3] valid below.
    args.resize(4, 0);
    auto &r = h.regs().r;
    r[sim::BX] = args[0];
    r[sim::DX] = args[1];
    r[sim::CX] = args[2];
    h.poke16(kSeg, sym("msp_r15"), args[3]);
    // These msp430 registers live as words in the image's memory. Each gets its own mark, 0x4440
    // to 0x4444, so that two registers restored in the wrong order are noticed too.
    const char *kept[] = {"msp_r4", "msp_r5", "msp_r6", "msp_r7", "msp_r8"};
    for (int i = 0; i < 5; ++i)
        h.poke16(kSeg, sym(kept[i]), uint16_t(0x4440 + i));
    // SI and DI carry marks that must survive the call. BP and AX below hold only junk: they are
    // not checked afterwards, but a function that counts on their being 0 gives itself away.
    r[sim::SI] = 0x5151;
    r[sim::DI] = 0xD1D1;
    r[sim::BP] = 0xBBBB;
    r[sim::AX] = 0xAAAA;
    r[sim::SP] = kStackTop;
    h.poke16(kSeg, kStackTop, 0); // the return address
    h.regs().ip = sym(fn);
    // The limit turns a function that never returns into a failed check instead of a hung test.
    sim::Cpu8086::Stop stop = h.run(2'000'000);
    EXPECT_EQ(stop, sim::Cpu8086::Stop::Halt) << fn << ": " << h.cpu.stop_message();
    // HLT is one byte long, so stopping on the one at offset 0 leaves IP at 1. A halt anywhere
    // else leaves another value.
    EXPECT_EQ(h.regs().ip, 1) << fn << " did not return to its caller";
    // A near return pops one word, so SP goes from 0xFFF0 to 0xFFF2. The checks are EXPECT_
    // because ASSERT_ can only be used in a function returning void.
    EXPECT_EQ(r[sim::SP], kStackTop + 2) << fn;
    EXPECT_EQ(r[sim::SI], 0x5151) << fn << " changed SI";
    EXPECT_EQ(r[sim::DI], 0xD1D1) << fn << " changed DI";
    EXPECT_EQ(h.flags() & sim::kDF, 0) << fn;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h.peek16(kSeg, sym(kept[i])), 0x4440 + i) << fn << " changed " << kept[i];
    // `r` refers to the live registers, so these are the values after the run. For a function with
    // a 16-bit result the DX half means nothing, and the callers mask it off.
    return uint32_t(r[sim::DX]) << 16 | r[sim::BX];
}

// Mostly values next to a byte, sign or wrap boundary, where carry and overflow change. The 14
// values make 196 pairs for each case.
const uint16_t words[] = {0,      1,      2,      0x7F,   0x80,   0xFF,   0x100,
                          0x1234, 0x7FFF, 0x8000, 0x8001, 0xA55A, 0xFFFE, 0xFFFF};
const uint32_t longs[] = {0,          1,          10,         0xFFFF,     0x10000,
                          0x12345678, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 123456789};

uint16_t lo(uint32_t v) {
    return uint16_t(v);
}
uint16_t hi(uint32_t v) {
    return uint16_t(v >> 16);
}

// Functions of two 16-bit arguments (or one, the second ignored), and of
// two 32-bit ones, against the host over every pair of test values.
struct Case16 {
    // Both the symbol looked up in the image and the label in failure messages, so it must match
    // the linked name exactly.
    const char *name;
    uint32_t (*host)(uint16_t, uint16_t);
    // True when the result is 32 bits and DX counts too; otherwise only the low word is compared.
    bool wide;
};
// Signed results go through uint16_t before they widen. Without that a host result of -1 would
// become 0xFFFFFFFF, while the simulated one is masked to 0x0000FFFF.
const Case16 cases16[] = {
    {"cmp_s16", [](uint16_t a, uint16_t b) -> uint32_t { return cmp_s16(int16_t(a), int16_t(b)); },
     false},
    {"cmp_u16", [](uint16_t a, uint16_t b) -> uint32_t { return cmp_u16(a, b); }, false},
    {"cmp_s8", [](uint16_t a, uint16_t b) -> uint32_t { return cmp_s8(int16_t(a), int16_t(b)); },
     false},
    {"cmp_u8", [](uint16_t a, uint16_t b) -> uint32_t { return cmp_u8(a, b); }, false},
    {"cmp_const", [](uint16_t a, uint16_t b) -> uint32_t { return cmp_const(int16_t(a), b); },
     false},
    {"carry_value", [](uint16_t a, uint16_t b) -> uint32_t { return carry_value(a, b); }, false},
    {"arith16", [](uint16_t a, uint16_t b) -> uint32_t { return arith16(a, b); }, false},
    {"bytes", [](uint16_t a, uint16_t b) -> uint32_t { return bytes(a, b); }, false},
    {"sext", [](uint16_t a, uint16_t) -> uint32_t { return uint16_t(sext(a)); }, false},
    {"swap", [](uint16_t a, uint16_t) -> uint32_t { return swap(a); }, false},
    {"mul16", [](uint16_t a, uint16_t b) -> uint32_t { return mul16(a, b); }, false},
    {"sum_table", [](uint16_t a, uint16_t) -> uint32_t { return sum_table(a); }, false},
    {"sum_bytes", [](uint16_t a, uint16_t) -> uint32_t { return sum_bytes(a); }, false},
    {"records", [](uint16_t a, uint16_t b) -> uint32_t { return records(a, b); }, false},
    {"far_jumps", [](uint16_t a, uint16_t b) -> uint32_t { return far_jumps(a & 31, b & 31); },
     false},
    {"dispatch", [](uint16_t a, uint16_t b) -> uint32_t { return dispatch(a & 7, b); }, false},
    {"call_pointer", [](uint16_t a, uint16_t b) -> uint32_t { return call_pointer(a, b); }, false},
    {"call_many", [](uint16_t a, uint16_t b) -> uint32_t { return call_many(a, b); }, true},
    {"varargs",
     [](uint16_t a, uint16_t b) -> uint32_t { return uint16_t(varargs(int16_t(a), int16_t(b))); },
     false},
};

// The 8088 and the 80286 run the same code to the same results.
class Msp2x86OnEachProcessor : public testing::TestWithParam<sim::CpuModel> {};

TEST_P(Msp2x86OnEachProcessor, SixteenBitCasesMatchTheHost) {
    for (const Case16 &c : cases16) {
        for (uint16_t a : words) {
            for (uint16_t b : words) {
                // far_jumps and dispatch take small arguments; the host's
                // wrapper masks them the same way as below
                uint16_t x = a, y = b;
                // The masks must stay equal to those in the cases16 wrappers. For far_jumps 0x1234
                // becomes 0x14 on both sides: here for the simulated call, inside the wrapper for
                // the host.
                if (std::string(c.name) == "far_jumps") x &= 31, y &= 31;
                if (std::string(c.name) == "dispatch") x &= 7;
                uint32_t want = c.host(a, b);
                uint32_t got = call(c.name, {x, y}, GetParam());
                if (!c.wide) got &= 0xFFFF;
                ASSERT_EQ(got, want) << c.name << "(" << std::hex << x << ", " << y << ")";
            }
        }
    }
}

TEST(Msp2x86Run, CopyingThroughGlobalsMatchesTheHost) {
    // copy_and_sum changes the table it reads; each call on the image
    // starts from the table as linked, so the host's starts from it too.
    const uint16_t linked[8] = {3, 1, 4, 1, 5, 9, 2, 6};
    for (uint16_t a : words) {
        for (uint16_t b : {0, 1, 2, 5, 7}) {
            std::copy(linked, linked + 8, table);
            ASSERT_EQ(call("copy_and_sum", {a, b}) & 0xFFFF, copy_and_sum(a, b))
                << std::hex << a << ", " << b;
        }
    }
    // the other cases read them as linked
    std::copy(linked, linked + 8, table);
    // The host's globals outlive this test while the image's do not, so a value left behind would
    // make later comparisons disagree.
    counter = 0;
}

struct Case32 {
    const char *name;
    uint32_t (*host)(uint32_t, uint32_t);
};
// Division by zero is undefined on the host, so the div32 wrapper names the answer expected of the
// image instead: all ones. Functions that take less than two longs are still passed all four words
// and ignore the rest.
const Case32 cases32[] = {
    {"add32", add32},
    {"sub32", sub32},
    {"mul32", mul32},
    {"div32", [](uint32_t a, uint32_t b) -> uint32_t { return b ? div32(a, b) : 0xFFFFFFFF; }},
    {"shifts32", [](uint32_t a, uint32_t b) -> uint32_t { return shifts32(a, uint16_t(b)); }},
    {"neg32", [](uint32_t a, uint32_t) -> uint32_t { return neg32(a); }},
    {"mod32_by_const", [](uint32_t a, uint32_t) -> uint32_t { return mod32_by_const(a); }},
    {"cmp_s32",
     [](uint32_t a, uint32_t b) -> uint32_t { return cmp_s32(lo(a), hi(a), lo(b), hi(b)); }},
    {"cmp_u32",
     [](uint32_t a, uint32_t b) -> uint32_t { return cmp_u32(lo(a), hi(a), lo(b), hi(b)); }},
};

TEST_P(Msp2x86OnEachProcessor, ThirtyTwoBitCasesMatchTheHost) {
    for (const Case32 &c : cases32) {
        // A match at position 0 means that the name starts with "cmp_". Those functions return 16
        // bits, so their DX half is dropped; this takes the place of the `wide` field of Case16.
        bool narrow = std::string(c.name).rfind("cmp_", 0) == 0;
        for (uint32_t a : longs) {
            for (uint32_t b : longs) {
                // A long travels low word first: 0x12345678 as `a` puts 0x5678 in BX and 0x1234 in
                // DX, and `b` goes to CX and msp_r15.
                uint32_t got = call(c.name, {lo(a), hi(a), lo(b), hi(b)}, GetParam());
                if (narrow) got &= 0xFFFF;
                ASSERT_EQ(got, c.host(a, b)) << c.name << "(" << std::hex << a << ", " << b << ")";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, Msp2x86OnEachProcessor,
                         testing::Values(sim::CpuModel::i8088, sim::CpuModel::i8086,
                                         sim::CpuModel::i80286),
                         [](const testing::TestParamInfo<sim::CpuModel> &i) {
                             // This becomes part of the test's name, so it must differ for each
                             // model and hold only letters, digits and underscores.
                             return std::string("i") + sim::cpu_model_name(i.param);
                         });

// --- flags.s: the msp430's flag rules -------------------------------------

struct Msp430Flags {
    // What the destination register holds afterwards, which for cmp, bit and tst is not the value
    // the flags were computed from.
    uint16_t result;
    bool c, z, n, v;
};

// Computes the expected flags independently of the translator. Byte forms look at the low bytes
// only: cmp of 0x80 with 0x01 gives r = 0x7F, C and V set, N clear. An `op` without a branch here
// falls through with r = 0 and no error, so a new one needs its own.
Msp430Flags msp430(const std::string &op, uint16_t dst, uint16_t src, bool byte) {
    uint32_t mask = byte ? 0xFF : 0xFFFF, sign = byte ? 0x80 : 0x8000;
    uint32_t a = dst & mask, b = src & mask, r = 0;
    bool c = false, v = false;
    if (op == "cmp" || op == "sub") {
        r = (a - b) & mask;
        // The msp430 sets carry when a subtraction does not borrow, the opposite of the 8086's CF.
        c = a >= b;
        // Overflow needs operands of different signs and a result whose sign differs from that of
        // `a`.
        v = ((a ^ b) & (a ^ r) & sign) != 0;
    } else if (op == "add") {
        r = (a + b) & mask;
        // Both operands are masked and the sum is held in 32 bits, so a carry shows as a value
        // above the mask: 0xFF + 1 = 0x100 for bytes.
        c = a + b > mask;
        v = (~(a ^ b) & (a ^ r) & sign) != 0;
    } else if (op == "and" || op == "bit") {
        r = a & b;
        c = r != 0;
    } else if (op == "xor") {
        r = a ^ b;
        c = r != 0;
        // On the msp430 xor sets V when both operands are negative.
        v = (a & b & sign) != 0;
    } else if (op == "tst") {
        r = a;
        // tst is a comparison with 0, which cannot borrow, so carry is always set.
        c = true;
    } else if (op == "rra") {
        // The sign bit is shifted and also kept: the byte 0x81 becomes 0xC0, and its lowest bit
        // goes to the carry.
        r = (a >> 1) | (a & sign);
        c = a & 1;
    }
    Msp430Flags f{uint16_t(r), c, r == 0, (r & sign) != 0, v};
    // the result as the register holds it: cmp, bit and tst leave it alone,
    // and a byte written to a register clears its high byte
    if (op == "cmp" || op == "bit" || op == "tst") f.result = dst;
    return f;
}

bool taken(const std::string &j, const Msp430Flags &f) {
    if (j == "jeq") return f.z;
    if (j == "jne") return !f.z;
    if (j == "jc") return f.c;
    if (j == "jnc") return !f.c;
    if (j == "jn") return f.n;
    if (j == "jge") return f.n == f.v;
    // Any name not matched above is treated as jl.
    return f.n != f.v; // jl
}

TEST(Msp2x86Run, EveryJumpAfterEveryFlagSetterAsOnTheMsp430) {
    const uint16_t vals[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFF80, 0xFFFF};
    for (const char *op : {"cmp", "sub", "add", "and", "bit", "xor", "tst", "rra"}) {
        for (const char *var : {"w", "b", "m", "mb", "s"}) {
            // "b", "mb" and "s" are the byte forms; "w" and "m" work on whole words.
            bool byte = std::string(var).back() == 'b' || std::string(var) == "s";
            for (uint16_t a : vals) {
                for (uint16_t b : vals) {
                    Msp430Flags f = msp430(op, a, b, byte);
                    std::string at = std::string(op) + "_" + var + "(" + std::to_string(a) + ", " +
                                     std::to_string(b) + ")";
                    uint16_t want_result = (std::string(op) == "cmp" || std::string(op) == "bit" ||
                                            std::string(op) == "tst")
                                               ? a
                                               : f.result;
                    ASSERT_EQ(call(std::string("r_") + op + "_" + var, {a, b}) & 0xFFFF,
                              want_result)
                        << at;
                    for (const char *j : {"jeq", "jne", "jc", "jnc", "jn", "jge", "jl"}) {
                        // Both jumps read V, and the translator refuses an overflow read after
                        // xor, as the refusal test below shows for jl.
                        if (std::string(op) == "xor" &&
                            (std::string(j) == "jge" || std::string(j) == "jl"))
                            continue;
                        // The routine returns 1 when the jump was taken and 0 when it was not.
                        ASSERT_EQ(call(std::string("f_") + op + "_" + var + "_" + j, {a, b}) &
                                      0xFFFF,
                                  taken(j, f) ? 1u : 0u)
                            << j << " after " << at;
                    }
                    if (std::string(op) != "xor") {
                        // C is bit 0, Z bit 1, N bit 2 and V bit 8, as in the msp430's status
                        // register. After a word cmp of 0x8000 with 1, C and V are set and the
                        // word is 0x101.
                        uint16_t sr = uint16_t(f.c | f.z << 1 | f.n << 2 | f.v << 8);
                        ASSERT_EQ(call(std::string("sr_") + op + "_" + var, {a, b}) & 0xFFFF, sr)
                            << "status word after " << at;
                    }
                    if (std::string(op) == "and" || std::string(op) == "bit" ||
                        std::string(op) == "xor")
                        continue;
                    // the carry consumed by rrc, addc, subc and rlc on R14
                    const uint16_t r14 = 0x8421;
                    // The carry enters at bit 15: 0x8421 gives 0x4210 without it and 0xC210 with
                    // it.
                    ASSERT_EQ(call(std::string("rrc_") + op + "_" + var, {a, b, r14}) & 0xFFFF,
                              uint16_t(r14 >> 1 | f.c << 15))
                        << "rrc after " << at;
                    ASSERT_EQ(call(std::string("addc_") + op + "_" + var, {a, b, r14}) & 0xFFFF,
                              uint16_t(r14 + f.c))
                        << "addc after " << at;
                    // A borrow is a clear carry, so 0x8421 stays as it is when C is set and drops
                    // to 0x8420 when it is clear.
                    ASSERT_EQ(call(std::string("subc_") + op + "_" + var, {a, b, r14}) & 0xFFFF,
                              uint16_t(r14 - 1 + f.c))
                        << "subc after " << at;
                    // The bit shifted out at the top is lost in the cast: 0x8421 gives 0x0842, or
                    // 0x0843 with the carry.
                    ASSERT_EQ(call(std::string("rlc_") + op + "_" + var, {a, b, r14}) & 0xFFFF,
                              uint16_t(r14 << 1 | f.c))
                        << "rlc after " << at;
                }
            }
        }
    }
}

TEST(Msp2x86Run, LogicalShiftAndPostIncrement) {
    for (uint32_t v : longs)
        EXPECT_EQ(call("shr32", {lo(v), hi(v)}), v >> 1);
    uint16_t at = image().syms.at("table");
    // table = {3, 1, ...}: the word 3, then the byte 1 at table+2; R12 ends 3 further on
    EXPECT_EQ(call("load_inc", {at}), uint32_t(at + 3) << 16 | 4);
}

TEST(Msp2x86Run, ByteOperationsBetweenSiAndDi) {
    for (uint16_t a : words) {
        for (uint16_t b : words) {
            // The low byte is the sum of the low bytes, the high byte is b & ~a: 1 and 2 give
            // 0x0203.
            uint16_t want = uint16_t(((a + b) & 0xFF) + ((b & ~a & 0xFF) << 8));
            // Equal low bytes have an even sum, so bit 0 is free to mark the match: 0x7F with 0x7F
            // gives 0xFE, then 0xFF.
            if ((a & 0xFF) == (b & 0xFF)) want |= 1;
            ASSERT_EQ(call("si_di_bytes", {a, b}) & 0xFFFF, want) << a << ", " << b;
        }
    }
}

TEST(Msp2x86Run, FlagsKeptAcrossBisBicAndAutoincrement) {
    uint16_t p = image().syms.at("btable"); // {0x80, 0x7f, 0xff, 0, ...}
    EXPECT_EQ(call("index_si", {p}), 0x7Fu << 16 | 0x00FF);
    for (uint16_t a : words) {
        for (uint16_t b : words) {
            uint16_t c = uint16_t(a ^ 0x0F0F);
            // Bit 8 set and bit 0 cleared in `c`, then bit 15 set if comparing a with b left the
            // carry set. For a = 2 and b = 1, c is 0x0F0D and `kept` is 0x8F0C.
            uint16_t kept = uint16_t(((c | 0x100) & ~1) | (a >= b ? 0x8000 : 0));
            // Each half wraps at 16 bits by itself, with no carry from `lo` into `hi`. Both locals
            // hide the helper functions of the same names inside this loop.
            uint16_t lo = uint16_t(0x80 + p + 2 + kept), hi = uint16_t(0x7F80 + p + 1);
            ASSERT_EQ(call("keep_flags", {a, b, c, p}), uint32_t(hi) << 16 | lo) << a << ", " << b;
        }
    }
}

// --- refusals ---------------------------------------------------------------

struct Refusal {
    const char *source;
    // Looked for anywhere in the error output. It starts with the number of the offending input
    // line, so that is checked along with the message.
    const char *says;
};

TEST(Msp2x86Refuses, WhatItCannotTranslateWithTheLine) {
    const Refusal cases[] = {
        {"f:\n\txor\tr13, r12\n\tjl\t.L1\n.L1:\n\tret\n", ":3: error: overflow flag"},
        {"f:\n\tdadd\tr13, r12\n\tret\n", ":2: error: instruction not translatable"},
        {"f:\n\tand\tr13, r12\n\trrc\tr14\n\tret\n", ":3: error: carry read"},
        {"f:\n\tbis\t#8, r2\n\tret\n", ":2: error: special register"},
        {"f:\n\tjc\t.L1\n.L1:\n\tret\n", ":2: error: carry read"},
        {"\t.weird\t1\n", ":1: error: directive not translatable"},
    };
    for (const Refusal &r : cases) {
        std::string in = testing::TempDir() + "refuse.s", out = testing::TempDir() + "refuse.asm",
                    err = testing::TempDir() + "refuse.err";
        // The temporary stream closes at the end of this statement, so the source is fully written
        // before the translator opens it.
        std::ofstream(in) << r.source;
        // All cases share the same file names, so output left from an earlier run would look like
        // output written for a refused source.
        std::remove(out.c_str());
        std::string cmd = std::string(MSP2X86_BINARY) + " " + in + " " + out + " 2>" + err;
        int rc = std::system(cmd.c_str());
        std::ifstream e(err);
        std::string msg((std::istreambuf_iterator<char>(e)), {});
        EXPECT_NE(rc, 0) << r.source;
        EXPECT_NE(msg.find(r.says), std::string::npos) << msg;
        // A refusal must leave no output file at all, not even a partial one.
        EXPECT_FALSE(std::ifstream(out).good()) << "output written for " << r.source;
    }
}

} // namespace
