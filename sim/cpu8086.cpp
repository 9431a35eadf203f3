/*
 * Interprets 8086, 8088 and 80286 real-mode code and counts its clocks. run_loop() reports elapsed
 * clocks to the bus, takes interrupts and then calls step() in batches; step() fetches one
 * instruction with its prefixes, and execute() carries it out or passes it to a group helper.
 * Whatever needs the loop's attention (a stop, a changed IF, a port's effect) works by setting
 * limit_ to 0, which ends the batch. Faults are thrown as Fault and caught in run_loop(), which
 * rewinds to the addresses step() saved. The harness at the end is a plain memory bus that logs
 * port accesses.
 */
#include "cpu8086.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sim {

namespace {

// SF, ZF and PF of each byte value.
struct SzpTable {
    uint16_t f[256];
    constexpr SzpTable() : f() {
        for (int v = 0; v < 256; v++) {
            int bits = 0;
            for (int b = 0; b < 8; b++)
                bits += (v >> b) & 1;
            // PF is set for an even number of ones: 03h has two and gets PF alone, 80h has one and
            // gets SF alone, 00h gets ZF and PF.
            f[v] = uint16_t((v & 0x80 ? kSF : 0) | (v == 0 ? kZF : 0) | (bits % 2 ? 0 : kPF));
        }
    }
};
constexpr SzpTable kSzp;

// The prefix bytes (F1h is one on the 8086's decoder only).
struct PrefixTable {
    bool p[256];
    constexpr PrefixTable() : p() {
        for (int b : {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF1, 0xF2, 0xF3})
            p[b] = true;
    }
    bool operator[](uint8_t b) const { return p[b]; }
};
constexpr PrefixTable kPrefix;

// The six flags that alu8() and alu16() replace together. INC, DEC and the rotates must not use
// this set, since they leave some of these flags alone.
constexpr uint16_t kArith = kCF | kPF | kAF | kZF | kSF | kOF;
// Where call_handler's return lands: addresses in the BIOS segment that no
// code uses, one per nesting level.
constexpr uint16_t kReturnSeg = 0xF000;
// depth_ is added to this offset, so the outermost call returns to F000:FF00 and one nested in it
// to F000:FF01.
constexpr uint16_t kReturnOff = 0xFF00;

} // namespace

// The 80286's name stands after the switch, so that every path returns a string. undefined() puts
// the same text in its message.
const char *cpu_model_name(CpuModel m) {
    switch (m) {
    case CpuModel::i8088:
        return "8088";
    case CpuModel::i8086:
        return "8086";
    case CpuModel::i80286:
        break;
    }
    return "80286";
}

// Matches the whole name, case included, and accepts 286 as a second spelling. On failure `out` is
// left untouched, so a default set by the caller survives.
bool parse_cpu_model(const std::string &name, CpuModel &out) {
    if (name == "8088")
        out = CpuModel::i8088;
    else if (name == "8086")
        out = CpuModel::i8086;
    else if (name == "80286" || name == "286")
        out = CpuModel::i80286;
    else
        return false;
    return true;
}

// Only stores the bus and asks it nothing, since its owner may still be under construction. Until
// memory_map_changed() is called no page has a buffer and no code page is direct; CpuHarness makes
// that call in its constructor's body.
Cpu8086::Cpu8086(CpuBus &bus, CpuModel model) : bus_(bus), model_(model) {
    std::fill(std::begin(pages_), std::end(pages_), nullptr);
    std::fill(std::begin(code_direct_), std::end(code_direct_), false);
    reset();
}

void Cpu8086::set_model(CpuModel m) {
    model_ = m;
}

// FFFF:0010 adds up to 100000h: the 21-bit mask keeps it, the 20-bit mask turns it into address 0.
void Cpu8086::set_a20(bool open) {
    amask_ = open ? 0x1FFFFF : 0xFFFFF;
}

// Execution starts at FFFF:0000, linear FFFF0h. The clock and instruction counts run on, so the
// time reported to the bus stays continuous across a reset, and the cached memory map is kept too.
void Cpu8086::reset() {
    r_ = CpuRegs{};
    r_.seg[CS] = 0xFFFF;
    r_.ip = 0;
    inhibit_ = halted_ = false;
}

// Refreshes the cached page pointers, which must happen whenever the bus maps memory differently,
// or accesses would go on using the old buffers. A page counts as direct code only when it has a
// buffer, because step() forms its fetch pointer from pages_ without a null check.
void Cpu8086::memory_map_changed() {
    for (uint32_t i = 0; i < CpuBus::kPages; i++) {
        pages_[i] = bus_.page(i);
        code_direct_[i] = pages_[i] && bus_.code_direct(i);
    }
}

uint16_t Cpu8086::flags() const {
    // The mask keeps the nine defined flags, and bit 1 always reads as 1. With every flag clear
    // the result is F002h on the 8086 and 0002h on the 80286.
    uint16_t f = uint16_t((r_.flags & 0x0FD5) | 0x0002);
    // The 8086 has no bits 12-15 and reads them as 1; the 80286 in real
    // mode reads them as 0.
    return is286() ? f : uint16_t(f | 0xF000);
}

// Undefined bits of the popped word are dropped here, so they never reach the stored flags. Ending
// the batch makes run_loop() look at the interrupt line before much more code runs.
void Cpu8086::load_flags(uint16_t f) {
    r_.flags = uint16_t((f & 0x0FD5) | 0x0002);
    limit_ = 0; // IF may be set now
}

// The first reason to stop wins: a halt or an undefined opcode already noted is not overwritten.
// run_loop() clears stop_ on entry, so a request counts only for a run already under way.
void Cpu8086::request_stop() {
    if (stop_ == Stop::None) stop_ = Stop::Requested;
    limit_ = 0;
}

// For use by the bus from within host_code(): the flag tells step() that CS:IP has been chosen, so
// it leaves out the IRET it would otherwise perform.
void Cpu8086::host_jump(uint16_t seg, uint16_t off) {
    r_.seg[CS] = seg;
    r_.ip = off;
    host_jumped_ = true;
}

// --- memory ------------------------------------------------------------------

// A word at offset 0FFFFh: the 8086 takes its high byte from offset 0 of
// the same segment; the 80286 raises interrupt 13.
uint16_t Cpu8086::rd16_slow(int seg, uint16_t off) {
    if (off == 0xFFFF) {
        if (is286()) fault(13);
        return uint16_t(rd8(seg, 0xFFFF) | rd8(seg, 0) << 8);
    }
    // The bytes are read one by one, since the second may lie in another page. Masking the sum
    // keeps the wrap at the top of memory: with A20 closed the byte after FFFFFh is at 0.
    uint32_t a = lin(seg, off);
    return uint16_t(rd8(a) | rd8((a + 1) & amask_) << 8);
}

// The counterpart of rd16_slow(), low byte first. On the 80286 the fault comes before either byte
// is written, so memory is unchanged when the instruction is restarted.
void Cpu8086::wr16_slow(int seg, uint16_t off, uint16_t v) {
    if (off == 0xFFFF) {
        if (is286()) fault(13);
        wr8(seg, 0xFFFF, uint8_t(v));
        wr8(seg, 0, uint8_t(v >> 8));
        return;
    }
    uint32_t a = lin(seg, off);
    wr8(a, uint8_t(v));
    wr8((a + 1) & amask_, uint8_t(v >> 8));
}

// --- ModR/M --------------------------------------------------------------------

[[gnu::always_inline]] inline void Cpu8086::decode_modrm() {
    // 47h, for example, splits into mod 1, reg 0, rm 7: [BX + disp8] with register 0. The
    // displacement is fetched here as well, so a caller must take an immediate operand only after
    // this call.
    modrm_ = fetch8();
    mod_ = modrm_ >> 6;
    reg_ = (modrm_ >> 3) & 7;
    rm_ = modrm_ & 7;
    // With a register operand the ea_ fields keep what an earlier instruction left in them;
    // callers that need an address test mod_ first.
    if (mod_ == 3) return;
    uint16_t off = 0;
    int seg = DS;
    unsigned c = 5;
    switch (rm_) {
    case 0:
        off = uint16_t(r_.r[BX] + r_.r[SI]), c = 7;
        break;
    case 1:
        off = uint16_t(r_.r[BX] + r_.r[DI]), c = 8;
        break;
    case 2:
        off = uint16_t(r_.r[BP] + r_.r[SI]), c = 8, seg = SS;
        break;
    case 3:
        off = uint16_t(r_.r[BP] + r_.r[DI]), c = 7, seg = SS;
        break;
    case 4:
        off = r_.r[SI];
        break;
    case 5:
        off = r_.r[DI];
        break;
    case 6:
        // [BP] without displacement has no encoding of its own. Mod 0 means a 16-bit address in DS
        // instead, and [BP] is written as mod 1 with displacement 0.
        if (mod_ == 0)
            off = fetch16(), c = 6;
        else
            off = r_.r[BP], seg = SS;
        break;
    case 7:
        off = r_.r[BX];
        break;
    }
    if (mod_ == 1) {
        // The displacement byte is signed, so FEh moves the offset back by 2. The sum wraps within
        // 64 KB.
        off = uint16_t(off + int8_t(fetch8()));
        c += 4;
    } else if (mod_ == 2) {
        off = uint16_t(off + fetch16());
        c += 4;
    }
    // An override prefix beats both defaults, including SS for the BP forms; -1 stands for no
    // override.
    ea_seg_ = seg_override_ >= 0 ? seg_override_ : seg;
    ea_off_ = off;
    // The 8086's time to form the address: [BX+DI+5] costs 8 + 4 = 12 clocks. An override's 2
    // clocks are charged in prefixes().
    ea86_ = c;
    ea286_ = (mod_ != 0 && rm_ < 4) ? 1 : 0; // base + index + displacement
}

