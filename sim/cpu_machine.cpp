#include "cpu_machine.h"

#include <cmath>
#include <cstdio>

namespace sim {

namespace {
constexpr uint16_t kBiosSeg = 0xF000;
// Where the services are, in the BIOS segment (the AT BIOS's own entry
// points where it has them; DOS's entries are modelled in the BIOS
// segment too).
constexpr uint16_t kVideo = 0xF065;
constexpr uint16_t kDisk = 0xEC59;
constexpr uint16_t kKeyboardService = 0xE82E;
constexpr uint16_t kBoot = 0xE6F2;
constexpr uint16_t kTimeOfDay = 0xFE6E;
constexpr uint16_t kDosExit = 0xD000;
constexpr uint16_t kDos = 0xD010;
constexpr uint64_t kNsPerSecond = 1'000'000'000;
// Clock counts below this turn into nanoseconds in 64 bits.
constexpr uint64_t kWide = 10'000'000'000;
} // namespace

PcProcessor::PcProcessor(Machine &m, Options o)
    : cpu(*this, o.model), m_(m), hz_(uint64_t(std::llround(o.mhz * 1e6))) {
    if (hz_ == 0) hz_ = 1;
    cpu.set_strict(o.strict);
    install(0x10, kVideo, &PcProcessor::video);
    install(0x13, kDisk, &PcProcessor::disk);
    install(0x16, kKeyboardService, &PcProcessor::keyboard);
    install(0x19, kBoot, &PcProcessor::boot_again);
    install(0x1A, kTimeOfDay, &PcProcessor::time_of_day);
    install(0x20, kDosExit, &PcProcessor::dos_exit0);
    install(0x21, kDos, &PcProcessor::dos);
    // The reset entry (FFFF:0000, which the 80286's F000:FFF0 is too): a
    // program that restarts the machine ends the run, as INT 19h does.
    for (farptr_t reset : {far(0xFFFF, 0x0000), far(0xF000, 0xFFF0)})
        m_.install_code(reset, [this] { end_program(0); });
    m_.set_processor(this);
    cpu.memory_map_changed();
}

PcProcessor::~PcProcessor() {
    m_.set_processor(nullptr);
}

void PcProcessor::install(uint8_t vector, uint16_t off, void (PcProcessor::*service)()) {
    m_.set_vector(vector, far(kBiosSeg, off));
    m_.install_code(far(kBiosSeg, off), [this, service] { (this->*service)(); });
}

// --- the bus ---------------------------------------------------------------------

// RAM is read and written directly; everything above it (the boards'
// memory, the BIOS segment) through the machine's memory map.
uint8_t *PcProcessor::page(uint32_t index) {
    uint32_t a = index << kPageBits;
    if (a >= 0xA0000) return nullptr;
    return m_.direct_memory(a, 1u << kPageBits);
}

bool PcProcessor::code_direct(uint32_t index) {
    uint32_t a = index << kPageBits;
    return page(index) && !m_.has_installed_code(a, a + (1u << kPageBits));
}

// Clocks become nanoseconds at the clock rate; the remainder is carried.
// (In 64 bits while the products fit, as they do for anything but waits
// of many seconds.)
void PcProcessor::elapse(uint64_t clocks) {
    Time ns;
    if (clocks < kWide) {
        uint64_t f = frac_ + clocks * kNsPerSecond;
        ns = Time(f / hz_);
        frac_ = f % hz_;
    } else {
        unsigned __int128 f = frac_ + (unsigned __int128)clocks * kNsPerSecond;
        ns = Time(f / hz_);
        frac_ = uint64_t(f % hz_);
    }
    m_.advance(ns);
}

uint64_t PcProcessor::clocks_to_next_event() {
    Time next = m_.clock().next_event();
    if (next == INT64_MAX) return UINT64_MAX;
    Time now = m_.now();
    if (next <= now) return 0;
    uint64_t delta = uint64_t(next - now);
    if (delta < UINT64_MAX / hz_) {
        uint64_t need = delta * hz_;
        need = need > frac_ ? need - frac_ : 0;
        return (need + kNsPerSecond - 1) / kNsPerSecond;
    }
    unsigned __int128 need = (unsigned __int128)delta * hz_ - frac_;
    return uint64_t((need + kNsPerSecond - 1) / kNsPerSecond);
}

void PcProcessor::run_handler(farptr_t addr, bool clear_interrupt_flag) {
    cpu.call_handler(uint16_t(addr >> 16), uint16_t(addr), clear_interrupt_flag);
}

// --- loading and running -------------------------------------------------------------

void PcProcessor::load_com(const std::vector<uint8_t> &program) {
    uint32_t psp = linear(kProgramSeg, 0);
    for (uint32_t i = 0; i < 0x100; i++)
        m_.mem_write8(psp + i, 0);
    m_.mem_write8(psp, 0xCD); // INT 20h
    m_.mem_write8(psp + 1, 0x20);
    m_.mem_write16(psp + 2, 0xA000); // the segment after the program's memory
    m_.mem_write8(psp + 0x80, 0);    // the command tail: empty
    m_.mem_write8(psp + 0x81, 0x0D);
    for (size_t i = 0; i < program.size() && 0x100 + i < 0x10000; i++)
        m_.mem_write8(psp + 0x100 + uint32_t(i), program[i]);
    CpuRegs &r = cpu.regs();
    r = CpuRegs{};
    for (uint16_t &s : r.seg)
        s = kProgramSeg;
    r.ip = 0x100;
    r.r[SP] = 0xFFFE;
    m_.mem_write16(linear(kProgramSeg, 0xFFFE), 0);
    r.flags = 0x0202;
}

void PcProcessor::boot_floppy(std::vector<uint8_t> image) {
    floppy_ = std::move(image);
    for (uint32_t i = 0; i < 512; i++)
        m_.mem_write8(0x7C00 + i, i < floppy_.size() ? floppy_[i] : 0);
    CpuRegs &r = cpu.regs();
    r = CpuRegs{};
    r.ip = 0x7C00;
    r.r[SP] = 0x0400;
    r.r[DX] = 0; // the boot drive: A:
    r.flags = 0x0202;
}

int PcProcessor::run() {
    for (;;) {
        Cpu8086::Stop s = cpu.run();
        switch (s) {
        case Cpu8086::Stop::Requested:
            return exit_status_;
        case Cpu8086::Stop::Halt: {
            char buf[96];
            std::snprintf(buf, sizeof buf, "%s at %04X:%04X", cpu.stop_message().c_str(),
                          cpu.regs().seg[CS], uint16_t(cpu.regs().ip - 1));
            throw MachineFault(buf);
        }
        case Cpu8086::Stop::Undefined:
        case Cpu8086::Stop::Shutdown:
            throw MachineFault(cpu.stop_message());
        default:
            break;
        }
    }
}

void PcProcessor::end_program(int status) {
    exit_status_ = status;
    cpu.request_stop();
}

void PcProcessor::unmodelled(const char *what) {
    const CpuRegs &r = cpu.regs();
    // The caller's address is on the stack, where INT put it.
    uint16_t ip = m_.mem_read16(linear(r.seg[SS], r.r[SP]));
    uint16_t cs = m_.mem_read16(linear(r.seg[SS], uint16_t(r.r[SP] + 2)));
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s (AX=%04X) called at %04X:%04X is not modelled", what,
                  r.r[AX], cs, uint16_t(ip - 2));
    throw MachineFault(buf);
}

