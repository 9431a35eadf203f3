// The processor: an Intel 8088, 8086 or 80286 (real address mode) that
// runs the code in the simulated memory, one instruction at a time, each
// charged its clock count from the chip's instruction timing table.
//
// The processor is connected to the rest of the machine through CpuBus:
// memory as 4 KiB pages (read and written directly when a page is plain
// RAM, through the bus otherwise), the I/O ports, the INTR line and the
// interrupt acknowledge cycle, the passing of time, and code that the host
// runs in place of real-mode code (the BIOS and DOS services). The same
// core runs in the full machine (sim/cpu_machine.h) and in the plain test
// harness below.
//
// Instruction set. The 8086/8088 executes the 8086's documented
// instructions; the 80286 adds the 80186/80286 real-mode instructions
// (PUSHA/POPA, PUSH imm, IMUL imm, shifts by imm8, ENTER/LEAVE, INS/OUTS,
// BOUND) and differs as Intel's 80286 manual lists: PUSH SP pushes the
// value before the push, shift and rotate counts are masked to five bits,
// faults (divide error, BOUND, invalid opcode, segment overrun) save the
// address of the faulting instruction (prefixes included), the most
// negative quotient of IDIV is no divide error, a word at offset 0FFFFh of
// a segment is interrupt 13 (the 8086 wraps to offset 0 of the segment),
// FLAGS bits 12-15 read 0 (1 on the 8086). None of the 80286's protected
// mode is modelled.
//
// Strict mode (the default): an opcode outside the selected processor's
// documented set stops the processor (Stop::Undefined) with a message
// naming CS:IP, the bytes and the processor. With strict mode off the
// 80286 takes interrupt 6 (invalid opcode), as the chip does; the 8086 has
// no such exception and runs what its decoder makes of the byte: 60h-6Fh
// as 70h-7Fh (the conditional jumps), C0h/C1h/C8h/C9h as C2h/C3h/CAh/CBh
// (the returns), 0Fh as POP CS, D6h as SALC (AL = CF ? FFh : 0), F1h as a
// LOCK prefix, FF /7 as PUSH and 8F /1-/7 as POP, D0h-D3h /6 as SETMO
// (all ones); FE /2-/7 is taken as a no-op that decodes its operand (the
// chip does something undocumented there that no known program uses).
// SALC is undocumented but exists on every Intel chip and runs on the
// 80286 as well when strict mode is off. ESC (D8h-DFh) decodes its
// operand and does nothing (no coprocessor); WAIT returns at once.
//
// Interrupts are taken at instruction boundaries: a hardware interrupt
// while IF is set (INTR asserted, vector from the acknowledge cycle), with
// the one-instruction delay after STI and after a load of SS (MOV SS,
// POP SS); single-step (TF) traps through vector 1. HLT waits on the
// virtual clock for the next interrupt; a HLT that nothing can end (IF
// clear, or no event left on the clock and no request) stops the
// processor (Stop::Halt). A string instruction with REP gives way to a
// pending interrupt between iterations and is resumed from its first
// prefix, as the chip does (the 8086's loss of all but the last prefix is
// not modelled). The 1 MiB address space wraps at 1 MiB: A20 is masked, as
// the AT BIOS leaves it at boot; the harness can open it (the 80286 then
// reaches FFFF:0010-FFFF:FFFF above 1 MiB).
//
// Timing. Every instruction adds its count from the 8086 or 80286 table
// (Intel's "best case" figures: prefetched, zero wait states) to the
// processor's clock; the bus turns clocks into virtual time at the clock
// rate given. Simplifications: the 8088's 8-bit bus is modelled as the
// table's rule "+4 clocks per word transferred" only, with no model of the
// 4-byte prefetch queue starving (instruction fetch costs nothing beyond
// the table); the 8086's +4 for a word at an odd address is not charged;
// where the table gives a range (MUL, DIV) the middle of it is charged; the
// 80286's "+m" (bytes of the next instruction after a control transfer) is
// charged exactly, when that instruction runs. Memory has no wait states.
// An I/O instruction is charged its table count, and each I/O bus cycle
// takes the machine's ISA cycle (1 us) on top, as the bus model charges it.
// Taking a hardware interrupt is charged as INT n (the acknowledge cycle's
// own cost is not in any of the tables).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