// Reads the operand the last decode_modrm() selected. The address was fixed at decoding, so
// set_rm8() writes back to the same place even when a register it was formed from has changed
// since.
[[gnu::always_inline]] inline uint8_t Cpu8086::rm8() {
    return mod_ == 3 ? reg8(rm_) : rd8(ea_seg_, ea_off_);
}
[[gnu::always_inline]] inline uint16_t Cpu8086::rm16() {
    return mod_ == 3 ? r_.r[rm_] : rd16(ea_seg_, ea_off_);
}
[[gnu::always_inline]] inline void Cpu8086::set_rm8(uint8_t v) {
    if (mod_ == 3)
        reg8(rm_) = v;
    else
        wr8(ea_seg_, ea_off_, v);
}
[[gnu::always_inline]] inline void Cpu8086::set_rm16(uint16_t v) {
    if (mod_ == 3)
        r_.r[rm_] = v;
    else
        wr16(ea_seg_, ea_off_, v);
}

// --- flags -----------------------------------------------------------------------

[[gnu::always_inline]] inline void Cpu8086::szp8(uint8_t v) {
    r_.flags = uint16_t((r_.flags & ~(kSF | kZF | kPF)) | kSzp.f[v]);
}
// PF reflects the low byte only, also for words: 0100h gives PF set, because its low byte is 0,
// while ZF stays clear.
[[gnu::always_inline]] inline void Cpu8086::szp16(uint16_t v) {
    uint16_t f = kSzp.f[v & 0xFF] & kPF;
    if (v == 0) f |= kZF;
    if (v & 0x8000) f |= kSF;
    r_.flags = uint16_t((r_.flags & ~(kSF | kZF | kPF)) | f);
}

namespace {
// The eight ALU operations in encoding order: ADD OR ADC SBB AND SUB XOR
// CMP. Returns the result; `f` gets the new arithmetic flags.
template <class T> [[gnu::always_inline]] inline T alu(int op, T a, T b, bool carry, uint16_t &f) {
    constexpr unsigned sign = sizeof(T) == 1 ? 0x80 : 0x8000;
    constexpr unsigned mask = sizeof(T) == 1 ? 0xFF : 0xFFFF;
    unsigned r;
    // Starting from no flags is what gives OR, AND and XOR their cleared CF, OF and AF; only the
    // additions and subtractions add those bits.
    f = 0;
    switch (op) {
    case 0:
    case 2: {
        unsigned c = op == 2 && carry;
        r = unsigned(a) + b + c;
        // The sum is formed in a wider type, so a carry shows as a result above the mask: FFh +
        // 01h = 100h.
        if (r > mask) f |= kCF;
        // Overflow means that both operands differ in sign from the result, as in 7Fh + 01h = 80h.
        // AF is the carry into bit 4, found by removing both operands from the sum: 0Fh ^ 01h ^
        // 10h has bit 4 set.
        if ((a ^ r) & (b ^ r) & sign) f |= kOF;
        if ((a ^ b ^ r) & 0x10) f |= kAF;
        break;
    }
    case 3:
    case 5:
    case 7: {
        unsigned c = op == 3 && carry;
        r = unsigned(a) - b - c;
        // The borrow is added in the wide type, so b = FFh with a borrow counts as 100h and does
        // not wrap to 0: FFh - FFh - 1 sets CF.
        if (unsigned(a) < unsigned(b) + c) f |= kCF;
        // A subtraction overflows when the operands differ in sign and the result's sign is not
        // that of `a`: 80h - 01h = 7Fh.
        if ((a ^ b) & (a ^ r) & sign) f |= kOF;
        if ((a ^ b ^ r) & 0x10) f |= kAF;
        break;
    }
    case 1:
        r = a | b;
        break;
    case 4:
        r = a & b;
        break;
    default:
        r = a ^ b;
        break;
    }
    // A borrow leaves the upper bits of `r` set, so they are cut off before the zero test and the
    // sign test.
    r &= mask;
    f |= kSzp.f[r & 0xFF] & kPF;
    if (r == 0) f |= kZF;
    if (r & sign) f |= kSF;
    return T(r);
}
} // namespace

// The old CF goes in as carry or borrow and the six arithmetic flags come out as a set; TF, IF and
// DF are kept. CMP and TEST call this for the flags and drop the result.
[[gnu::always_inline]] inline uint8_t Cpu8086::alu8(int op, uint8_t a, uint8_t b) {
    uint16_t f;
    uint8_t r = alu<uint8_t>(op, a, b, cf(), f);
    r_.flags = uint16_t((r_.flags & ~kArith) | f);
    return r;
}

[[gnu::always_inline]] inline uint16_t Cpu8086::alu16(int op, uint16_t a, uint16_t b) {
    uint16_t f;
    uint16_t r = alu<uint16_t>(op, a, b, cf(), f);
    r_.flags = uint16_t((r_.flags & ~kArith) | f);
    return r;
}

// INC and DEC leave CF as it is.
uint8_t Cpu8086::inc8(uint8_t v, int d) {
    uint8_t r = uint8_t(v + d);
    szp8(r);
    // The result alone shows the overflow: counting up it can only be 7Fh to 80h, counting down
    // 80h to 7Fh. Likewise a low digit of 0 after counting up, or F after counting down, means a
    // carry or borrow across bit 4.
    setf(kOF, d > 0 ? r == 0x80 : r == 0x7F);
    setf(kAF, d > 0 ? (r & 0xF) == 0 : (r & 0xF) == 0xF);
    return r;
}

// AF still comes from the lowest digit: 0FFFh + 1 = 1000h sets it. Address registers are stepped
// without this method in the string instructions, which must not touch the flags.
[[gnu::always_inline]] inline uint16_t Cpu8086::inc16(uint16_t v, int d) {
    uint16_t r = uint16_t(v + d);
    szp16(r);
    setf(kOF, d > 0 ? r == 0x8000 : r == 0x7FFF);
    setf(kAF, d > 0 ? (r & 0xF) == 0 : (r & 0xF) == 0xF);
    return r;
}

// The shift group by `count`: ROL ROR RCL RCR SHL SHR SETMO SAR. A count of
// 0 changes nothing, flags included. OF is the one-bit shift's (defined
// for a count of 1 only; for larger counts the last step's, as the chips
// compute it); AF is cleared by the shifts.
uint16_t Cpu8086::shift(int op, uint16_t v, unsigned count, bool word) {
    if (count == 0) return v;
    // On the 8086 a count from CL may be as large as 255, so every branch has to give a defined
    // result for counts beyond the operand's width.
    const unsigned bits = word ? 16 : 8;
    const unsigned sign = word ? 0x8000 : 0x80;
    const unsigned mask = word ? 0xFFFF : 0xFF;
    unsigned r = v & mask;
    bool c = cf();
    switch (op) {
    case 0: // ROL
        for (unsigned i = 0; i < count; i++) {
            c = r & sign;
            // The bit that leaves at the top comes back at the bottom: 80h becomes 01h with CF
            // set, and OF is set because the new top bit differs from CF.
            r = ((r << 1) | c) & mask;
        }
        setf(kCF, c);
        setf(kOF, bool(r & sign) != c);
        // Rotates return here, ahead of the common ending, because they change CF and OF only; SF,
        // ZF, PF and AF keep their values.
        return uint16_t(r);
    case 1: // ROR
        for (unsigned i = 0; i < count; i++) {
            c = r & 1;
            r = (r >> 1) | (c ? sign : 0);
        }
        setf(kCF, c);
        // For a right rotate OF compares the two top bits of the result: 01h becomes 80h, whose
        // top bits differ, so OF is set.
        setf(kOF, bool(r & sign) != bool(r & (sign >> 1)));
        return uint16_t(r);
    case 2: // RCL
        for (unsigned i = 0; i < count; i++) {
            // The outgoing bit is held aside because the old carry must enter first. CF acts as an
            // extra bit of the operand, so a byte comes back to itself after 9 steps and a word
            // after 17.
            bool out = r & sign;
            r = ((r << 1) | c) & mask;
            c = out;
        }
        setf(kCF, c);
        setf(kOF, bool(r & sign) != c);
        return uint16_t(r);
    case 3: // RCR
        for (unsigned i = 0; i < count; i++) {
            bool out = r & 1;
            r = (r >> 1) | (c ? sign : 0);
            c = out;
        }
        setf(kCF, c);
        setf(kOF, bool(r & sign) != bool(r & (sign >> 1)));
        return uint16_t(r);
    case 4: // SHL
        // CF is the last bit shifted out: 41h by 2 gives 04h, and bit 6, a 1, goes to CF. At a
        // count equal to the width CF is the old bit 0 and the result 0; beyond it both are 0, and
        // the tests keep the host's shift within its valid range.
        c = count <= bits ? (r >> (bits - count)) & 1 : 0;
        r = count < bits ? (r << count) & mask : 0;
        setf(kOF, bool(r & sign) != c);
        break;
    case 5: // SHR
        c = count <= bits ? (r >> (count - 1)) & 1 : 0;
        // OF takes the old top bit, so it has to be set before `r` is shifted.
        setf(kOF, count == 1 ? bool(r & sign) : false);
        r = count < bits ? r >> count : 0;
        break;
    case 6: // SETMO (8086, strict mode off): all ones
        r = mask;
        c = false;
        setf(kOF, false);
        break;
    default: { // SAR
        // Counts past the width act like the width, since by then only copies of the sign are
        // left. F0h by 10: n becomes 8, CF is the sign bit 1, and shifting by 7 gives FFh.
        unsigned n = count < bits ? count : bits;
        int s = word ? int(int16_t(r)) : int(int8_t(r));
        c = (s >> (n - 1)) & 1;
        r = unsigned(s >> (n < bits ? n : bits - 1)) & mask;
        setf(kOF, false);
        break;
    }
    }
    setf(kCF, c);
    setf(kAF, false);
    if (word)
        szp16(uint16_t(r));
    else
        szp8(uint8_t(r));
    return uint16_t(r);
}

