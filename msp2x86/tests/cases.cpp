// Functions compiled twice: for the host, and by clang for the msp430 then
// msp2x86 and nasm for the 8086. The test runs each on the simulated 8086
// and compares its result with the host's. Each is written to make clang
// use particular instruction forms: comparisons of each width and
// signedness (every conditional jump after each flag setter), byte
// operations, 32-bit arithmetic through the carry, the helpers'
// multiplication and division, every addressing mode, jumps beyond the
// 8086's short reach, jump tables, calls through pointers and varargs.
#include <stdarg.h>
#include <stdint.h>

#if defined(__MSP430__)
#define CASE extern "C" __attribute__((noinline))
#else
#define CASE extern "C" __attribute__((noinline, weak))
#endif

// Comparisons: each returns a bit per relation, so that one call checks
// every conditional jump after one comparison.
CASE uint16_t cmp_s16(int16_t a, int16_t b) {
    return (a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 | (a == b) << 4 | (a != b) << 5;
}
CASE uint16_t cmp_u16(uint16_t a, uint16_t b) {
    return (a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 | (a == b) << 4 | (a != b) << 5;
}
CASE uint16_t cmp_s8(int16_t a, int16_t b) {
    int8_t x = int8_t(a), y = int8_t(b);
    return (x < y) | (x <= y) << 1 | (x > y) << 2 | (x >= y) << 3 | (x == y) << 4;
}
CASE uint16_t cmp_u8(uint16_t a, uint16_t b) {
    uint8_t x = uint8_t(a), y = uint8_t(b);
    return (x < y) | (x <= y) << 1 | (x > y) << 2 | (x >= y) << 3 | (x == y) << 4;
}
CASE uint16_t cmp_s32(uint16_t alo, uint16_t ahi, uint16_t blo, uint16_t bhi) {
    int32_t a = int32_t(uint32_t(ahi) << 16 | alo), b = int32_t(uint32_t(bhi) << 16 | blo);
    return (a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 | (a == b) << 4;
}
CASE uint16_t cmp_u32(uint16_t alo, uint16_t ahi, uint16_t blo, uint16_t bhi) {
    uint32_t a = uint32_t(ahi) << 16 | alo, b = uint32_t(bhi) << 16 | blo;
    return (a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 | (a == b) << 4;
}
// Against constants (cmp #imm, tst) and bit tests (bit, and).
CASE uint16_t cmp_const(int16_t a, uint16_t b) {
    return (a < 0) | (a > 0) << 1 | (a < 100) << 2 | (b < 100) << 3 | (b >= 0x8000) << 4 |
           ((b & 4) != 0) << 5 | ((b & 0x300) == 0x100) << 6 | (int8_t(a) < 0) << 7 |
           ((uint8_t(b) & 0x81) == 0x80) << 8;
}
// A comparison's outcome kept as a value (clang reads the status register).
CASE uint16_t carry_value(uint16_t a, uint16_t b) {
    return uint16_t(uint16_t(a + b) < a) + uint16_t(uint16_t(a - b) > a) * 2;
}

// Arithmetic: 16 bits, bytes, 32 bits.
CASE uint16_t arith16(uint16_t a, uint16_t b) {
    return uint16_t((a + b) ^ (a - b) * 3 ^ (a & b) << 1 ^ (a | b) >> 2 ^ uint16_t(~a) ^
                    uint16_t(int16_t(a) >> 5));
}
CASE uint16_t bytes(uint16_t a, uint16_t b) {
    uint8_t x = uint8_t(a), y = uint8_t(b);
    uint8_t s = uint8_t(x + y), d = uint8_t(x - y), n = uint8_t(x & ~y), o = uint8_t(x | y),
            e = uint8_t(x ^ y);
    return uint16_t(s ^ d << 1 ^ n << 2 ^ o << 3 ^ e << 4 ^ uint8_t(x >> 1) << 5 ^
                    uint8_t(int8_t(y) >> 1) << 6);
}
CASE int16_t sext(uint16_t a) {
    return int16_t(int8_t(a)) + int16_t(a >> 8);
}
CASE uint16_t swap(uint16_t a) {
    return uint16_t(a << 8 | a >> 8);
}
CASE uint32_t add32(uint32_t a, uint32_t b) {
    return a + b;
}
CASE uint32_t sub32(uint32_t a, uint32_t b) {
    return a - b;
}
CASE uint32_t shifts32(uint32_t a, uint16_t n) {
    return (a >> (n & 15)) ^ (a << 3) ^ uint32_t(int32_t(a) >> 7);
}
CASE uint32_t neg32(uint32_t a) {
    return 0u - a; // the two's complement, as NEG/SBB chains make it
}
CASE uint16_t mul16(uint16_t a, uint16_t b) {
    return uint16_t(a * b);
}
CASE uint32_t mul32(uint32_t a, uint32_t b) {
    return a * b;
}
CASE uint32_t div32(uint32_t a, uint32_t b) {
    return a / b;
}
CASE uint32_t mod32_by_const(uint32_t a) {
    return a % 10 + (a / 1000) * 16;
}

// Addressing modes: indexed on pointers in registers of each kind,
// absolute (globals), autoincrement, and memory to memory.
uint16_t table[8] = {3, 1, 4, 1, 5, 9, 2, 6};
uint8_t btable[8] = {0x80, 0x7f, 0xff, 0, 1, 0xfe, 0x55, 0xaa};
volatile uint16_t counter;

CASE uint16_t sum_table(uint16_t n) {
    uint16_t s = 0;
    for (const uint16_t *p = table; p < table + (n & 7); ++p)
        s = uint16_t(s + *p);
    return s;
}
CASE uint16_t sum_bytes(uint16_t n) {
    uint16_t s = 0;
    for (uint16_t i = 0; i < (n & 7); ++i)
        s = uint16_t(s + btable[i] + int8_t(btable[i]));
    return s;
}
CASE uint16_t copy_and_sum(uint16_t a, uint16_t b) {
    uint16_t local[8];
    for (int i = 0; i < 8; ++i)
        local[i] = uint16_t(table[i] * a + b);
    counter = local[a & 7];
    table[b & 7] = local[(a + 3) & 7];
    uint16_t r = counter + table[b & 7];
    table[b & 7] = uint16_t(b & 7) == 1 || uint16_t(b & 7) == 3 ? 1 : table[b & 7];
    return r;
}
struct Record {
    uint8_t kind;
    uint8_t flags;
    uint16_t value;
    uint32_t total;
};
// Many values live at once: clang spills them and keeps some in the
// registers that live in memory on the 8086.
CASE uint16_t records(uint16_t n, uint16_t seed) {
    Record r[6];
    for (uint16_t i = 0; i < 6; ++i) {
        r[i].kind = uint8_t(seed + i);
        r[i].flags = uint8_t(seed >> i);
        r[i].value = uint16_t(seed * i + n);
        r[i].total = uint32_t(seed) * i + n;
    }
    uint16_t a = 0, b = 1, c = 2, d = 3, e = 4;
    for (uint16_t i = 0; i < (n & 15); ++i) {
        Record &x = r[i % 6];
        a = uint16_t(a + x.kind);
        b = uint16_t(b ^ x.flags);
        c = uint16_t(c + x.value);
        d = uint16_t(d + uint16_t(x.total >> 3));
        e = uint16_t(e + (x.kind > x.flags ? 1 : 0));
        x.flags = uint8_t(x.flags + a);
    }
    return uint16_t(a ^ b << 1 ^ c << 2 ^ d << 3 ^ e << 4);
}

// A loop body longer than the short reach of conditional jumps.
CASE uint16_t far_jumps(uint16_t n, uint16_t k) {
    uint16_t s = 0;
    for (uint16_t i = 0; i < n; ++i) {
        if (i == k) {
#define STEP(j) s = uint16_t((s ^ table[(i + j) & 7]) * 3 + counter)
            STEP(0);
            STEP(1);
            STEP(2);
            STEP(3);
            STEP(4);
            STEP(5);
            STEP(6);
            STEP(7);
            STEP(8);
            STEP(9);
            STEP(10);
            STEP(11);
            STEP(12);
            STEP(13);
            STEP(14);
            STEP(15);
#undef STEP
        }
        s = uint16_t(s + i);
    }
    return s;
}

// A switch dense enough for a jump table.
CASE uint16_t dispatch(uint16_t op, uint16_t a) {
    switch (op) {
    case 0:
        return uint16_t(a + 1);
    case 1:
        return uint16_t(a * 2);
    case 2:
        return uint16_t(a - 7);
    case 3:
        return uint16_t(a ^ 0x5555);
    case 4:
        return uint16_t(a >> 3);
    case 5:
        return uint16_t(a | 0x8000);
    case 6:
        return uint16_t(~a);
    default:
        return 0xdead;
    }
}

// Calls through pointers and with arguments on the stack.
static uint16_t twice(uint16_t x) {
    return uint16_t(x * 2);
}
static uint16_t thrice(uint16_t x) {
    return uint16_t(x * 3);
}
uint16_t (*const ops[2])(uint16_t) = {twice, thrice};
CASE uint16_t call_pointer(uint16_t which, uint16_t x) {
    return ops[which & 1](x);
}

CASE __attribute__((noinline)) uint32_t many_args(uint16_t a, uint32_t b, uint16_t c, uint16_t d,
                                                  uint32_t e, uint16_t f) {
    return a + b * 2 + uint32_t(c) * 3 + uint32_t(d) * 5 + e * 7 + uint32_t(f) * 11;
}
CASE uint32_t call_many(uint16_t x, uint16_t y) {
    return many_args(x, uint32_t(y) << 12, 3, y, 0x12345, x);
}

static int16_t sum_varargs(int n, ...) {
    va_list ap;
    va_start(ap, n);
    int32_t s = 0;
    for (int i = 0; i < n; ++i) {
        if (i & 1)
            s += va_arg(ap, int32_t);
        else
            s += int16_t(va_arg(ap, int));
    }
    va_end(ap);
    return int16_t(s);
}
CASE int16_t varargs(int16_t a, int16_t b) {
    return sum_varargs(5, a, int32_t(b) * 1000, b, int32_t(a) << 8, a);
}