enum class CpuModel : uint8_t { i8088, i8086, i80286 };
const char *cpu_model_name(CpuModel m);
// "8088", "8086" or "80286" (also "286"); false for anything else.
bool parse_cpu_model(const std::string &name, CpuModel &out);

// What the processor is wired to. Linear addresses are 21 bits at most
// (1 MiB plus the 80286's 64 KiB above it).
class CpuBus {
  public:
    static constexpr int kPageBits = 12;
    static constexpr uint32_t kPages = 0x200; // 2 MiB of linear address space
    virtual ~CpuBus() = default;

    // The page `index` as a plain buffer when reading and writing it has no
    // other effect (RAM); else null, and its bytes go through read8/write8.
    virtual uint8_t *page(uint32_t index) = 0;
    // Whether code on the page may be fetched from page() directly: false
    // where the host has code (host_code). Asked with page().
    virtual bool code_direct(uint32_t index) { return page(index) != nullptr; }
    virtual uint8_t read8(uint32_t addr) = 0;
    virtual void write8(uint32_t addr, uint8_t value) = 0;

    virtual uint8_t in8(uint16_t port) = 0;
    virtual void out8(uint16_t port, uint8_t value) = 0;
    virtual uint16_t in16(uint16_t port) {
        return uint16_t(in8(port) | in8(uint16_t(port + 1)) << 8);
    }
    virtual void out16(uint16_t port, uint16_t value) {
        out8(port, uint8_t(value));
        out8(uint16_t(port + 1), uint8_t(value >> 8));
    }

    // The INTR line, and the acknowledge cycle that takes the vector.
    virtual bool intr() { return false; }
    virtual uint8_t inta() { return 0xFF; }

    // `clocks` processor clocks have passed since the last call.
    virtual void elapse(uint64_t clocks) { (void)clocks; }
    // How many clocks the processor may run before it must report them
    // (the next event on the clock); UINT64_MAX when nothing will happen.
    virtual uint64_t clocks_to_next_event() { return UINT64_MAX; }

    // Entering CS:IP on a page that is not code_direct: when the host has
    // code there, runs it and returns true; the processor then returns
    // from it as IRET does.
    virtual bool host_code(uint16_t cs, uint16_t ip) {
        (void)cs;
        (void)ip;
        return false;
    }
};

// Register numbers as the instruction encoding has them.
enum Reg16 { AX, CX, DX, BX, SP, BP, SI, DI };
enum SegReg { ES, CS, SS, DS };

struct CpuRegs {
    uint16_t r[8] = {};   // AX CX DX BX SP BP SI DI
    uint16_t seg[4] = {}; // ES CS SS DS
    uint16_t ip = 0;
    uint16_t flags = 0x0002;
};

// FLAGS bits.
enum : uint16_t {
    kCF = 0x0001,
    kPF = 0x0004,
    kAF = 0x0010,
    kZF = 0x0040,
    kSF = 0x0080,
    kTF = 0x0100,
    kIF = 0x0200,
    kDF = 0x0400,
    kOF = 0x0800,
};

class Cpu8086 {
  public:
    enum class Stop {
        None,
        Halt,       // HLT that nothing can end
        Breakpoint, // reached the CS:IP given to run_until
        Limit,      // the instruction limit
        Undefined,  // strict mode: an opcode outside the processor's set
        Shutdown,   // the 80286 shut down (a fault while taking a fault)
        Requested,  // request_stop() (the program exited)
    };

    explicit Cpu8086(CpuBus &bus, CpuModel model = CpuModel::i80286);

    CpuModel model() const { return model_; }
    void set_model(CpuModel m);
    bool strict() const { return strict_; }
    void set_strict(bool s) { strict_ = s; }
    // A20 open: linear addresses above 1 MiB reach the memory there (80286).
    void set_a20(bool open);

    // The state at reset: CS:IP FFFF:0000 (the 80286 starts at F000:FFF0,
    // the same address), flags clear, other registers 0.
    void reset();
    CpuRegs &regs() { return r_; }
    const CpuRegs &regs() const { return r_; }
    // FLAGS as PUSHF stores them (bits 12-15 as the processor reads them).
    uint16_t flags() const;