// The upper three bits of the condition code choose a test and the lowest bit inverts it. 74h
// passes 4, pair 2, which is ZF set; 75h passes 5, the same pair inverted.
[[gnu::always_inline]] inline bool Cpu8086::condition(int cc) const {
    uint16_t f = r_.flags;
    bool r;
    switch (cc >> 1) {
    case 0:
        r = f & kOF;
        break;
    case 1:
        r = f & kCF;
        break;
    case 2:
        r = f & kZF;
        break;
    case 3:
        r = f & (kCF | kZF);
        break;
    case 4:
        r = f & kSF;
        break;
    case 5:
        r = f & kPF;
        break;
    case 6:
        // After a comparison SF differs from OF exactly when the first operand is the smaller one
        // as a signed number. The next pair adds equality.
        r = bool(f & kSF) != bool(f & kOF);
        break;
    default:
        r = (f & kZF) || bool(f & kSF) != bool(f & kOF);
        break;
    }
    return (cc & 1) ? !r : r;
}

// --- interrupts --------------------------------------------------------------------

void Cpu8086::enter_interrupt(uint8_t n) {
    push(flags());
    push(r_.seg[CS]);
    push(r_.ip);
    r_.flags &= uint16_t(~(kIF | kTF));
    uint32_t v = uint32_t(n) * 4;
    r_.ip = uint16_t(rd8(v) | rd8(v + 1) << 8);
    r_.seg[CS] = uint16_t(rd8(v + 2) | rd8(v + 3) << 8);
    jump_taken();
}

void Cpu8086::interrupt(uint8_t n) {
    enter_interrupt(n);
}

// Pops in the reverse order of enter_interrupt(). It charges no clocks, because the IRET opcode
// and the return from a host service cost different amounts.
void Cpu8086::iret() {
    r_.ip = pop();
    r_.seg[CS] = pop();
    load_flags(pop());
    jump_taken();
}

// Changes a flag in the image on the stack, so that it appears after the IRET. The frame holds IP
// at SP, CS at SP + 2 and FLAGS at SP + 4, so this works only while SP stands where the interrupt
// left it.
void Cpu8086::set_return_flag(uint16_t flag, bool on) {
    uint16_t off = uint16_t(r_.r[SP] + 4);
    uint16_t f = rd16(SS, off);
    wr16(SS, off, on ? uint16_t(f | flag) : uint16_t(f & ~flag));
}

// The 8086's divide error is a trap (the saved address is the next
// instruction's); the 80286's is a fault, at the division itself.
void Cpu8086::divide_error() {
    // fault() throws, so on the 80286 nothing below runs and the saved address goes back to the
    // division. Callers return right after this call without storing a quotient or remainder.
    if (is286()) fault(0);
    clk(51, 0, 5);
    enter_interrupt(0);
}

// Runs emulated code from host code until it returns by IRET. It builds an interrupt frame whose
// return address is a marker and runs a nested loop up to that marker. General registers stay as
// the handler left them, which is how results come back.
void Cpu8086::call_handler(uint16_t seg, uint16_t off, bool clear_if) {
    uint16_t back_cs = r_.seg[CS], back_ip = r_.ip;
    // Each nesting level gets its own address, so an inner handler's return cannot be taken for
    // the end of an outer one.
    uint16_t ret = uint16_t(kReturnOff + depth_);
    push(flags());
    push(kReturnSeg);
    push(ret);
    if (clear_if) r_.flags &= uint16_t(~(kIF | kTF));
    r_.seg[CS] = seg;
    r_.ip = off;
    jump_taken();
    depth_++;
    // The nested loop uses these three fields for itself, so the outer run's values are put aside
    // and restored afterwards. A halt or interrupt shadow of the outer code must not hold up the
    // handler.
    uint64_t limit = limit_;
    bool inhibit = inhibit_, halted = halted_;
    inhibit_ = halted_ = false;
    Stop s = run_loop(true, kReturnSeg, ret, UINT64_MAX);
    depth_--;
    inhibit_ = inhibit;
    halted_ = halted;
    limit_ = limit;
    // The expected end: the handler came back to the marker. The breakpoint is cleared so that the
    // outer loop does not stop for it, and CS:IP goes back to the caller's place. For another
    // reason stop_ stays set, CS:IP is left where execution ended and the outer run ends with the
    // same reason.
    if (s == Stop::Breakpoint) {
        stop_ = Stop::None;
        r_.seg[CS] = back_cs;
        r_.ip = back_ip;
    } else {
        limit_ = 0; // the outer run ends too
    }
}

// --- the run loop ----------------------------------------------------------------------

void Cpu8086::sync_time() {
    if (clocks_ != reported_) {
        bus_.elapse(clocks_ - reported_);
        reported_ = clocks_;
    }
}

// With IF clear no interrupt of run_loop() could end the wait, so the run stops. Otherwise halted_
// lets the loop skip from event to event until an interrupt is taken; IP is already past the HLT,
// where the handler will return.
void Cpu8086::halt() {
    clk_r(2, 2);
    if (!(r_.flags & kIF)) {
        stop_ = Stop::Halt;
        message_ = "halted with interrupts disabled";
    } else {
        halted_ = true;
    }
    limit_ = 0;
}

Cpu8086::Stop Cpu8086::run(uint64_t max_instructions) {
    return run_loop(false, 0, 0, max_instructions);
}

// Stops before the instruction at cs:ip is executed, at once if the run starts there. Segment and
// offset are compared as such: FFFF:0000 does not match F000:FFF0, though both are the same linear
// address.
Cpu8086::Stop Cpu8086::run_until(uint16_t cs, uint16_t ip, uint64_t max_instructions) {
    return run_loop(true, cs, ip, max_instructions);
}

Cpu8086::Stop Cpu8086::run_loop(bool until, uint16_t bcs, uint16_t bip, uint64_t max) {
    stop_ = Stop::None;
    // A sum that would overflow is held at the largest value, so that UINT64_MAX can stand for no
    // limit.
    uint64_t end = max > UINT64_MAX - instructions_ ? UINT64_MAX : instructions_ + max;
    auto at_break = [&] { return until && r_.ip == bip && r_.seg[CS] == bcs; };
    for (;;) {
        // Time is reported first because events that fall due may raise an interrupt or ask for a
        // stop, which the tests below must see in this same round.
        sync_time();
        if (stop_ != Stop::None) break;
        if (at_break()) {
            stop_ = Stop::Breakpoint;
            break;
        }
        if (instructions_ >= end) {
            stop_ = Stop::Limit;
            break;
        }
        // The shadow is used up here and lasts one instruction: with it set no interrupt is taken
        // and limit_ becomes 0, so the batch below is a single step.
        bool shadow = inhibit_; // the instruction after STI or a load of SS
        inhibit_ = false;
        if (!shadow && (r_.flags & kIF) && bus_.intr()) {
            halted_ = false;
            uint8_t v = bus_.inta();
            // Pushing the frame can fault before any step() has run, so the addresses take_fault()
            // returns to are noted here. The cost is charged first as well.
            start_cs_ = r_.seg[CS], start_ip_ = r_.ip, start_sp_ = r_.r[SP];
            clk_r(model_ == CpuModel::i8088 ? 71 : 51, 23);
            try {
                enter_interrupt(v);
            } catch (const Fault &f) {
                take_fault(f.vector);
            }
            // Back to the top without executing anything, so that the time is reported and a
            // breakpoint on the handler's first instruction is seen.
            continue;
        }
        uint64_t budget = bus_.clocks_to_next_event();
        if (halted_) {
            if (budget == UINT64_MAX) {
                stop_ = Stop::Halt;
                message_ = "halted with no interrupt to come";
                break;
            }
            // A halted processor jumps straight to the next event. At least one clock passes even
            // when an event is due now, or the loop would make no progress.
            clocks_ += budget ? budget : 1; // waits for the next event
            continue;
        }
        if (budget == 0) budget = 1;
        // No device event is expected before this clock, so steps run without asking for
        // interrupts. At clock 1000 with 40 to the next event the batch goes on until 1040 or just
        // past it, as instructions are not cut short. Anything that changes the situation earlier
        // must set limit_ to 0.
        limit_ = shadow ? 0 : budget == UINT64_MAX ? UINT64_MAX : clocks_ + budget;
        try {
            do {
                step();
            } while (clocks_ < limit_ && instructions_ < end && !at_break());
        } catch (const Fault &f) {
            take_fault(f.vector);
        }
    }
    limit_ = 0;
    return stop_;
}

// A fault: the saved address is the faulting instruction's, its first
// prefix included, with the stack as it was before it.
void Cpu8086::take_fault(uint8_t vector) {
    // Only CS, IP and SP are rolled back. Other registers and memory keep what the instruction had
    // already changed, so instructions that can fault should read their operands before changing
    // registers.
    r_.seg[CS] = start_cs_;
    r_.ip = start_ip_;
    r_.r[SP] = start_sp_;
    // Taking the fault can fault again: with SP at 1 the first push goes to offset FFFFh, which
    // the 80286 refuses. There is no further level, so the run ends.
    try {
        clk_r(51, 23);
        enter_interrupt(vector);
    } catch (const Fault &) {
        stop_ = Stop::Shutdown;
        message_ = "shutdown: a fault while taking a fault";
        limit_ = 0;
    }
}

// Two outcomes: in strict mode the run stops with CS:IP and SP as they were at the instruction's
// start and a message with its first four bytes; otherwise interrupt 6 is thrown as a fault.
// Strict mode returns normally, so callers must return at once and change nothing more.
void Cpu8086::undefined() {
    if (strict_) {
        char buf[128];
        int n = std::snprintf(buf, sizeof buf, "undefined opcode");
        for (int i = 0; i < 4; i++)
            n += std::snprintf(buf + n, sizeof buf - n, " %02X", rd8(CS, uint16_t(start_ip_ + i)));
        std::snprintf(buf + n, sizeof buf - n, " at %04X:%04X on the %s", start_cs_, start_ip_,
                      cpu_model_name(model_));
        message_ = buf;
        stop_ = Stop::Undefined;
        r_.seg[CS] = start_cs_;
        r_.ip = start_ip_;
        r_.r[SP] = start_sp_;
        limit_ = 0;
        return;
    }
    fault(6);
}

// --- one instruction ----------------------------------------------------------------------

