#include "pic8259.h"

#include <cstdio>

namespace sim {

std::string Pic8259::describe() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s 8259 at 0x%X", name_, base_);
    return buf;
}

void Pic8259::reset() {
    inputs_ = irr_ = isr_ = 0;
    imr_ = 0xFF;
    icw2_ = icw3_ = 0;
    level_mode_ = need_icw4_ = auto_eoi_ = special_nested_ = false;
    single_ = true;
    init_step_ = 0;
    lowest_ = 7;
    read_isr_ = rotate_in_aeoi_ = poll_ = special_mask_ = false;
}

void Pic8259::bios_init(uint8_t vector_base, uint8_t icw3, uint8_t mask) {
    out8(base_, 0x11); // ICW1: edge triggered, cascade, ICW4 follows
    out8(base_ + 1, vector_base);
    out8(base_ + 1, icw3);
    out8(base_ + 1, 0x01); // ICW4: 8086 mode, normal EOI
    out8(base_ + 1, mask);
}

// The highest-priority level in service; in special mask mode the masked
// levels do not count, for priorities and for a non-specific EOI alike.
int Pic8259::highest_in_service() const {
    uint8_t counted = special_mask_ ? uint8_t(isr_ & ~imr_) : isr_;
    for (int p = 0; p < 8; p++) {
        int ir = (lowest_ + 1 + p) & 7;
        if (counted & (1 << ir)) return ir;
    }
    return -1;
}

// The request the controller passes on: the highest-priority unmasked one
// that outranks everything in service. In special fully nested mode a
// slave's input may interrupt its own service again, for a higher-priority
// request on the slave.
int Pic8259::best_request() const {
    uint8_t req = irr_ & ~imr_;
    if (!req) return -1;
    int in_service = highest_in_service();
    for (int p = 0; p < 8; p++) {
        int ir = (lowest_ + 1 + p) & 7;
        uint8_t bit = uint8_t(1 << ir);
        if (ir == in_service) {
            bool slave_again = special_nested_ && (cascade_inputs() & bit) && (req & bit);
            return slave_again ? ir : -1;
        }
        if (req & bit) return ir;
    }
    return -1;
}

void Pic8259::set_input(int ir, bool level) {
    uint8_t bit = uint8_t(1 << ir);
    bool was = inputs_ & bit;
    if (level == was) return;
    inputs_ = level ? (inputs_ | bit) : (inputs_ & ~bit);
    if (level)
        irr_ |= bit; // rising edge (or level) latches the request
    else
        irr_ &= ~bit; // the input must stay high until acknowledged
    changed();
}

int Pic8259::acknowledge() {
    int ir = best_request();
    if (ir < 0) return 7; // spurious: IR7's vector, nothing in service
    uint8_t bit = uint8_t(1 << ir);
    irr_ &= ~bit;
    if (auto_eoi_) {
        if (rotate_in_aeoi_) lowest_ = ir;
    } else {
        isr_ |= bit;
    }
    // In level mode a request that is still high asks again after its EOI.
    if (level_mode_ && (inputs_ & bit)) irr_ |= bit;
    changed();
    return ir;
}

// After a poll command the next read is taken as an interrupt acknowledge:
// bit 7 tells whether a request was waiting, bits 2..0 its level, which is
// now in service.
uint8_t Pic8259::in8(uint16_t port) {
    if (poll_) {
        poll_ = false;
        if (best_request() < 0) return 0x00;
        return uint8_t(0x80 | acknowledge());
    }
    if (port == base_) return read_isr_ ? isr_ : irr_;
    return imr_;
}

void Pic8259::out8(uint16_t port, uint8_t v) {
    if (port == base_) {
        if (v & 0x10) { // ICW1
            level_mode_ = v & 0x08;
            single_ = v & 0x02;
            need_icw4_ = v & 0x01;
            imr_ = 0;
            isr_ = 0;
            irr_ = level_mode_ ? inputs_ : 0;
            lowest_ = 7;
            read_isr_ = poll_ = special_mask_ = false;
            auto_eoi_ = special_nested_ = false; // ICW4 functions, unless ICW4 follows
            init_step_ = 2;
        } else if (v & 0x08) { // OCW3
            if (v & 0x02) read_isr_ = v & 0x01;
            if (v & 0x40) special_mask_ = v & 0x20;
            poll_ = v & 0x04;
        } else { // OCW2
            int cmd = v >> 5, level = v & 7;
            switch (cmd) {
            case 1:   // non-specific EOI
            case 5: { // rotate on non-specific EOI
                int ir = highest_in_service();
                if (ir >= 0) {
                    isr_ &= ~(1 << ir);
                    if (cmd == 5) lowest_ = ir;
                }
                break;
            }
            case 3: // specific EOI
                isr_ &= ~(1 << level);
                break;
            case 7: // rotate on specific EOI
                isr_ &= ~(1 << level);
                lowest_ = level;
                break;
            case 6: // set priority
                lowest_ = level;
                break;
            case 4: // rotate in automatic EOI mode (set)
                rotate_in_aeoi_ = true;
                break;
            case 0: // rotate in automatic EOI mode (clear)
                rotate_in_aeoi_ = false;
                break;
            default:
                break;
            }
        }
        changed();
        return;
    }
    switch (init_step_) {
    case 2:
        icw2_ = v;
        init_step_ = single_ ? (need_icw4_ ? 4 : 0) : 3;
        break;
    case 3:
        icw3_ = v;
        init_step_ = need_icw4_ ? 4 : 0;
        break;
    case 4:
        auto_eoi_ = v & 0x02;
        special_nested_ = v & 0x10;
        init_step_ = 0;
        break;
    default:
        imr_ = v; // OCW1
        break;
    }
    changed();
}

} // namespace sim