    // Runs until a stop, or `max_instructions` more instructions.
    Stop run(uint64_t max_instructions = UINT64_MAX);
    // As run(), and stops when CS:IP reaches `cs:ip` at an instruction
    // boundary.
    Stop run_until(uint16_t cs, uint16_t ip, uint64_t max_instructions = UINT64_MAX);
    // Ends run() at the next instruction boundary (from host code).
    void request_stop();
    Stop last_stop() const { return stop_; }
    // For Stop::Undefined and Stop::Shutdown: what happened, e.g.
    // "undefined opcode 0F B6 C0 at 1000:0156 on the 80286".
    const std::string &stop_message() const { return message_; }

    // Enters the interrupt handler of vector `n` as INT n does.
    void interrupt(uint8_t n);
    // Runs the real-mode handler at seg:off to its IRET, as an interrupt
    // (clear_if: flags saved, IF and TF cleared) or as PUSHF; CALL FAR
    // (flags saved, IF left as it is), then returns to the caller (host
    // code in the middle of an instruction boundary).
    void call_handler(uint16_t seg, uint16_t off, bool clear_if);
    // Host code that a vector entered returns its carry flag to the caller
    // through the flags that IRET will restore.
    void set_return_flag(uint16_t flag, bool on);

    // Reads the page table from the bus: once the bus is ready (the
    // constructor asks the bus nothing), and again whenever it changes.
    void memory_map_changed();

    uint64_t instructions() const { return instructions_; }
    uint64_t clocks() const { return clocks_; }
    // The instruction being executed (its first prefix): where a port
    // access, a fault or a stop happened.
    uint16_t insn_cs() const { return start_cs_; }
    uint16_t insn_ip() const { return start_ip_; }
    // From host code: continue at seg:off instead of returning from it.
    void host_jump(uint16_t seg, uint16_t off);

  private:
    struct Fault {
        uint8_t vector;
    };

    // --- memory --------------------------------------------------------
    uint32_t lin(int seg, uint16_t off) const {
        return (uint32_t(r_.seg[seg]) * 16 + off) & amask_;
    }
    uint8_t rd8(uint32_t a) {
        uint8_t *p = pages_[a >> CpuBus::kPageBits];
        return p ? p[a & kPageMask] : bus_.read8(a);
    }
    void wr8(uint32_t a, uint8_t v) {
        uint8_t *p = pages_[a >> CpuBus::kPageBits];
        if (p)
            p[a & kPageMask] = v;
        else
            bus_.write8(a, v);
    }
    uint8_t rd8(int seg, uint16_t off) { return rd8(lin(seg, off)); }
    void wr8(int seg, uint16_t off, uint8_t v) { wr8(lin(seg, off), v); }
    uint16_t rd16(int seg, uint16_t off) {
        uint32_t a = lin(seg, off);
        uint8_t *p = pages_[a >> CpuBus::kPageBits];
        uint32_t o = a & kPageMask;
        if (p && o != kPageMask && off != 0xFFFF) return uint16_t(p[o] | p[o + 1] << 8);
        return rd16_slow(seg, off);
    }
    void wr16(int seg, uint16_t off, uint16_t v) {
        uint32_t a = lin(seg, off);
        uint8_t *p = pages_[a >> CpuBus::kPageBits];
        uint32_t o = a & kPageMask;
        if (p && o != kPageMask && off != 0xFFFF) {
            p[o] = uint8_t(v);
            p[o + 1] = uint8_t(v >> 8);
            return;
        }
        wr16_slow(seg, off, v);
    }
    uint16_t rd16_slow(int seg, uint16_t off);
    void wr16_slow(int seg, uint16_t off, uint16_t v);

    // --- instruction stream ---------------------------------------------
    // Within a page of RAM the instruction's bytes are read through a
    // pointer (fp_); elsewhere byte by byte through the page table.
    uint8_t fetch8() {
        r_.ip++;
        if (fp_) return *fp_++;
        slow_fetched_++;
        return rd8(lin(CS, uint16_t(r_.ip - 1)));
    }
    unsigned fetched() const { return unsigned((fp_ ? fp_ - fp_begin_ : 0) + slow_fetched_); }
    uint16_t fetch16() {
        uint16_t lo = fetch8();
        return uint16_t(lo | fetch8() << 8);
    }

    // --- registers -------------------------------------------------------
    uint8_t &reg8(int n) { return reinterpret_cast<uint8_t *>(r_.r)[(n & 3) * 2 + (n >> 2)]; }
    uint16_t &reg16(int n) { return r_.r[n]; }