[[gnu::always_inline]] inline void Cpu8086::step() {
    // The instruction's first byte, prefixes included, and its stack pointer. take_fault(),
    // undefined(), interrupted string instructions and the harness's port log depend on these.
    start_cs_ = r_.seg[CS];
    start_ip_ = r_.ip;
    start_sp_ = r_.r[SP];
    uint32_t a = lin(CS, r_.ip);
    uint32_t pg = a >> CpuBus::kPageBits;
    slow_fetched_ = 0;
    if (!code_direct_[pg]) {
        // Without a fetch pointer the instruction's bytes are fetched one at a time.
        fp_ = nullptr;
        if (depth_ && start_cs_ == kReturnSeg && start_ip_ >= kReturnOff) {
            // call_handler's return address: run_loop stops here.
            limit_ = 0;
            return;
        }
        // The bus may run a host service in place of code at this address. The service then ends
        // like an interrupt handler, by an IRET with its clocks, unless it chose another address
        // through host_jump() or stopped the run. Such a call is not counted in instructions_.
        host_jumped_ = false;
        if (bus_.host_code(start_cs_, start_ip_)) {
            if (!host_jumped_ && stop_ == Stop::None) {
                clk_r(model_ == CpuModel::i8088 ? 44 : 32, 17);
                iret();
            }
            host_jumped_ = false;
            limit_ = 0;
            return;
        }
    } else {
        // The longest instruction, eight prefixes aside, is six bytes.
        bool inside = (a & kPageMask) <= kPageMask - 16 && r_.ip <= 0xFFF0;
        // The pointer is used only when 16 bytes are left in the page and in the segment, so
        // fetching through it needs no check for a page end or for IP wrapping to 0. Near either
        // end the instruction is fetched byte by byte.
        fp_ = fp_begin_ = inside ? pages_[pg] + (a & kPageMask) : nullptr;
    }
    // Taken and cleared before execute(), so that a transfer made by this instruction charges the
    // next one and not itself.
    bool add_m = m_pending_;
    m_pending_ = false;
    // TF is sampled before execution: a POPF that sets it traps only after the following
    // instruction, and an instruction that clears it is still followed by its trap.
    bool trap = r_.flags & kTF;
    seg_override_ = -1;
    rep_ = 0;
    uint8_t op = fetch8();
    if (kPrefix[op]) op = prefixes(op);
    execute(op);
    instructions_++;
    // The 80286's "+m": a control transfer costs one clock per byte of the
    // instruction it transfers to.
    if (add_m && is286()) clocks_ += fetched();
    if (trap && stop_ == Stop::None) {
        clk_r(model_ == CpuModel::i8088 ? 72 : 52, 23);
        enter_interrupt(1);
    }
}

// Takes the prefixes from `op` on; returns the opcode.
uint8_t Cpu8086::prefixes(uint8_t op) {
    for (;;) {
        switch (op) {
        case 0x26:
        case 0x2E:
        case 0x36:
        case 0x3E:
            // Bits 3 and 4 name the segment register: 26h gives 0 (ES), 2Eh 1 (CS), 36h 2 (SS),
            // 3Eh 3 (DS). With several overrides the last one counts, and the same holds for the
            // repeat prefixes.
            seg_override_ = (op >> 3) & 3;
            clk_r(2, 0);
            break;
        case 0xF0:
            clk_r(2, 0);
            break;
        case 0xF1: // LOCK on the 8086's decoder
            // Handed back as an opcode, which execute() then treats as undefined.
            if (is286() || strict_) return op;
            clk_r(2, 0);
            break;
        case 0xF2:
        case 0xF3:
            rep_ = op;
            break;
        default:
            return op;
        }
        if (fp_ && fp_ - fp_begin_ >= 8) { // many prefixes: byte by byte from here
            // Eight prefixes and six further bytes still fit in the 16 that step() made sure of;
            // more might not. The number of bytes taken so far is kept, because the 80286's
            // transfer cost counts the whole instruction.
            slow_fetched_ = unsigned(fp_ - fp_begin_);
            fp_ = nullptr;
        }
        op = fetch8();
    }
}

