#include "wd80x3.h"

#include "sim/machine.h"

#include <cstdio>

namespace sim {

namespace {
// WD8003 and WD8013 registers.
constexpr unsigned kMsr = 0, kIcr = 1, kIrr = 4, kLaar = 5;
constexpr uint8_t kMsrAddress = 0x3F, kMsrEnable = 0x40, kMsrReset = 0x80;
constexpr uint8_t kIcrWidth = 0x01, kIcrIrq = 0x04;
constexpr uint8_t kIrrIrq = 0x60;
constexpr uint8_t kLaarAddress = 0x1F;
// PDI8023 registers.
constexpr unsigned kPdiModel = 2, kPdiConfig = 5;

// IRQ lines by the index that the WD configuration bits form.
constexpr int kWdIrqs[8] = {9, 3, 5, 7, 10, 11, 15, 4};

// Board type bytes of the address ROM.
constexpr uint8_t kTypeWd8003 = 0x03, kTypeWd8013 = 0x27, kTypePdi = 0x00;

int wd_irq_index(int irq, int indexes) {
    if (irq == 2) irq = 9; // the IRQ 2 pin is the AT's IRQ 9
    for (int i = 0; i < indexes; i++)
        if (kWdIrqs[i] == irq) return i;
    return -1;
}

// PDI configuration bits 5-7: 0..6 for IRQ 1..7, 7 for IRQ 10.
int pdi_irq_bits(int irq) {
    if (irq == 9) irq = 2;
    if (irq >= 1 && irq <= 7) return irq - 1;
    return irq == 10 ? 7 : -1;
}

bool is_old(const Wd80x3::Config &c) {
    return c.model == Wd80x3::Model::Wd8003 && c.old;
}
} // namespace

// The machine-file reader checks each key against the settings of the
// board type; what depends on two keys is checked here: the old WD8003's
// jumpers against the newer one's registers, and the memory of a WD8013
// in an 8-bit slot.
std::optional<Wd80x3::Refusal> Wd80x3::check(const Config &c) {
    if (c.model == Model::Wd8003) {
        if (c.old) {
            if (c.irq != 9 && (c.irq < 2 || c.irq > 7))
                return Refusal{"irq", "the old WD8003 can be jumpered to IRQ 2/9 and 3 to 7"};
            if (c.mem != 0xD0000)
                return Refusal{"mem", "the old WD8003's shared memory is fixed at 0xD0000"};
        } else if (wd_irq_index(c.irq, 4) < 0) {
            return Refusal{"irq", "the WD8003 can be set to IRQ 2/9, 3, 5 or 7"};
        }
    }
    // Address lines 20-23 are on the 16-bit connector.
    if (c.model == Model::Wd8013 && c.slot == 8 && c.mem >= 0x100000)
        return Refusal{"mem", "in an 8-bit slot the board's memory must be below 1 MB"};
    return std::nullopt;
}

Wd80x3::Wd80x3(const Config &c)
    : c_(c), ram_(c.model == Model::Wd8013 || (c.model == Model::Pdi8023 && c.model_code == 0x0A)
                      ? 0x4000
                      : 0x2000),
      nic_({[this](uint16_t a) { return ram_[a % ram_.size()]; },
            [this](uint16_t a, uint8_t v) { ram_[a % ram_.size()] = v; },
            [this](bool level) { set_irq(c_.irq, level); }, clock_hook()},
           *c.chip) {
    uint8_t sum = 0;
    for (int i = 0; i < 6; i++)
        sum = uint8_t(sum + (rom_[i] = c.mac[i]));
    rom_[6] = c.model == Model::Pdi8023  ? kTypePdi
              : c.model == Model::Wd8013 ? kTypeWd8013
                                         : kTypeWd8003;
    rom_[7] = uint8_t(0xFF - sum - rom_[6]);
    if (c.model != Model::Pdi8023 && !c.old) irq_index_ = uint8_t(wd_irq_index(c.irq, 8));
}

std::string Wd80x3::describe() const {
    const char *type = c_.model == Model::Pdi8023  ? "pdi8023"
                       : c_.model == Model::Wd8013 ? "wd8013"
                                                   : "wd8003";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s at 0x%X", type, c_.port);
    return buf;
}

void Wd80x3::reset() {
    nic_.reset();
    msr_ = uint8_t((c_.mem >> 13) & kMsrAddress);
    laar_ = uint8_t((c_.mem >> 19) & kLaarAddress);
    icr_ = irr_ = 0;
    memory_map_changed();
}

uint8_t Wd80x3::read_register(unsigned reg) const {
    if (reg >= 8) return rom_[reg - 8];
    if (is_old(c_)) return rom_[reg];
    if (c_.model == Model::Pdi8023) {
        switch (reg) {
        case 0:
            return 'P';
        case 1:
            return 'D';
        case kPdiModel:
            return c_.model_code;
        case kPdiConfig:
            return uint8_t(pdi_irq_bits(c_.irq) << 5 | ((c_.mem - 0xC0000) >> 14) << 2);
        default:
            return 0xFF;
        }
    }
    bool wd8013 = c_.model == Model::Wd8013;
    switch (reg) {
    case kMsr:
        return msr_;
    case kIcr:
        if (!wd8013) return icr_;
        return uint8_t((icr_ & ~(kIcrWidth | kIcrIrq)) | (c_.slot == 16 ? kIcrWidth : 0) |
                       (irq_index_ & 4));
    case kIrr:
        return uint8_t((irr_ & ~kIrrIrq) | (irq_index_ & 3) << 5);
    case kLaar:
        return wd8013 ? laar_ : 0xFF;
    default:
        return 0xFF;
    }
}

void Wd80x3::write_register(unsigned reg, uint8_t v) {
    if (reg >= 8 || is_old(c_) || c_.model == Model::Pdi8023) return;
    switch (reg) {
    case kMsr:
        msr_ = v;
        nic_.set_reset(v & kMsrReset);
        memory_map_changed();
        break;
    case kIcr:
        icr_ = v;
        break;
    case kIrr:
        irr_ = v;
        break;
    case kLaar:
        if (c_.model == Model::Wd8013) laar_ = v;
        memory_map_changed();
        break;
    default:
        break;
    }
}

uint8_t Wd80x3::in8(uint16_t port) {
    unsigned off = unsigned(port - c_.port);
    return off < 0x10 ? read_register(off) : nic_.read(off - 0x10);
}

void Wd80x3::out8(uint16_t port, uint8_t value) {
    unsigned off = unsigned(port - c_.port);
    if (off < 0x10)
        write_register(off, value);
    else
        nic_.write(off - 0x10, value);
}

// The old WD8003 and the PDI8023 decode their memory at the jumpered
// address all the time; the others at the address in their registers,
// once the memory is enabled.
uint32_t Wd80x3::mem_base() const {
    if (is_old(c_) || c_.model == Model::Pdi8023) return c_.mem;
    uint32_t low = uint32_t(msr_ & kMsrAddress) << 13;
    if (c_.model == Model::Wd8003) return 0x80000 | low;
    return uint32_t(laar_ & kLaarAddress) << 19 | low;
}

MemRanges Wd80x3::mem_ranges() const {
    bool on = is_old(c_) || c_.model == Model::Pdi8023 || (msr_ & kMsrEnable);
    if (!on) return {};
    return {{mem_base(), uint32_t(ram_.size())}};
}

uint8_t Wd80x3::mem_read(uint32_t addr) {
    return ram_[addr - mem_base()];
}

void Wd80x3::mem_write(uint32_t addr, uint8_t value) {
    ram_[addr - mem_base()] = value;
}

static std::unique_ptr<Device> make_wd(Wd80x3::Model model, const DeviceConfig &c) {
    Wd80x3::Config cfg{model, 0, 0, 0, {}, false, 0x0A};
    // The machine-file reader has checked each value against the board's
    // settings; what depends on more than one key is checked below.
    cfg.port = uint16_t(c.integer("port"));
    cfg.irq = int(c.integer("irq"));
    cfg.mem = uint32_t(c.integer("mem"));
    cfg.mac = c.mac("mac");
    if (model == Wd80x3::Model::Wd8003) cfg.old = c.boolean("old");
    if (model == Wd80x3::Model::Wd8013) cfg.slot = int(c.integer("slot"));
    cfg.chip = &Dp8390::configured_chip(c);
    if (model == Wd80x3::Model::Pdi8023) cfg.model_code = uint8_t(c.integer("model_code"));
    if (auto refusal = Wd80x3::check(cfg)) c.fail(refusal->key, refusal->what);
    return std::make_unique<Wd80x3>(cfg);
}

static const ModelRegistration wd8003_model("wd8003", [](const DeviceConfig &c) {
    return make_wd(Wd80x3::Model::Wd8003, c);
});
static const ModelRegistration wd8013_model("wd8013", [](const DeviceConfig &c) {
    return make_wd(Wd80x3::Model::Wd8013, c);
});
static const ModelRegistration pdi8023_model("pdi8023", [](const DeviceConfig &c) {
    return make_wd(Wd80x3::Model::Pdi8023, c);
});

} // namespace sim
