// The processor fitted into the simulated PC: it runs a DOS program (.COM)
// or a boot floppy's code in the machine's memory, against its ports, its
// 8259s and its clock, with the BIOS and DOS services that such a program
// calls answered by the simulator's models.
//
// The services are host code at far addresses (Machine::install_code) that
// the vectors point to: the processor, entering such an address, runs the
// host function and returns from it as IRET does. The BIOS's (Bios) are the
// timer tick, the keyboard and the end-of-interrupt handlers; these add
// INT 10h (teletype, cursor, scrolling, the video mode as the BIOS data area
// holds it), INT 13h (reads of the floppy image), INT 16h (no key is ever
// waiting), INT 1Ah (the tick count), INT 19h and a jump to the reset entry
// (both end the run: the machine would start again), and DOS's INT 20h and
// INT 21h: output to handles 1 and 2, strings ($-terminated) and
// characters, the version, device information, files (none can be opened:
// there is no file system), get and set vector, exit. A DOS function not in
// this list stops the machine with a message naming it.
//
// Standard output goes to the DOS console (the screen) as the program
// writes it and to Machine::stdout_sink with DOS's CR LF given as LF, so
// that it reads as the host program's.
#pragma once

#include "cpu8086.h"
#include "machine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class PcProcessor : public CpuBus, public Processor {
  public:
    struct Options {
        CpuModel model = CpuModel::i80286;
        double mhz = 6.0;
        bool strict = true;
    };

    // The segment DOS loads the .COM at (its PSP), and where the floppy's
    // boot sector goes.
    static constexpr uint16_t kProgramSeg = 0x1000;

    PcProcessor(Machine &m, Options o);
    ~PcProcessor() override;
    PcProcessor(const PcProcessor &) = delete;
    PcProcessor &operator=(const PcProcessor &) = delete;

    Cpu8086 cpu;

    // Loads a .COM as DOS does: the PSP at kProgramSeg:0000 (INT 20h at its
    // start, an empty command tail), the program at 0100h, all segment
    // registers the PSP's, SP at the top of the segment with a 0 word on
    // the stack (a near RET ends the program through INT 20h).
    void load_com(const std::vector<uint8_t> &program);
    // Boots a floppy image as the BIOS does: its first sector at 0000:7C00,
    // entered with DL = 0 (drive A:); INT 13h reads its sectors.
    void boot_floppy(std::vector<uint8_t> image);

    // Runs to the program's exit and returns its exit status. Throws
    // MachineFault when the processor stops otherwise (strict mode, a HLT
    // that nothing ends, a shutdown).
    int run();

    // CpuBus
    uint8_t *page(uint32_t index) override;
    bool code_direct(uint32_t index) override;
    uint8_t read8(uint32_t addr) override { return m_.mem_read8(addr & 0xFFFFF); }
    void write8(uint32_t addr, uint8_t v) override { m_.mem_write8(addr & 0xFFFFF, v); }
    uint8_t in8(uint16_t port) override { return m_.in8(port); }
    void out8(uint16_t port, uint8_t v) override { m_.out8(port, v); }
    uint16_t in16(uint16_t port) override { return m_.in16(port); }
    void out16(uint16_t port, uint16_t v) override { m_.out16(port, v); }
    bool intr() override { return m_.interrupt_requested(); }
    uint8_t inta() override { return m_.acknowledge_interrupt(); }
    void elapse(uint64_t clocks) override;
    uint64_t clocks_to_next_event() override;
    bool host_code(uint16_t cs, uint16_t ip) override { return m_.run_installed_code(far(cs, ip)); }

    // Processor
    void run_handler(farptr_t addr, bool clear_interrupt_flag) override;
    farptr_t instruction_address() const override { return far(cpu.insn_cs(), cpu.insn_ip()); }

  private:
    void install(uint8_t vector, uint16_t off, void (PcProcessor::*service)());
    void video();
    void disk();
    void keyboard();
    void boot_again();
    void time_of_day();
    void dos_exit0();
    void dos();
    [[noreturn]] void unmodelled(const char *what);
    // Standard output of the program: the screen, and the host's output
    // with CR LF as LF.
    void write_out(const uint8_t *data, size_t n, bool to_stderr);
    void end_program(int status);
    uint16_t &reg(int r) { return cpu.regs().r[r]; }
    uint8_t reg8(int n) {
        return reinterpret_cast<uint8_t *>(cpu.regs().r)[(n & 3) * 2 + (n >> 2)];
    }
    void set_reg8(int n, uint8_t v) {
        reinterpret_cast<uint8_t *>(cpu.regs().r)[(n & 3) * 2 + (n >> 2)] = v;
    }
    uint32_t linear(uint16_t seg, uint16_t off) const { return uint32_t(seg) * 16 + off; }

    Machine &m_;
    uint64_t hz_;
    uint64_t frac_ = 0; // clocks * 1e9 not yet turned into whole ns (below hz_)
    std::vector<uint8_t> floppy_;
    int exit_status_ = 0;
    bool pending_cr_ = false; // a CR held back: the next byte may be its LF
};

} // namespace sim