void Cpu8086::execute(uint8_t op) {
    // In the timing calls below the 8086's clocks come before the 80286's, and clk_rm() takes the
    // register form before the memory form for each. The last figure counts word transfers: INT
    // has 5, three pushes and two vector words.
    uint16_t *r = r_.r;
    switch (op) {
    // ALU r/m,reg / reg,r/m / acc,imm: ADD OR ADC SBB AND SUB XOR CMP
    case 0x00:
    case 0x08:
    case 0x10:
    case 0x18:
    case 0x20:
    case 0x28:
    case 0x30:
    case 0x38: {
        // Bits 3 to 5 are the operation: 28h gives 5, SUB, and 38h gives 7, CMP. CMP sets the
        // flags only, so its result is not stored and memory is not written.
        int alu_op = op >> 3;
        decode_modrm();
        uint8_t v = alu8(alu_op, rm8(), reg8(reg_));
        if (alu_op != 7) set_rm8(v);
        if (alu_op == 7)
            clk_rm(3, 9, 2, 7);
        else
            clk_rm(3, 16, 2, 7);
        return;
    }
    case 0x01:
    case 0x09:
    case 0x11:
    case 0x19:
    case 0x21:
    case 0x29:
    case 0x31:
    case 0x39: {
        int alu_op = op >> 3;
        decode_modrm();
        uint16_t v = alu16(alu_op, rm16(), r[reg_]);
        if (alu_op != 7) set_rm16(v);
        if (alu_op == 7)
            clk_rm(3, 9, 2, 7, 1);
        else
            clk_rm(3, 16, 2, 7, 2);
        return;
    }
    case 0x02:
    case 0x0A:
    case 0x12:
    case 0x1A:
    case 0x22:
    case 0x2A:
    case 0x32:
    case 0x3A: {
        int alu_op = op >> 3;
        decode_modrm();
        // Here the register is the left operand, which matters for SUB, SBB and CMP. Memory is
        // only read, so the memory form is cheaper than the one above.
        uint8_t v = alu8(alu_op, reg8(reg_), rm8());
        if (alu_op != 7) reg8(reg_) = v;
        clk_rm(3, 9, 2, alu_op == 7 ? 6 : 7);
        return;
    }
    case 0x03:
    case 0x0B:
    case 0x13:
    case 0x1B:
    case 0x23:
    case 0x2B:
    case 0x33:
    case 0x3B: {
        int alu_op = op >> 3;
        decode_modrm();
        uint16_t v = alu16(alu_op, r[reg_], rm16());
        if (alu_op != 7) r[reg_] = v;
        clk_rm(3, 9, 2, alu_op == 7 ? 6 : 7, 1);
        return;
    }
    case 0x04:
    case 0x0C:
    case 0x14:
    case 0x1C:
    case 0x24:
    case 0x2C:
    case 0x34:
    case 0x3C: {
        int alu_op = op >> 3;
        uint8_t v = alu8(alu_op, reg8(0), fetch8());
        if (alu_op != 7) reg8(0) = v;
        clk_r(4, 3);
        return;
    }
    case 0x05:
    case 0x0D:
    case 0x15:
    case 0x1D:
    case 0x25:
    case 0x2D:
    case 0x35:
    case 0x3D: {
        int alu_op = op >> 3;
        uint16_t v = alu16(alu_op, r[AX], fetch16());
        if (alu_op != 7) r[AX] = v;
        clk_r(4, 3);
        return;
    }
    case 0x06:
    case 0x0E:
    case 0x16:
    case 0x1E: // PUSH sreg
        push(r_.seg[(op >> 3) & 3]);
        clk(10, 3, 1);
        return;
    case 0x07:
    case 0x17:
    case 0x1F: // POP sreg
        r_.seg[(op >> 3) & 3] = pop();
        clk(8, 5, 1);
        if (op == 0x17) {
            // Interrupts are held off for one instruction after SS changes, so that the load of SP
            // which normally follows cannot be parted from it. limit_ has to be 0 too, since only
            // run_loop() looks at inhibit_.
            inhibit_ = true;
            limit_ = 0;
        }
        return;
    case 0x0F:
        if (is286() || strict_) return undefined();
        // IP runs on, so the next instruction comes from the new segment at the offset after this
        // one.
        r_.seg[CS] = pop(); // POP CS, the 8086's decoder
        clk(8, 5, 1);
        jump_taken();
        return;
    case 0x27:
    case 0x2F:
    case 0x37:
    case 0x3F:
        return bcd(op);
    // INC/DEC/PUSH/POP reg16
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x44:
    case 0x45:
    case 0x46:
    case 0x47:
        r[op & 7] = inc16(r[op & 7], 1);
        clk_r(3, 2);
        return;
    case 0x48:
    case 0x49:
    case 0x4A:
    case 0x4B:
    case 0x4C:
    case 0x4D:
    case 0x4E:
    case 0x4F:
        r[op & 7] = inc16(r[op & 7], -1);
        clk_r(3, 2);
        return;
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x54:
    case 0x55:
    case 0x56:
    case 0x57: {
        // PUSH SP: the 8086 pushes SP as it is after the decrement, the
        // 80286 as it was before.
        uint16_t v = r[op & 7];
        // With SP at 0100h, PUSH SP stores 00FEh on the 8086 and 0100h on the 80286.
        r[SP] -= 2;
        if (op == 0x54 && !is286()) v = r[SP];
        wr16(SS, r[SP], v);
        clk(11, 3, 1);
        return;
    }
    case 0x58:
    case 0x59:
    case 0x5A:
    case 0x5B:
    case 0x5C:
    case 0x5D:
    case 0x5E:
    case 0x5F: {
        // pop() has moved SP before the value is stored, so POP SP ends with the popped word and
        // not with that word plus 2.
        uint16_t v = pop();
        r[op & 7] = v;
        clk(8, 5, 1);
        return;
    }
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
    case 0x68:
    case 0x69:
    case 0x6A:
    case 0x6B:
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:
        if (is286()) return ext286(op);
        if (strict_) return undefined();
        op = uint8_t(op + 0x10); // the 8086 decodes 60h-6Fh as 70h-7Fh
        [[fallthrough]];
    case 0x70:
    case 0x71:
    case 0x72:
    case 0x73:
    case 0x74:
    case 0x75:
    case 0x76:
    case 0x77:
    case 0x78:
    case 0x79:
    case 0x7A:
    case 0x7B:
    case 0x7C:
    case 0x7D:
    case 0x7E:
    case 0x7F: {
        int8_t d = int8_t(fetch8());
        if (condition(op & 15)) {
            // IP already points past the displacement, so the jump counts from the next
            // instruction: a displacement of FEh, -2, leads back to the jump itself.
            r_.ip = uint16_t(r_.ip + d);
            clk_r(16, 7);
            jump_taken();
        } else {
            clk_r(4, 3);
        }
        return;
    }
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
        return group_80(op);
    case 0x84:
        decode_modrm();
        // TEST is the AND operation with its result dropped.
        alu8(4, rm8(), reg8(reg_));
        clk_rm(3, 9, 2, 6);
        return;
    case 0x85:
        decode_modrm();
        alu16(4, rm16(), r[reg_]);
        clk_rm(3, 9, 2, 6, 1);
        return;
    case 0x86: {
        decode_modrm();
        uint8_t v = rm8();
        set_rm8(reg8(reg_));
        reg8(reg_) = v;
        clk_rm(4, 17, 3, 5);
        return;
    }
    case 0x87: {
        decode_modrm();
        uint16_t v = rm16();
        set_rm16(r[reg_]);
        r[reg_] = v;
        clk_rm(4, 17, 3, 5, 2);
        return;
    }
    case 0x88:
        decode_modrm();
        set_rm8(reg8(reg_));
        clk_rm(2, 9, 2, 3);
        return;
    case 0x89:
        decode_modrm();
        set_rm16(r[reg_]);
        clk_rm(2, 9, 2, 3, 1);
        return;
    case 0x8A:
        decode_modrm();
        reg8(reg_) = rm8();
        clk_rm(2, 8, 2, 5);
        return;
    case 0x8B:
        decode_modrm();
        r[reg_] = rm16();
        clk_rm(2, 8, 2, 5, 1);
        return;
    case 0x8C:
        decode_modrm();
        // The 8086 looks at two bits of the register field, so /4 stores ES as /0 does; the 80286
        // and strict mode refuse it.
        if (reg_ >= 4 && (is286() || strict_)) return undefined();
        set_rm16(r_.seg[reg_ & 3]);
        clk_rm(2, 9, 2, 3, 1);
        return;
    case 0x8D:
        decode_modrm();
        // A register operand has no address to load. For memory only the offset is used, so an
        // override prefix changes nothing but the time.
        if (mod_ == 3) return undefined();
        r[reg_] = ea_off_;
        clk_m(2, 3);
        return;
    case 0x8E: {
        decode_modrm();
        int s = reg_ & 3;
        if ((reg_ >= 4 || s == CS) && (is286() || strict_)) return undefined();
        r_.seg[s] = rm16();
        clk_rm(2, 8, 2, 5, 1);
        if (s == SS) {
            // The same one-instruction shadow as after POP SS.
            inhibit_ = true;
            limit_ = 0;
        }
        if (s == CS) jump_taken();
        return;
    }
    case 0x8F: {
        decode_modrm();
        if (reg_ != 0 && (is286() || strict_)) return undefined();
        set_rm16(pop());
        clk_rm(8, 17, 5, 5, 2);
        return;
    }
    case 0x90:
    case 0x91:
    case 0x92:
    case 0x93:
    case 0x94:
    case 0x95:
    case 0x96:
    case 0x97: {
        uint16_t v = r[op & 7];
        r[op & 7] = r[AX];
        r[AX] = v;
        clk_r(3, 3);
        return;
    }
    case 0x98: // CBW
        r[AX] = uint16_t(int16_t(int8_t(r[AX])));
        clk_r(2, 2);
        return;
    case 0x99: // CWD
        r[DX] = (r[AX] & 0x8000) ? 0xFFFF : 0;
        clk_r(5, 2);
        return;
    case 0x9A: { // CALL far
        // Both operand words are fetched before the pushes, so that the pushed IP is the address
        // after the whole instruction.
        uint16_t off = fetch16();
        uint16_t seg = fetch16();
        push(r_.seg[CS]);
        push(r_.ip);
        r_.seg[CS] = seg;
        r_.ip = off;
        clk_r(model_ == CpuModel::i8088 ? 36 : 28, 13);
        jump_taken();
        return;
    }
    case 0x9B: // WAIT: no coprocessor holds TEST
        clk_r(4, 3);
        return;
    case 0x9C:
        push(flags());
        clk(10, 3, 1);
        return;
    case 0x9D:
        load_flags(pop());
        clk(8, 5, 1);
        return;
    case 0x9E: // SAHF
        // D5h covers SF, ZF, AF, PF and CF. OF lies in the upper byte of the flags and is kept, as
        // are TF, IF and DF.
        r_.flags = uint16_t((r_.flags & ~0xD5) | (reg8(4) & 0xD5));
        clk_r(4, 2);
        return;
    case 0x9F: // LAHF
        reg8(4) = uint8_t(flags());
        clk_r(4, 2);
        return;
    case 0xA0: {
        uint16_t off = fetch16();
        reg8(0) = rd8(seg_override_ >= 0 ? seg_override_ : DS, off);
        clk_r(10, 5);
        return;
    }
    case 0xA1: {
        uint16_t off = fetch16();
        r[AX] = rd16(seg_override_ >= 0 ? seg_override_ : DS, off);
        clk(10, 5, 1);
        return;
    }
    case 0xA2: {
        uint16_t off = fetch16();
        wr8(seg_override_ >= 0 ? seg_override_ : DS, off, reg8(0));
        clk_r(10, 3);
        return;
    }
    case 0xA3: {
        uint16_t off = fetch16();
        wr16(seg_override_ >= 0 ? seg_override_ : DS, off, r[AX]);
        clk(10, 3, 1);
        return;
    }
    case 0xA4:
    case 0xA5:
    case 0xA6:
    case 0xA7:
    case 0xAA:
    case 0xAB:
    case 0xAC:
    case 0xAD:
    case 0xAE:
    case 0xAF:
        return string_op(op);
    case 0xA8:
        alu8(4, reg8(0), fetch8());
        clk_r(4, 3);
        return;
    case 0xA9:
        alu16(4, r[AX], fetch16());
        clk_r(4, 3);
        return;
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xB3:
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB7:
        reg8(op & 7) = fetch8();
        clk_r(4, 2);
        return;
    case 0xB8:
    case 0xB9:
    case 0xBA:
    case 0xBB:
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0xBF:
        r[op & 7] = fetch16();
        clk_r(4, 2);
        return;
    case 0xC0:
    case 0xC1:
        if (is286()) return group_shift(op);
        if (strict_) return undefined();
        op = uint8_t(op + 2); // the 8086 decodes C0h/C1h as C2h/C3h
        [[fallthrough]];
    case 0xC2:
    case 0xC3: {
        // The count must be fetched before IP is replaced by the popped address. It is added to SP
        // after the pop, which drops the caller's arguments: RET 4 raises SP by 6 in all.
        uint16_t n = op == 0xC2 ? fetch16() : 0;
        r_.ip = pop();
        r[SP] = uint16_t(r[SP] + n);
        if (op == 0xC2)
            clk(20, 11, 1);
        else
            clk(16, 11, 1);
        jump_taken();
        return;
    }
    case 0xC4:
    case 0xC5: {
        decode_modrm();
        if (mod_ == 3) return undefined();
        // The pointer takes four bytes. From offset FFFCh they end at FFFFh and are allowed; from
        // FFFDh on they would pass the segment's end. The 8086 wraps to offset 0 instead.
        if (is286() && ea_off_ >= 0xFFFD) fault(13);
        // Both words are read before either register is loaded, so a fault leaves the old pointer
        // whole.
        uint16_t off = rd16(ea_seg_, ea_off_);
        uint16_t seg = rd16(ea_seg_, uint16_t(ea_off_ + 2));
        r[reg_] = off;
        r_.seg[op == 0xC4 ? ES : DS] = seg;
        clk_m(16, 7, 2);
        return;
    }
    case 0xC6:
        decode_modrm();
        if (reg_ != 0 && (is286() || strict_)) return undefined();
        set_rm8(fetch8());
        clk_rm(4, 10, 2, 3);
        return;
    case 0xC7:
        decode_modrm();
        if (reg_ != 0 && (is286() || strict_)) return undefined();
        set_rm16(fetch16());
        clk_rm(4, 10, 2, 3, 1);
        return;
    case 0xC8:
    case 0xC9:
        if (is286()) return ext286(op);
        if (strict_) return undefined();
        op = uint8_t(op + 2); // the 8086 decodes C8h/C9h as CAh/CBh
        [[fallthrough]];
    case 0xCA:
    case 0xCB: {
        uint16_t n = op == 0xCA ? fetch16() : 0;
        r_.ip = pop();
        r_.seg[CS] = pop();
        r[SP] = uint16_t(r[SP] + n);
        if (op == 0xCA)
            clk(25, 15, 2);
        else
            clk(26, 15, 2);
        jump_taken();
        return;
    }
    case 0xCC:
        clk(52, 23, 5);
        enter_interrupt(3);
        return;
    case 0xCD: {
        uint8_t n = fetch8();
        clk(51, 23, 5);
        enter_interrupt(n);
        return;
    }
    case 0xCE:
        if (r_.flags & kOF) {
            clk(53, 24, 5);
            enter_interrupt(4);
        } else {
            clk_r(4, 3);
        }
        return;
    case 0xCF:
        iret();
        clk(32, 17, 3);
        return;
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
        return group_shift(op);
    case 0xD4:
    case 0xD5:
        return bcd(op);
    case 0xD6: // SALC: undocumented, on every Intel chip
        if (strict_) return undefined();
        reg8(0) = cf() ? 0xFF : 0;
        clk_r(3, 2);
        return;
    case 0xD7: // XLAT
        // The sum of BX and AL wraps at 64 KB, so the table may run over the end of the segment to
        // its start.
        reg8(0) = rd8(seg_override_ >= 0 ? seg_override_ : DS, uint16_t(r[BX] + reg8(0)));
        clk_r(11, 5);
        return;
    case 0xD8:
    case 0xD9:
    case 0xDA:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
        // ESC: the operand is decoded (and read, on the 8086) for a
        // coprocessor that is not there.
        decode_modrm();
        if (mod_ != 3 && !is286()) rm8();
        clk_rm(2, 8, 2, 2);
        return;
    case 0xE0:
    case 0xE1:
    case 0xE2: {
        int8_t d = int8_t(fetch8());
        // CX is decremented before the test and no flags change. A count of 0 therefore wraps to
        // FFFFh and gives 65536 rounds; JCXZ below, which tests CX without changing it, lets a
        // program avoid that.
        r[CX]--;
        bool z = r_.flags & kZF;
        bool go = r[CX] != 0 && (op == 0xE2 || (op == 0xE1 ? z : !z));
        static const unsigned taken86[3] = {19, 18, 17}, not86[3] = {5, 6, 5};
        if (go) {
            r_.ip = uint16_t(r_.ip + d);
            clk_r(taken86[op - 0xE0], 8);
            jump_taken();
        } else {
            clk_r(not86[op - 0xE0], 4);
        }
        return;
    }
    case 0xE3: {
        int8_t d = int8_t(fetch8());
        if (r[CX] == 0) {
            r_.ip = uint16_t(r_.ip + d);
            clk_r(18, 8);
            jump_taken();
        } else {
            clk_r(6, 4);
        }
        return;
    }
    case 0xE4:
    case 0xE5:
    case 0xEC:
    case 0xED: {
        // Bit 3 of the opcode chooses DX, with all 16 bits of port number, over an immediate byte,
        // which reaches ports 0 to FFh only.
        uint16_t port = (op & 8) ? r[DX] : fetch8();
        bool word = op & 1;
        if (op & 8)
            clk(8, 5, word);
        else
            clk(10, 5, word);
        // The instruction's clocks are charged and reported before the cycle, so that a timer or
        // status port answers for the moment of the access and not for the start of the batch.
        sync_time();
        if (word)
            r[AX] = bus_.in16(port);
        else
            reg8(0) = bus_.in8(port);
        port_done();
        return;
    }
    case 0xE6:
    case 0xE7:
    case 0xEE:
    case 0xEF: {
        uint16_t port = (op & 8) ? r[DX] : fetch8();
        bool word = op & 1;
        if (op & 8)
            clk(8, 3, word);
        else
            clk(10, 3, word);
        sync_time();
        if (word)
            bus_.out16(port, r[AX]);
        else
            bus_.out8(port, reg8(0));
        port_done();
        return;
    }
    case 0xE8: {
        uint16_t d = fetch16();
        // IP is pushed once the displacement has been fetched, so it is the return address, and
        // the displacement counts from that same address.
        push(r_.ip);
        r_.ip = uint16_t(r_.ip + d);
        clk(19, 7, 1);
        jump_taken();
        return;
    }
    case 0xE9: {
        uint16_t d = fetch16();
        r_.ip = uint16_t(r_.ip + d);
        clk_r(15, 7);
        jump_taken();
        return;
    }
    case 0xEA: {
        uint16_t off = fetch16();
        uint16_t seg = fetch16();
        r_.seg[CS] = seg;
        r_.ip = off;
        clk_r(15, 11);
        jump_taken();
        return;
    }
    case 0xEB: {
        int8_t d = int8_t(fetch8());
        r_.ip = uint16_t(r_.ip + d);
        clk_r(15, 7);
        jump_taken();
        return;
    }
    case 0xF1: // reached only where F1h is no prefix
        return undefined();
    case 0xF4:
        return halt();
    case 0xF5:
        r_.flags ^= kCF;
        clk_r(2, 2);
        return;
    case 0xF6:
    case 0xF7:
        return group_f6(op);
    case 0xF8:
        r_.flags &= uint16_t(~kCF);
        clk_r(2, 2);
        return;
    case 0xF9:
        r_.flags |= kCF;
        clk_r(2, 2);
        return;
    case 0xFA:
        // No need to end the batch here: interrupts are taken only at the top of run_loop(), which
        // tests IF again.
        r_.flags &= uint16_t(~kIF);
        clk_r(2, 2);
        return;
    case 0xFB:
        // Interrupts are recognized again after the next instruction.
        if (!(r_.flags & kIF)) inhibit_ = true;
        // Ending the batch brings run_loop() into play: it runs one instruction in the shadow and
        // then looks at the interrupt line. STI with IF already set opens no new shadow.
        r_.flags |= kIF;
        limit_ = 0;
        clk_r(2, 2);
        return;
    case 0xFC:
        r_.flags &= uint16_t(~kDF);
        clk_r(2, 2);
        return;
    case 0xFD:
        r_.flags |= kDF;
        clk_r(2, 2);
        return;
    case 0xFE:
    case 0xFF:
        return group_fe(op);
    default:
        return undefined();
    }
}

