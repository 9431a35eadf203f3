/*
 * Keeps the board's registers in arrays and works out the interrupt line and the shared memory
 * window from the configuration set. reset() fills the arrays from the settings; port writes then
 * change them and call update_irq() or memory_map_changed() where those may be affected. The
 * controller's interrupt output arrives through a hook and meets the board's enable bit and line
 * choice in update_irq().
 */
#include "smc_ultra.h"

#include "sim/machine.h"

#include <cstdio>
#include <stdexcept>

namespace sim {

namespace {
constexpr unsigned kControl = 0x00, kIcr = 0x01, kHwr = 0x04, kLaar = 0x05, kId = 0x07;
constexpr unsigned kPio = 0x08, kMemConfig = 0x0B, kIntEnable = 0x0C, kIrqConfig = 0x0D;
constexpr uint8_t kReset = 0x80, kMemEnable = 0x40, kSwitchSet = 0x80, kIen = 0x80;
constexpr uint8_t kBit16 = 0x01;
constexpr uint8_t kBoardId = 0x20;
constexpr uint8_t kRevision = 0x01;
constexpr uint32_t kLocalMemory = 0x10000;

constexpr int kIrqMap[8] = {0, 9, 3, 5, 7, 10, 11, 15};
constexpr uint32_t kRegions[4] = {0xC0000, 0xE0000, 0xFC0000, 0xFE0000};
constexpr int kPages[4] = {32, 64, 128, 255};
constexpr uint32_t kStep = 0x2000; // 8 KB steps, sixteen of them per region

// Bit 6 becomes bit 2 of the index and bits 3-2 become bits 1-0: 0x48 gives 4 | 2 = 6, which is
// IRQ 11.
int irq_index(uint8_t config) {
    return ((config & 0x40) >> 4) | ((config & 0x0C) >> 2);
}
} // namespace

// The inverse of irq_index(): IRQ 10 is entry 5, stored as 0x04 | 0x40 = 0x44.
int SmcUltra::irq_config(int irq) {
    if (irq == 2) irq = 9; // the same ISA line on an AT
    for (int i = 0; i < 8; i++)
        if (kIrqMap[i] == irq) return (i & 3) << 2 | (i & 4) << 4;
    return -1;
}

int SmcUltra::mem_config(uint32_t mem, int pages) {
    int size = -1;
    for (int i = 0; i < 4; i++)
        if (kPages[i] == pages) size = i;
    if (size < 0) return -1;
    for (int region = 0; region < 4; region++) {
        uint32_t first = kRegions[region];
        // The lower bound is tested first because the unsigned subtraction would wrap. 0xD0000
        // with 64 pages passes in region 0, eight steps up, and packs to 0x18.
        if (mem < first || mem - first >= 16 * kStep || (mem - first) % kStep) continue;
        return region << 6 | size << 4 | int((mem - first) / kStep);
    }
    return -1;
}

SmcUltra::SmcUltra(const Settings &s)
    : s_(s), ram_(kLocalMemory), nic_(Dp8390::buffer_hooks(
                                          ram_,
                                          [this](bool level) {
                                              nic_int_ = level;
                                              update_irq();
                                          },
                                          clock_hook()),
                                      *s.chip) {
    // Both settings are refused here because reset() narrows the same results to a byte, which
    // would turn -1 into 0xFF.
    if (irq_config(s.irq) < 0) throw std::invalid_argument("IRQ not in the board's table");
    if (mem_config(s.mem, s.pages) < 0) throw std::invalid_argument("memory not expressible");
}

std::string SmcUltra::describe() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s at 0x%X", s_.etherez ? "smc-etherez" : "smc-ultra", s_.port);
    return buf;
}

void SmcUltra::reset() {
    // What the board loads from its setup at power-on.
    regs_[kControl] = uint8_t((s_.mem >> 13) & 0x3F);
    regs_[kIcr] = kBit16;
    regs_[2] = regs_[3] = 0;
    regs_[kHwr] = 0;
    // 0xD0000 leaves 0x28 in the control register and 0x01 here. The control register's mask also
    // keeps its memory enable bit clear, so the window stays closed until software sets it.
    regs_[kLaar] = uint8_t((s_.mem >> 19) & 0x1F);
    regs_[6] = 0;
    regs_[kId] = uint8_t((s_.etherez ? 0x40 : 0x20) | kRevision);

    uint8_t sum = 0;
    for (int i = 0; i < 6; i++)
        sum = uint8_t(sum + (station_[i] = s_.mac[i]));
    station_[6] = kBoardId;
    // Address bytes that sum to 0x10 give 0xFF - 0x10 - 0x20 = 0xCF.
    station_[7] = uint8_t(0xFF - sum - kBoardId);

    for (uint8_t &r : alt_)
        r = 0;
    alt_[kPio - 8] = s_.pio ? 0x01 : 0x00;
    alt_[kMemConfig - 8] = uint8_t(mem_config(s_.mem, s_.pages));
    alt_[kIrqConfig - 8] = uint8_t(irq_config(s_.irq));

    nic_.reset();
    // The interrupt enable was cleared with the rest of alt_, so this lets go of a line still
    // driven from before.
    update_irq();
    memory_map_changed();
}