    // --- ModR/M ------------------------------------------------------------
    void decode_modrm();
    uint8_t rm8();
    uint16_t rm16();
    void set_rm8(uint8_t v);
    void set_rm16(uint16_t v);

    // --- flags -------------------------------------------------------------
    bool cf() const { return r_.flags & kCF; }
    void setf(uint16_t f, bool on) { r_.flags = on ? (r_.flags | f) : (r_.flags & ~f); }
    void szp8(uint8_t v);
    void szp16(uint16_t v);
    uint8_t alu8(int op, uint8_t a, uint8_t b);
    uint16_t alu16(int op, uint16_t a, uint16_t b);
    uint8_t inc8(uint8_t v, int d);
    uint16_t inc16(uint16_t v, int d);
    uint16_t shift(int op, uint16_t v, unsigned count, bool word);
    bool condition(int cc) const;

    // --- stack and control ----------------------------------------------
    void push(uint16_t v) {
        r_.r[SP] -= 2;
        wr16(SS, r_.r[SP], v);
    }
    uint16_t pop() {
        uint16_t v = rd16(SS, r_.r[SP]);
        r_.r[SP] += 2;
        return v;
    }
    void load_flags(uint16_t f);
    void enter_interrupt(uint8_t n);
    void iret();
    void jump_taken() { m_pending_ = true; }
    void fault(uint8_t n) { throw Fault{n}; }
    void divide_error();
    void take_fault(uint8_t vector);

    // --- instructions -------------------------------------------------------
    void step();
    uint8_t prefixes(uint8_t op);
    void execute(uint8_t op);
    void group_80(uint8_t op);
    void group_shift(uint8_t op);
    void group_f6(uint8_t op);
    void group_fe(uint8_t op);
    void string_op(uint8_t op);
    void bcd(uint8_t op);
    void ext286(uint8_t op);
    void undefined();
    bool is286() const { return model_ == CpuModel::i80286; }

    // The clocks of an instruction: the 8086 figure (on the 8088 plus 4
    // per word transferred), or the 80286 figure.
    void clk(unsigned c86, unsigned c286, unsigned word_transfers = 0) {
        if (is286())
            clocks_ += c286;
        else
            clocks_ += c86 + (model_ == CpuModel::i8088 ? 4 * word_transfers : 0);
    }
    // The same for a memory operand just decoded: with its EA clocks.
    void clk_m(unsigned c86, unsigned c286, unsigned word_transfers = 0) {
        clk(c86, c286, word_transfers);
        clocks_ += is286() ? ea286_ : ea86_;
    }
    // The same, for a form with a register operand (no EA clocks).
    void clk_r(unsigned c86, unsigned c286) { clocks_ += is286() ? c286 : c86; }
    // Register form or memory form, by the ModR/M just decoded.
    void clk_rm(unsigned r86, unsigned m86, unsigned r286, unsigned m286, unsigned wt = 0) {
        if (mod_ == 3)
            clk_r(r86, r286);
        else
            clk_m(m86, m286, wt);
    }

    Stop run_loop(bool until, uint16_t cs, uint16_t ip, uint64_t max);
    void sync_time();
    void halt();
    void port_done() { limit_ = 0; }

    static constexpr uint32_t kPageMask = (1u << CpuBus::kPageBits) - 1;

    CpuBus &bus_;
    CpuModel model_;
    bool strict_ = true;
    uint32_t amask_ = 0xFFFFF;
    CpuRegs r_;
    uint8_t *pages_[CpuBus::kPages];
    bool code_direct_[CpuBus::kPages];

    // The instruction being executed.
    uint16_t start_ip_ = 0, start_sp_ = 0, start_cs_ = 0;
    int seg_override_ = -1;
    int rep_ = 0; // 0, 0xF2 (REPNE) or 0xF3 (REP/REPE)
    uint8_t modrm_ = 0;
    int mod_ = 0, reg_ = 0, rm_ = 0;
    int ea_seg_ = DS;
    uint16_t ea_off_ = 0;
    unsigned ea86_ = 0, ea286_ = 0;
    bool m_pending_ = false;

    uint64_t instructions_ = 0, clocks_ = 0, reported_ = 0;
    uint64_t limit_ = 0; // the inner loop runs while clocks_ < limit_
    bool inhibit_ = false;
    bool halted_ = false;
    int depth_ = 0; // call_handler nesting
    bool host_jumped_ = false;
    const uint8_t *fp_ = nullptr, *fp_begin_ = nullptr;
    unsigned slow_fetched_ = 0;
    Stop stop_ = Stop::None;
    std::string message_;
};