// 80h-83h: ALU r/m, imm (82h is 80h's alias on every processor).
void Cpu8086::group_80(uint8_t op) {
    decode_modrm();
    int alu_op = reg_;
    if (op == 0x81 || op == 0x83) {
        uint16_t a = rm16();
        // 83h carries a signed byte: FFh becomes FFFFh, so ADD with it subtracts 1. The immediate
        // follows any displacement, which decode_modrm() has already taken.
        uint16_t b = op == 0x81 ? fetch16() : uint16_t(int16_t(int8_t(fetch8())));
        uint16_t v = alu16(alu_op, a, b);
        if (alu_op != 7) set_rm16(v);
        if (alu_op == 7)
            clk_rm(4, 10, 3, 6, 1);
        else
            clk_rm(4, 17, 3, 7, 2);
    } else {
        uint8_t a = rm8();
        uint8_t v = alu8(alu_op, a, fetch8());
        if (alu_op != 7) set_rm8(v);
        clk_rm(4, alu_op == 7 ? 10 : 17, 3, alu_op == 7 ? 6 : 7);
    }
}

// C0h/C1h (80286: by imm8), D0h/D1h (by 1), D2h/D3h (by CL).
void Cpu8086::group_shift(uint8_t op) {
    decode_modrm();
    if (reg_ == 6 && (is286() || strict_)) return undefined();
    bool word = op & 1;
    uint16_t v = word ? rm16() : rm8();
    unsigned count;
    if (op <= 0xC1)
        count = fetch8();
    else if (op <= 0xD1)
        count = 1;
    else
        count = reg8(1); // CL
    // The 80286 masks the count to five bits; the 8086 shifts as often as
    // the count says.
    if (is286()) count &= 31;
    // A count of 0 returns the operand and leaves the flags alone; the operand is still written
    // back.
    uint16_t res = shift(reg_, v, count, word);
    if (word)
        set_rm16(res);
    else
        set_rm8(uint8_t(res));
    // Shifts by CL take 4 clocks for each step on the 8086: a register by 4 costs 8 + 16 = 24. The
    // 80286 takes 1 for each, with the count already masked.
    if (op <= 0xC1)
        clk_rm(0, 0, 5 + count, 8 + count);
    else if (op <= 0xD1)
        clk_rm(2, 15, 2, 7, word ? 2 : 0);
    else
        clk_rm(8 + 4 * count, 20 + 4 * count, 5 + count, 8 + count, word ? 2 : 0);
}