uint8_t SmcUltra::in8(uint16_t port) {
    unsigned off = unsigned(port - s_.port);
    if (off >= 0x10) return nic_.read(off - 0x10);
    if (off < 8) return regs_[off];
    return regs_[kHwr] & kSwitchSet ? alt_[off - 8] : station_[off - 8];
}

void SmcUltra::out8(uint16_t port, uint8_t v) {
    unsigned off = unsigned(port - s_.port);
    if (off >= 0x10) {
        nic_.write(off - 0x10, v);
        return;
    }
    switch (off) {
    case kControl:
        regs_[kControl] = v;
        nic_.set_reset(v & kReset);
        memory_map_changed();
        break;
    case kIcr:
        regs_[kIcr] = v | kBit16;
        break;
    case kHwr:
    case kLaar:
    case 6:
        regs_[off] = v;
        break;
    case 2:
    case 3:
    case kId:
        break;
    default: // 0x08..0x0F: the station-address set is read only
        if (regs_[kHwr] & kSwitchSet) {
            alt_[off - 8] = v;
            update_irq();
            memory_map_changed();
        }
        break;
    }
}

int SmcUltra::irq_line() const {
    int irq = kIrqMap[irq_index(alt_[kIrqConfig - 8])];
    return irq == 0 ? -1 : irq;
}

void SmcUltra::update_irq() {
    int line = nic_int_ && (alt_[kIntEnable - 8] & kIen) ? irq_line() : -1;
    if (line == driven_line_) return;
    // The old line is released before the new one is raised, so changing the IRQ setting with an
    // interrupt pending leaves no line stuck high.
    if (driven_line_ >= 0) set_irq(driven_line_, false);
    driven_line_ = line;
    if (line >= 0) set_irq(line, true);
}

uint32_t SmcUltra::mem_base() const {
    uint8_t c = alt_[kMemConfig - 8];
    // 0x18 gives 0xC0000 + 8 * 0x2000 = 0xD0000, undoing mem_config().
    return kRegions[c >> 6] + (c & 0x0F) * kStep;
}

uint32_t SmcUltra::mem_size() const {
    // The largest setting is 255 * 256 = 0xFF00 bytes, so the window never reaches the top 256
    // bytes of the 64 KB local memory.
    return uint32_t(kPages[(alt_[kMemConfig - 8] >> 4) & 3]) * 256;
}

// The shared memory answers while the control register enables it, unless
// the board runs in programmed-I/O mode.
MemRanges SmcUltra::mem_ranges() const {
    if (!(regs_[kControl] & kMemEnable) || alt_[kPio - 8]) return {};
    return {{mem_base(), mem_size()}};
}

uint8_t SmcUltra::mem_read(uint32_t addr) {
    return ram_[(addr - mem_base()) % kLocalMemory];
}

uint8_t *SmcUltra::mem_direct(uint32_t addr) {
    return &ram_[(addr - mem_base()) % kLocalMemory];
}

void SmcUltra::mem_write(uint32_t addr, uint8_t v) {
    ram_[(addr - mem_base()) % kLocalMemory] = v;
}

static std::unique_ptr<Device> make_smc(const DeviceConfig &c, bool etherez) {
    SmcUltra::Settings s;
    s.etherez = etherez;
    // The machine-file reader has checked every value against the board's
    // settings.
    s.port = uint16_t(c.integer("port"));
    s.irq = int(c.integer("irq"));
    s.pages = int(c.integer("pages"));
    s.mem = uint32_t(c.integer("mem"));
    s.mac = c.mac("mac");
    s.pio = c.boolean("pio");
    // The constructor dereferences this pointer to set up the controller, so it must not be null.
    s.chip = &Dp8390::configured_chip(c);
    return std::make_unique<SmcUltra>(s);
}

static const ModelRegistration smc_ultra_model("smc-ultra", [](const DeviceConfig &c) {
    return make_smc(c, false);
});
static const ModelRegistration smc_etherez_model("smc-etherez", [](const DeviceConfig &c) {
    return make_smc(c, true);
});

} // namespace sim