// A processor over 1 MiB (and 64 KiB) of plain memory, for tests: load a
// flat binary, set registers, run, read back registers, flags, memory and
// the port accesses.
//
//   sim::CpuHarness h(sim::CpuModel::i8086);
//   h.load(0x1000, 0x0100, bytes);          // also sets CS:IP = 1000:0100
//   h.regs().r[sim::AX] = 0x1234;
//   h.on_in = [](uint16_t port, bool word) -> uint16_t { return 0x42; };
//   sim::Cpu8086::Stop s = h.run();          // HLT (with nothing to wake it)
//   h.regs().r[sim::BX]; h.flags(); h.peek16(0x1000, 0x200); h.ports;
//
// After load(), DS = ES = SS = CS = the segment and SP = 0xFFFE, IF set
// (flags 0x0202). run() stops at HLT when no interrupt can end it (none
// can unless raise_irq() was called), at the instruction limit, at an
// undefined opcode in strict mode; run_until() also at a CS:IP. The vector
// table is plain memory: set vectors with poke16 or set_vector.
class CpuHarness : public CpuBus {
  public:
    struct PortAccess {
        bool write;
        bool word;
        uint16_t port;
        uint16_t value;
        uint16_t cs, ip; // the instruction that made the access
        bool operator==(const PortAccess &) const = default;
    };

    explicit CpuHarness(CpuModel model = CpuModel::i80286);

    Cpu8086 cpu;
    CpuRegs &regs() { return cpu.regs(); }
    uint16_t flags() const { return cpu.flags(); }

    void load(uint16_t seg, uint16_t off, const std::vector<uint8_t> &bytes);
    void load(uint16_t seg, uint16_t off, const void *data, size_t n);
    // Loads a file; false when it cannot be read.
    bool load_file(uint16_t seg, uint16_t off, const std::string &path);
    Cpu8086::Stop run(uint64_t max_instructions = 10'000'000) { return cpu.run(max_instructions); }
    Cpu8086::Stop run_until(uint16_t cs, uint16_t ip, uint64_t max_instructions = 10'000'000) {
        return cpu.run_until(cs, ip, max_instructions);
    }

    uint8_t peek8(uint16_t seg, uint16_t off) const { return mem_[linear(seg, off)]; }
    uint16_t peek16(uint16_t seg, uint16_t off) const {
        return uint16_t(peek8(seg, off) | peek8(seg, uint16_t(off + 1)) << 8);
    }
    void poke8(uint16_t seg, uint16_t off, uint8_t v) { mem_[linear(seg, off)] = v; }
    void poke16(uint16_t seg, uint16_t off, uint16_t v) {
        poke8(seg, off, uint8_t(v));
        poke8(seg, uint16_t(off + 1), uint8_t(v >> 8));
    }
    void set_vector(uint8_t n, uint16_t seg, uint16_t off) {
        poke16(0, uint16_t(n * 4), off);
        poke16(0, uint16_t(n * 4 + 2), seg);
    }
    uint8_t *memory() { return mem_.data(); } // linear, 0x110000 bytes

    // Every port access, in order.
    std::vector<PortAccess> ports;
    // Answers port reads (default: nothing decodes the port, 0xFF/0xFFFF).
    std::function<uint16_t(uint16_t port, bool word)> on_in;
    // Asserts INTR with `vector` until it is acknowledged.
    void raise_irq(uint8_t vector) {
        irq_ = true;
        irq_vector_ = vector;
    }

    // CpuBus
    uint8_t *page(uint32_t index) override;
    uint8_t read8(uint32_t) override { return 0xFF; }
    void write8(uint32_t, uint8_t) override {}
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    uint16_t in16(uint16_t port) override;
    void out16(uint16_t port, uint16_t value) override;
    bool intr() override { return irq_; }
    uint8_t inta() override {
        irq_ = false;
        return irq_vector_;
    }

  private:
    static uint32_t linear(uint16_t seg, uint16_t off) { return uint32_t(seg) * 16 + off; }
    std::vector<uint8_t> mem_;
    bool irq_ = false;
    uint8_t irq_vector_ = 0;
};

} // namespace sim