// F6h/F7h: TEST NOT NEG MUL IMUL DIV IDIV.
void Cpu8086::group_f6(uint8_t op) {
    decode_modrm();
    bool word = op & 1;
    uint16_t *r = r_.r;
    switch (reg_) {
    case 1:
        if (is286() || strict_) return undefined();
        [[fallthrough]]; // the 8086 decodes /1 as TEST
    case 0:
        if (word) {
            uint16_t a = rm16();
            alu16(4, a, fetch16());
        } else {
            uint8_t a = rm8();
            alu8(4, a, fetch8());
        }
        clk_rm(5, 11, 3, 6, word);
        return;
    case 2:
        if (word)
            set_rm16(uint16_t(~rm16()));
        else
            set_rm8(uint8_t(~rm8()));
        clk_rm(3, 16, 2, 7, word ? 2 : 0);
        return;
    case 3:
        // NEG is 0 minus the operand, so CF is set for everything but 0, and OF for 8000h, which
        // is its own negative.
        if (word)
            set_rm16(alu16(5, 0, rm16()));
        else
            set_rm8(alu8(5, 0, rm8()));
        clk_rm(3, 16, 2, 7, word ? 2 : 0);
        return;
    case 4: // MUL
        if (word) {
            // The product is complete before AX and DX are written, because the operand may be
            // either of them.
            uint32_t p = uint32_t(r[AX]) * rm16();
            r[AX] = uint16_t(p);
            r[DX] = uint16_t(p >> 16);
            // CF and OF say that the upper half is needed: 0100h * 0100h = 10000h leaves 1 in DX
            // and sets both. SF, ZF and PF are taken from the lower half.
            setf(kCF | kOF, r[DX] != 0);
            szp16(r[AX]);
            clk_rm(125, 131, 21, 24, 1);
        } else {
            uint16_t p = uint16_t(reg8(0) * rm8());
            r[AX] = p;
            setf(kCF | kOF, (p >> 8) != 0);
            szp8(uint8_t(p));
            clk_rm(73, 79, 13, 16);
        }
        setf(kAF, false);
        return;
    case 5: // IMUL
        if (word) {
            int32_t p = int32_t(int16_t(r[AX])) * int16_t(rm16());
            r[AX] = uint16_t(p);
            r[DX] = uint16_t(uint32_t(p) >> 16);
            // For signed products the test is whether the lower half, sign-extended, equals the
            // whole: -1 * 1 fills DX with ones and still leaves CF and OF clear.
            setf(kCF | kOF, p != int16_t(p));
            szp16(r[AX]);
            clk_rm(141, 147, 21, 24, 1);
        } else {
            int16_t p = int16_t(int8_t(reg8(0)) * int8_t(rm8()));
            r[AX] = uint16_t(p);
            setf(kCF | kOF, p != int8_t(p));
            szp8(uint8_t(p));
            clk_rm(89, 95, 13, 16);
        }
        setf(kAF, false);
        return;
    case 6: // DIV
        if (word) {
            uint16_t d = rm16();
            uint32_t n = uint32_t(r[DX]) << 16 | r[AX];
            clk_rm(153, 159, 22, 25, 1);
            // The quotient must fit in AX: 00010000h / 1 = 10000h does not, and is an error like a
            // division by 0. The clocks are charged beforehand, so on the 8086 the interrupt's
            // time comes on top.
            if (d == 0 || n / d > 0xFFFF) return divide_error();
            r[AX] = uint16_t(n / d);
            r[DX] = uint16_t(n % d);
        } else {
            uint8_t d = rm8();
            uint16_t n = r[AX];
            clk_rm(85, 91, 14, 17);
            if (d == 0 || n / d > 0xFF) return divide_error();
            reg8(0) = uint8_t(n / d);
            reg8(4) = uint8_t(n % d);
        }
        return;
    default: { // IDIV
        // The 8086 takes the most negative quotient (-80h, -8000h) for an
        // overflow; the 80286 gives it.
        int lowest = is286() ? 0 : 1;
        if (word) {
            int32_t d = int16_t(rm16());
            int32_t n = int32_t(uint32_t(r[DX]) << 16 | r[AX]);
            clk_rm(174, 180, 25, 28, 1);
            if (d == 0) return divide_error();
            // Taken in 64 bits, because -80000000h / -1 does not fit in 32 and would be undefined
            // on the host. Quotients round toward 0 and the remainder has the dividend's sign: -7
            // / 2 gives -3, remainder -1.
            int64_t q = int64_t(n) / d;
            if (q > 0x7FFF || q < -0x8000 + lowest) return divide_error();
            r[AX] = uint16_t(q);
            r[DX] = uint16_t(int64_t(n) % d);
        } else {
            int d = int8_t(rm8());
            int n = int16_t(r[AX]);
            clk_rm(106, 112, 17, 20);
            if (d == 0) return divide_error();
            int q = n / d;
            if (q > 0x7F || q < -0x80 + lowest) return divide_error();
            reg8(0) = uint8_t(q);
            reg8(4) = uint8_t(n % d);
        }
        return;
    }
    }
}

// FEh: INC/DEC r/m8; FFh: INC DEC CALL CALLF JMP JMPF PUSH r/m16.
void Cpu8086::group_fe(uint8_t op) {
    decode_modrm();
    uint16_t *r = r_.r;
    if (op == 0xFE) {
        if (reg_ >= 2) {
            if (is286() || strict_) return undefined();
            clk_rm(3, 15, 2, 7); // see the header: taken as a no-op
            return;
        }
        set_rm8(inc8(rm8(), reg_ ? -1 : 1));
        clk_rm(3, 15, 2, 7);
        return;
    }
    switch (reg_) {
    case 0:
    case 1:
        set_rm16(inc16(rm16(), reg_ ? -1 : 1));
        clk_rm(3, 15, 2, 7, 2);
        return;
    case 2: {
        // The target is read before the push, which may overwrite it or change the register it is
        // in: CALL SP uses the value from before the decrement.
        uint16_t t = rm16();
        push(r_.ip);
        r_.ip = t;
        clk_rm(16, 21, 7, 11, 2);
        jump_taken();
        return;
    }
    case 3: {
        if (mod_ == 3) return undefined();
        // The far pointer is offset first, then segment. Both are read before the stack or CS
        // changes, and a register operand holds no such pointer.
        uint16_t off = rd16(ea_seg_, ea_off_);
        uint16_t seg = rd16(ea_seg_, uint16_t(ea_off_ + 2));
        push(r_.seg[CS]);
        push(r_.ip);
        r_.seg[CS] = seg;
        r_.ip = off;
        clk_m(37, 16, 4);
        jump_taken();
        return;
    }
    case 4:
        r_.ip = rm16();
        clk_rm(11, 18, 7, 11, 1);
        jump_taken();
        return;
    case 5: {
        if (mod_ == 3) return undefined();
        uint16_t off = rd16(ea_seg_, ea_off_);
        uint16_t seg = rd16(ea_seg_, uint16_t(ea_off_ + 2));
        r_.seg[CS] = seg;
        r_.ip = off;
        clk_m(24, 15, 2);
        jump_taken();
        return;
    }
    case 7:
        if (is286() || strict_) return undefined();
        [[fallthrough]]; // the 8086 decodes /7 as PUSH
    default: {
        // PUSH r/m: PUSH SP behaves as the one-byte form does.
        uint16_t v = rm16();
        r[SP] -= 2;
        if (mod_ == 3 && rm_ == SP && !is286()) v = r[SP];
        wr16(SS, r[SP], v);
        clk_rm(11, 16, 3, 5, 2);
        return;
    }
    }
}

// MOVS CMPS STOS LODS SCAS (and the 80286's INS OUTS), with REP.
void Cpu8086::string_op(uint8_t op) {
    uint16_t *r = r_.r;
    bool word = op & 1;
    // DF set makes SI and DI run downwards, by 1 for bytes and by 2 for words.
    int d = (r_.flags & kDF) ? -(1 + word) : (1 + word);
    // An override moves the source only; the destination, and what SCAS compares with, is always
    // in ES.
    int src = seg_override_ >= 0 ? seg_override_ : DS;
    bool wide88 = word && model_ == CpuModel::i8088;
    // Single: 8086/8088 word, 80286. Repeated: 8086 base, per iteration,
    // 8088 word per iteration, 80286 base, per iteration.
    struct Cost {
        uint8_t one86, one88w, one286, base86, each86, each88w, base286, each286;
    };
    Cost c;
    switch (op & 0xFE) {
    case 0xA4:
        c = {18, 26, 5, 9, 17, 25, 5, 4};
        break;
    case 0xA6:
        c = {22, 30, 8, 9, 22, 30, 5, 9};
        break;
    case 0xAA:
        c = {11, 15, 3, 9, 10, 14, 4, 3};
        break;
    case 0xAC:
        c = {12, 16, 5, 9, 13, 17, 5, 4};
        break;
    case 0xAE:
        c = {15, 19, 7, 9, 15, 19, 5, 8};
        break;
    default:
        c = {0, 0, 5, 0, 0, 0, 5, 4};
        break; // INS, OUTS
    }
    auto once = [&]() -> bool { // false: a compare ends the REPE/REPNE
        switch (op) {
        case 0xA4:
            wr8(ES, r[DI], rd8(src, r[SI]));
            break;
        case 0xA5:
            wr16(ES, r[DI], rd16(src, r[SI]));
            break;
        case 0xA6:
            // The subtraction is source minus destination, [SI] - [DI], so that a following JB
            // means the source is lower. SCAS likewise takes [DI] from the accumulator.
            alu8(7, rd8(src, r[SI]), rd8(ES, r[DI]));
            break;
        case 0xA7:
            alu16(7, rd16(src, r[SI]), rd16(ES, r[DI]));
            break;
        case 0xAA:
            wr8(ES, r[DI], reg8(0));
            break;
        case 0xAB:
            wr16(ES, r[DI], r[AX]);
            break;
        case 0xAC:
            reg8(0) = rd8(src, r[SI]);
            break;
        case 0xAD:
            r[AX] = rd16(src, r[SI]);
            break;
        case 0xAE:
            alu8(7, reg8(0), rd8(ES, r[DI]));
            break;
        case 0xAF:
            alu16(7, r[AX], rd16(ES, r[DI]));
            break;
        case 0x6C:
        case 0x6D:
            // Inside a repeat the time is brought up to date for each port cycle, not once for the
            // whole instruction.
            sync_time();
            if (word)
                wr16(ES, r[DI], bus_.in16(r[DX]));
            else
                wr8(ES, r[DI], bus_.in8(r[DX]));
            port_done();
            break;
        default: // 6Eh, 6Fh
            sync_time();
            if (word)
                bus_.out16(r[DX], rd16(src, r[SI]));
            else
                bus_.out8(r[DX], rd8(src, r[SI]));
            port_done();
            break;
        }
        bool uses_si =
            op != 0xAA && op != 0xAB && op != 0xAE && op != 0xAF && op != 0x6C && op != 0x6D;
        bool uses_di = op != 0xAC && op != 0xAD && op != 0x6E && op != 0x6F;
        // The index registers move only after the access, and CX after that. A fault thrown by the
        // access thus leaves all three at the element that failed, and the restarted instruction
        // goes on from there.
        if (uses_si) r[SI] = uint16_t(r[SI] + d);
        if (uses_di) r[DI] = uint16_t(r[DI] + d);
        // The mask joins A6h, A7h, AEh and AFh into one value. For the other operations either
        // repeat prefix just counts CX down.
        if ((op & 0xF6) == 0xA6) { // CMPS, SCAS
            bool z = r_.flags & kZF;
            if (rep_ == 0xF3 && !z) return false;
            if (rep_ == 0xF2 && z) return false;
        }
        return true;
    };
    if (!rep_) {
        clocks_ += is286() ? c.one286 : (wide88 ? c.one88w : c.one86);
        once();
        return;
    }
    // A repeat costs a fixed part and a part per element: REP MOVSB of 10 bytes on the 8086 takes
    // 9 + 10 * 17 = 179 clocks. With CX at 0 only the fixed part is charged and no flag changes.
    clocks_ += is286() ? c.base286 : c.base86;
    unsigned each = is286() ? c.each286 : (wide88 ? c.each88w : c.each86);
    while (r[CX] != 0) {
        bool go_on = once();
        // The element that ends a compare is counted too: REPNE SCASB with CX = 10 and the match
        // in the third byte leaves CX at 7 and DI just past the match.
        r[CX]--;
        clocks_ += each;
        if (!go_on || stop_ != Stop::None) return;
        if (r[CX] != 0 && clocks_ >= limit_) {
            // Gives way to an interrupt between iterations; the instruction
            // runs on from its first prefix afterwards.
            r_.ip = start_ip_;
            return;
        }
    }
}