void PcProcessor::write_out(const uint8_t *data, size_t n, bool to_stderr) {
    std::string out;
    out.reserve(n + 1);
    for (size_t i = 0; i < n; i++) {
        char c = char(data[i]);
        m_.console().write(c);
        if (pending_cr_ && c != '\n') out += '\r';
        pending_cr_ = c == '\r';
        if (!pending_cr_) out += c;
    }
    if (to_stderr)
        std::fwrite(out.data(), 1, out.size(), stderr);
    else if (m_.stdout_sink && !out.empty())
        m_.stdout_sink(out.data(), out.size());
}

// --- BIOS services ---------------------------------------------------------------------

void PcProcessor::video() {
    uint8_t ah = reg8(4), al = reg8(0);
    uint32_t text = uint32_t(m_.active_text_segment()) * 16;
    switch (ah) {
    case 0x00: // set the mode: the screen is cleared
        m_.console().clear();
        break;
    case 0x02: // set the cursor: DH row, DL column
        m_.console().set_cursor(reg8(6), reg8(2));
        break;
    case 0x03: // get the cursor
        set_reg8(6, uint8_t(m_.console().row()));
        set_reg8(2, uint8_t(m_.console().col()));
        reg(CX) = 0x0607;
        break;
    case 0x06:   // scroll the window CH,CL-DH,DL up by AL lines (0: blank it)
    case 0x07: { // down
        int top = reg8(5), left = reg8(1), bottom = reg8(6), right = reg8(2);
        if (bottom > 24) bottom = 24;
        if (right > 79) right = 79;
        int rows = bottom - top + 1, lines = al;
        if (lines == 0 || lines > rows) lines = rows;
        uint16_t blank = uint16_t(reg8(7) << 8 | ' ');
        auto cell = [&](int y, int x) { return text + uint32_t(y * 80 + x) * 2; };
        for (int i = 0; i < rows; i++) {
            int y = ah == 0x06 ? top + i : bottom - i;
            int from = ah == 0x06 ? y + lines : y - lines;
            for (int x = left; x <= right; x++) {
                bool inside = ah == 0x06 ? from <= bottom : from >= top;
                m_.mem_write16(cell(y, x), inside ? m_.mem_read16(cell(from, x)) : blank);
            }
        }
        break;
    }
    case 0x0E: { // teletype: the floppy's output
        uint8_t c = al;
        write_out(&c, 1, false);
        break;
    }
    case 0x0F: // the mode, the columns, the page
        set_reg8(0, m_.mem_read8(0x449));
        set_reg8(4, uint8_t(m_.mem_read16(0x44A)));
        set_reg8(7, 0);
        break;
    default: // what no program here uses; the BIOS returns
        break;
    }
}