// DAA DAS AAA AAS AAM AAD.
void Cpu8086::bcd(uint8_t op) {
    uint8_t &al = reg8(0), &ah = reg8(4);
    bool af = r_.flags & kAF, c = cf();
    switch (op) {
    case 0x27:
    case 0x2F: { // DAA, DAS
        // The upper digit is judged by AL from before the first correction. 79h + 35h = AEh: the
        // lower digit gives B4h, and AEh above 99h adds 60h, leaving 14h with CF set, for 114.
        uint8_t old = al;
        bool sub = op == 0x2F;
        bool nc = false;
        if ((al & 0xF) > 9 || af) {
            unsigned v = sub ? unsigned(al) - 6 : unsigned(al) + 6;
            // For DAS an AL below 6 makes the unsigned difference wrap to a huge number, so the
            // one comparison finds the carry of DAA and the borrow of DAS.
            nc = c || v > 0xFF;
            al = uint8_t(v);
            af = true;
        } else {
            af = false;
        }
        if (old > 0x99 || c) {
            al = uint8_t(sub ? al - 0x60 : al + 0x60);
            nc = true;
        } else if (!sub) {
            nc = false;
        }
        setf(kCF, nc);
        setf(kAF, af);
        szp8(al);
        setf(kOF, false);
        clk_r(4, 3);
        return;
    }
    case 0x37:
    case 0x3F: { // AAA, AAS
        bool sub = op == 0x3F;
        if ((al & 0xF) > 9 || af) {
            // The 8086 adjusts AL alone and then AH; the 80286 adds to
            // (subtracts from) AX, so a carry out of AL reaches AH.
            if (is286()) {
                // With AX = 00FFh and AF set the 80286 makes 0105h, and the step of AH below gives
                // 0205h; the 8086 ends with 0105h. `al` and `ah` refer to the register itself, so
                // they see the new AX.
                uint16_t ax = r_.r[AX];
                ax = uint16_t(sub ? ax - 6 : ax + 6);
                r_.r[AX] = ax;
            } else {
                al = uint8_t(sub ? al - 6 : al + 6);
            }
            ah = uint8_t(sub ? ah - 1 : ah + 1);
            setf(kAF | kCF, true);
        } else {
            setf(kAF | kCF, false);
        }
        al &= 0x0F;
        clk_r(8, 3);
        return;
    }
    case 0xD4: { // AAM
        uint8_t base = fetch8();
        clk_r(83, 16);
        // Tested after the immediate is fetched and the clocks are charged, so on the 8086 the
        // saved address is the next instruction's.
        if (base == 0) return divide_error();
        // AH is taken first, since the next line overwrites AL. With the usual base of 10, 3Fh
        // (63) becomes AH = 6 and AL = 3.
        ah = uint8_t(al / base);
        al = uint8_t(al % base);
        szp8(al);
        r_.flags &= uint16_t(~(kCF | kOF | kAF));
        return;
    }
    default: { // AAD
        uint8_t base = fetch8();
        // The inverse of AAM: AH = 6 and AL = 3 with base 10 give 3Fh. The sum keeps its lower 8
        // bits only.
        al = uint8_t(al + ah * base);
        ah = 0;
        szp8(al);
        r_.flags &= uint16_t(~(kCF | kOF | kAF));
        clk_r(60, 14);
        return;
    }
    }
}

// The 80186/80286 additions: PUSHA POPA BOUND PUSH imm IMUL imm INS OUTS
// ENTER LEAVE. 63h-67h are no 80286 real-mode instructions (ARPL is a
// protected-mode instruction; 64h-67h are the 80386's prefixes).
void Cpu8086::ext286(uint8_t op) {
    uint16_t *r = r_.r;
    switch (op) {
    case 0x60: { // PUSHA
        // The stack gets SP as it was before the first push, so it is saved ahead of the loop.
        uint16_t sp = r[SP];
        for (int i = 0; i < 8; i++)
            push(i == SP ? sp : r[i]);
        clocks_ += 17;
        return;
    }
    case 0x61: // POPA
        for (int i = 7; i >= 0; i--) {
            uint16_t v = pop();
            // The stored SP is popped and dropped; loading it in the middle would move the stack
            // under the remaining pops.
            if (i != SP) r[i] = v;
        }
        clocks_ += 19;
        return;
    case 0x62: { // BOUND
        decode_modrm();
        if (mod_ == 3) return undefined();
        // Two signed words, lower bound first, and both bounds are themselves allowed. Interrupt 5
        // is a fault, so its handler returns to the BOUND again unless it changes the address.
        int16_t lo = int16_t(rd16(ea_seg_, ea_off_));
        int16_t hi = int16_t(rd16(ea_seg_, uint16_t(ea_off_ + 2)));
        int16_t v = int16_t(r[reg_]);
        clocks_ += 13;
        if (v < lo || v > hi) fault(5);
        return;
    }
    case 0x68:
        push(fetch16());
        clocks_ += 3;
        return;
    case 0x6A:
        push(uint16_t(int16_t(int8_t(fetch8()))));
        clocks_ += 3;
        return;
    case 0x69:
    case 0x6B: {
        decode_modrm();
        int32_t a = int16_t(rm16());
        int32_t b = op == 0x69 ? int16_t(fetch16()) : int8_t(fetch8());
        // Two signed 16-bit factors fit the 32-bit product, even -8000h squared, 40000000h. Only
        // the lower half is stored; CF and OF tell that it is not the whole value.
        int32_t p = a * b;
        r[reg_] = uint16_t(p);
        setf(kCF | kOF, p != int16_t(p));
        szp16(uint16_t(p));
        setf(kAF, false);
        clk_rm(0, 0, 21, 24);
        return;
    }
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:
        return string_op(op);
    case 0xC8: { // ENTER
        uint16_t size = fetch16();
        unsigned level = fetch8() & 31;
        push(r[BP]);
        // The new frame begins at the saved BP. BP is set at the end, because the loop still needs
        // the old one to walk through the outer frame's pointers.
        uint16_t frame = r[SP];
        if (level > 0) {
            // Copies level - 1 frame pointers from the enclosing procedure, then the new frame's
            // own is added: level 3 copies two and pushes three words after BP. Level 0 does
            // neither.
            for (unsigned i = 1; i < level; i++) {
                r[BP] = uint16_t(r[BP] - 2);
                push(rd16(SS, r[BP]));
            }
            push(frame);
        }
        r[BP] = frame;
        r[SP] = uint16_t(r[SP] - size);
        clocks_ += level == 0 ? 11 : level == 1 ? 15 : 12 + 4 * (level - 1);
        return;
    }
    case 0xC9: // LEAVE
        // Drops everything below the frame at once, so it undoes ENTER for any size and level; the
        // saved BP is then on top of the stack.
        r[SP] = r[BP];
        r[BP] = pop();
        clocks_ += 5;
        return;
    default:
        return undefined();
    }
}

// --- the test harness ----------------------------------------------------------------------

CpuHarness::CpuHarness(CpuModel model) : cpu(*this, model), mem_(0x110000) {
    // Done here because the processor's constructor does not read the map, and the memory is in
    // place by now. 110000h bytes reach past FFFF:FFFF, linear 10FFEFh.
    cpu.memory_map_changed();
}

// Pages beyond the buffer have no memory behind them and give null.
uint8_t *CpuHarness::page(uint32_t index) {
    uint32_t a = index << kPageBits;
    return a < mem_.size() ? mem_.data() + a : nullptr;
}

// Copies bytes and prepares a run from seg:off. The offset wraps within the segment and the
// address at 1 MB. All four segment registers get `seg`, SP starts at FFFEh and the flags at
// 0202h, which is IF with the fixed bit 1; the other registers keep their values.
void CpuHarness::load(uint16_t seg, uint16_t off, const void *data, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < n; i++)
        mem_[(linear(seg, 0) + uint16_t(off + i)) & 0xFFFFF] = p[i];
    CpuRegs &r = cpu.regs();
    for (int s = 0; s < 4; s++)
        r.seg[s] = seg;
    r.ip = off;
    r.r[SP] = 0xFFFE;
    r.flags = 0x0202;
}

void CpuHarness::load(uint16_t seg, uint16_t off, const std::vector<uint8_t> &bytes) {
    load(seg, off, bytes.data(), bytes.size());
}

// Returns false when the file cannot be opened, with memory and registers unchanged. Content
// longer than 64 KB wraps around and overwrites its own beginning.
bool CpuHarness::load_file(uint16_t seg, uint16_t off, const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                               std::istreambuf_iterator<char>());
    load(seg, off, bytes);
    return true;
}

// Without a callback a read gives all ones. The log entry holds direction, width, port, value and
// the address of the instruction, so a test can check what was accessed, in which order and from
// where.
uint8_t CpuHarness::in8(uint16_t port) {
    uint8_t v = on_in ? uint8_t(on_in(port, false)) : 0xFF;
    ports.push_back({false, false, port, v, cpu.insn_cs(), cpu.insn_ip()});
    return v;
}

// Writes have no effect besides their log entry.
void CpuHarness::out8(uint16_t port, uint8_t value) {
    ports.push_back({true, false, port, value, cpu.insn_cs(), cpu.insn_ip()});
}

uint16_t CpuHarness::in16(uint16_t port) {
    // A word read is one call with `true` for the width and one log entry, not two byte accesses.
    uint16_t v = on_in ? on_in(port, true) : 0xFFFF;
    ports.push_back({false, true, port, v, cpu.insn_cs(), cpu.insn_ip()});
    return v;
}

void CpuHarness::out16(uint16_t port, uint16_t value) {
    ports.push_back({true, true, port, value, cpu.insn_cs(), cpu.insn_ip()});
}

} // namespace sim