// The floppy image as a 1.44 MB, 1.2 MB, 720 KB or 360 KB disk, by its size.
void PcProcessor::disk() {
    uint8_t ah = reg8(4);
    auto done = [&](uint8_t status) {
        set_reg8(4, status);
        cpu.set_return_flag(kCF, status != 0);
    };
    unsigned spt = 18, heads = 2;
    size_t size = floppy_.size();
    if (size <= 737280) // 360 KB and 720 KB: 9 sectors a track
        spt = 9;
    else if (size <= 1228800)
        spt = 15;
    if (floppy_.empty() || reg8(2) != 0) return done(0x80); // no such drive: time-out
    switch (ah) {
    case 0x00:
        return done(0);
    case 0x02: {
        unsigned count = reg8(0), sector = reg8(1) & 0x3F, head = reg8(6);
        unsigned cyl = reg8(5) | (reg8(1) & 0xC0) << 2;
        if (sector == 0 || sector > spt || head >= heads) return done(0x04);
        size_t lba = (size_t(cyl) * heads + head) * spt + sector - 1;
        uint16_t es = cpu.regs().seg[ES], bx = reg(BX);
        for (unsigned s = 0; s < count; s++, lba++) {
            if ((lba + 1) * 512 > size) {
                set_reg8(0, uint8_t(s));
                return done(0x04);
            }
            for (unsigned i = 0; i < 512; i++)
                m_.mem_write8(linear(es, uint16_t(bx + s * 512 + i)), floppy_[lba * 512 + i]);
        }
        return done(0);
    }
    default:
        return done(0x01); // invalid function
    }
}

// No key is ever waiting; a read returns at once with none (AX = 0), as
// the host program's BIOS does.
void PcProcessor::keyboard() {
    uint8_t ah = reg8(4);
    if (ah == 0x01 || ah == 0x11) {
        cpu.set_return_flag(kZF, true);
        return;
    }
    if (ah == 0x00 || ah == 0x10) reg(AX) = 0;
}

void PcProcessor::boot_again() {
    end_program(0);
}

void PcProcessor::time_of_day() {
    if (reg8(4) != 0x00) return;
    uint32_t t = m_.bios_ticks();
    reg(CX) = uint16_t(t >> 16);
    reg(DX) = uint16_t(t);
    set_reg8(0, m_.mem_read8(0x470));
    m_.mem_write8(0x470, 0);
}

// --- DOS ---------------------------------------------------------------------------------

void PcProcessor::dos_exit0() {
    end_program(0);
}

void PcProcessor::dos() {
    CpuRegs &r = cpu.regs();
    uint8_t ah = reg8(4), al = reg8(0);
    auto fail = [&](uint16_t error) {
        reg(AX) = error;
        cpu.set_return_flag(kCF, true);
    };
    auto ok = [&] { cpu.set_return_flag(kCF, false); };
    switch (ah) {
    case 0x02: { // one character, DL
        uint8_t c = reg8(2);
        write_out(&c, 1, false);
        set_reg8(0, c);
        return;
    }
    case 0x09: { // the string at DS:DX up to '$'
        std::vector<uint8_t> s;
        for (uint16_t off = reg(DX); s.size() < 0x10000; off++) {
            uint8_t c = m_.mem_read8(linear(r.seg[DS], off));
            if (c == '$') break;
            s.push_back(c);
        }
        write_out(s.data(), s.size(), false);
        set_reg8(0, '$');
        return;
    }
    case 0x25: // set vector AL to DS:DX
        m_.set_vector(al, far(r.seg[DS], reg(DX)));
        return;
    case 0x30: // version: 5.0
        reg(AX) = 0x0005;
        reg(BX) = 0;
        reg(CX) = 0;
        return;
    case 0x35: { // get vector AL in ES:BX
        farptr_t v = m_.vector(al);
        r.seg[ES] = uint16_t(v >> 16);
        reg(BX) = uint16_t(v);
        return;
    }
    case 0x3C: // create or open a file: there is no file system
    case 0x3D:
        return fail(0x05); // access denied
    case 0x3E:
        if (reg(BX) <= 4) return ok();
        return fail(0x06); // invalid handle
    case 0x40: {           // write CX bytes at DS:DX to handle BX
        uint16_t h = reg(BX), n = reg(CX);
        if (h != 1 && h != 2) return fail(0x06);
        std::vector<uint8_t> data(n);
        for (uint16_t i = 0; i < n; i++)
            data[i] = m_.mem_read8(linear(r.seg[DS], uint16_t(reg(DX) + i)));
        write_out(data.data(), n, h == 2);
        reg(AX) = n;
        return ok();
    }
    case 0x44: // device information of handle BX: the console
        if (al != 0x00) break;
        if (reg(BX) > 4) return fail(0x06);
        reg(DX) = 0x80D3; // a device: the console, standard input and output
        return ok();
    case 0x4C:
        return end_program(al);
    default:
        break;
    }
    char what[40];
    std::snprintf(what, sizeof what, "DOS function %02Xh", ah);
    unmodelled(what);
}

} // namespace sim
