/*
 * Models a DP8390-family network controller as seen from its registers: the command register picks
 * a page and starts transfers, and the other registers hold what those transfers use. Bytes pass
 * between the host and the board's buffer through the remote DMA routines, one or two per call,
 * from the address and count that the last command latched. Transmission is only timed: no frame
 * contents are read. Status gathers in isr_, and changes to it or the mask are followed by
 * update_interrupt(), which passes level changes to the board's hook.
 */
#include "dp8390.h"

#include "model_registry.h"

namespace sim {

const Dp8390::Chip Dp8390::kDp8390 = {"dp8390", 0xFF, 0xFF, 0xFF, {}};
const Dp8390::Chip Dp8390::kRtl8019as = {"rtl8019as",
                                         0x50,
                                         0x70,
                                         0xFF,
                                         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
const Dp8390::Chip Dp8390::kRtl8029as = {
    "rtl8029as", 0x50, 0x43, 0x00, {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x40}};

const Dp8390::Chip *Dp8390::find_chip(std::string_view name) {
    // Names must match exactly; an unknown one gives null, which configured_chip() turns into a
    // configuration error.
    for (const Chip *c : {&kDp8390, &kRtl8019as, &kRtl8029as})
        if (name == c->name) return c;
    return nullptr;
}

const Dp8390::Chip &Dp8390::configured_chip(const DeviceConfig &config) {
    const Chip *c = find_chip(config.string("controller"));
    if (!c) config.fail("controller", "is not a controller of the DP8390 family");
    return *c;
}

// The hooks keep a reference to `buffer`, so it must outlive the controller that uses them.
// Addresses past its end read 0xFF, and writes there are dropped.
Dp8390::Hooks Dp8390::buffer_hooks(Memory &buffer, std::function<void(bool)> interrupt,
                                   std::function<void(Time, std::function<void()>)> after) {
    return {[&buffer](uint16_t a) { return a < buffer.size() ? buffer[a] : uint8_t(0xFF); },
            [&buffer](uint16_t a, uint8_t v) {
                if (a < buffer.size()) buffer[a] = v;
            },
            std::move(interrupt), std::move(after)};
}

void Dp8390::reset() {
    cr_ = CR_STP | RD_ABORT;
    isr_ = ISR_RST;
    imr_ = 0;
    dcr_ &= ~0x04; // long address select: back to dual 16-bit DMA addresses
    tcr_ &= ~0x06; // out of loopback; the other transmit settings stay
    remote_active_ = false;
    remaining_ = 0;
    transmitting_ = false;
    // A new count makes the completion event of a frame still being sent recognise itself as
    // stale.
    resets_++;
    reset_held_ = false;
    update_interrupt();
}

// Both edges reset the chip, and a repeated level does nothing. reset() clears reset_held_, so the
// flag is set after it. While the line is held isr_ reads 0; the reset on release sets ISR_RST
// again.
void Dp8390::set_reset(bool held) {
    if (held == reset_held_) return;
    reset();
    if (held) {
        reset_held_ = true;
        isr_ = 0;
    }
}

void Dp8390::update_interrupt() {
    bool out = interrupt_output();
    // The hook hears of changes only, so callers may call this after any register write.
    if (out == out_) return;
    out_ = out;
    if (hooks_.interrupt) hooks_.interrupt(out);
}

void Dp8390::set_isr(uint8_t bits) {
    isr_ |= bits;
    update_interrupt();
}

uint8_t Dp8390::read(unsigned reg) {
    reg &= 0x0F;
    if (reg == CR) return cr_;
    switch (page()) {
    case 0:
        switch (reg) {
        case CLDA0:
            return uint8_t(clda_);
        case CLDA1:
            return uint8_t(clda_ >> 8);
        case BNRY:
            return bnry_;
        case TSR:
            return tsr_;
        case NCR:
            return ncr_;
        case FIFO:
            return 0;
        case ISR:
            return isr_;
        case CRDA0:
            return uint8_t(crda_);
        case CRDA1:
            return uint8_t(crda_ >> 8);
        case RSR:
            return rsr_;
        case CNTR0:
        case CNTR1:
        case CNTR2: { // the tally counters clear when they are read
            uint8_t v = cntr_[reg - CNTR0];
            cntr_[reg - CNTR0] = 0;
            return v;
        }
        case ID0:
            return chip_->id0;
        case ID1:
            return chip_->id1;
        default:
            return 0xFF;
        }
    case 1:
        if (reg <= 6) return par_[reg - PAR0];
        if (reg == CURR) return curr_;
        return mar_[reg - MAR0];
    case 2:
        switch (reg) {
        case 0x01:
            return pstart_;
        case 0x02:
            return pstop_;
        case 0x03:
            return 0; // remote next packet pointer
        case 0x04:
            return tpsr_;
        case 0x05:
            return 0; // local next packet pointer
        case 0x06:
            return uint8_t(clda_ >> 8);
        case 0x07:
            return uint8_t(clda_);
        case 0x0C:
            // Bits that write() masks off read back as ones here: a receive configuration written
            // as 0x04 on page 0 reads 0xC4 on page 2.
            return rcr_ | 0xC0;
        case 0x0D:
            return tcr_ | 0xE0;
        case 0x0E:
            return dcr_ | 0x80;
        case 0x0F:
            return imr_ | 0x80;
        default: // 0x08-0x0B
            return chip_->page2;
        }
    default:
        return chip_->page3[reg];
    }
}

void Dp8390::write(unsigned reg, uint8_t v) {
    // While reset is held writes are lost, the command register's included, but reads are still
    // answered.
    if (reset_held_) return;
    reg &= 0x0F;
    if (reg == CR) {
        write_command(v);
        return;
    }
    switch (page()) {
    case 0:
        switch (reg) {
        case PSTART:
            pstart_ = v;
            break;
        case PSTOP:
            pstop_ = v;
            break;
        case BNRY:
            bnry_ = v;
            break;
        case TPSR:
            tpsr_ = v;
            break;
        case TBCR0:
            tbcr_ = uint16_t((tbcr_ & 0xFF00) | v);
            break;
        case TBCR1:
            tbcr_ = uint16_t((tbcr_ & 0x00FF) | v << 8);
            break;
        case ISR: // writing 1s clears status bits; the reset bit only clears on start
            // Bit 7 survives any value written: with isr_ at 0xC2, writing 0xFF leaves 0x80.
            isr_ &= uint8_t(~(v & 0x7F));
            update_interrupt();
            break;
        case RSAR0:
            rsar_ = uint16_t((rsar_ & 0xFF00) | v);
            break;
        case RSAR1:
            rsar_ = uint16_t((rsar_ & 0x00FF) | v << 8);
            break;
        case RBCR0:
            rbcr_ = uint16_t((rbcr_ & 0xFF00) | v);
            break;
        case RBCR1:
            rbcr_ = uint16_t((rbcr_ & 0x00FF) | v << 8);
            break;
        case RCR:
            rcr_ = v & 0x3F;
            break;
        case TCR:
            tcr_ = v & 0x1F;
            break;
        case DCR:
            dcr_ = v & 0x7F;
            break;
        case IMR:
            imr_ = v & 0x7F;
            update_interrupt();
            break;
        }
        break;
    case 1:
        if (reg <= 6)
            par_[reg - PAR0] = v;
        else if (reg == CURR)
            curr_ = v;
        else
            mar_[reg - MAR0] = v;
        break;
    case 2: // diagnostic writes of the local DMA pointers
        if (reg == 0x06)
            clda_ = uint16_t((clda_ & 0x00FF) | v << 8);
        else if (reg == 0x07)
            clda_ = uint16_t((clda_ & 0xFF00) | v);
        break;
    default:
        break;
    }
}

// The order matters: the start and stop bits are settled first because the transmit check reads
// them from cr_, TXP is corrected once the transmitter's state is known, and the interrupt output
// follows last.
void Dp8390::write_command(uint8_t v) {
    uint8_t old = cr_;
    // STP and STA: stop wins; a start clears the reset status.
    if (v & CR_STP) {
        cr_ = uint8_t((v & ~CR_STA) | CR_STP);
        // A frame being sent is finished first; nothing is ever received.
        if (!transmitting_) isr_ |= ISR_RST;
    } else if (v & CR_STA) {
        cr_ = uint8_t(v & ~CR_STP);
        isr_ &= ~ISR_RST;
    } else {
        // With neither bit given the chip stays stopped or started as it was.
        cr_ = uint8_t((v & ~(CR_STP | CR_STA)) | (old & (CR_STP | CR_STA)));
    }

    uint8_t rd = v & CR_RD_MASK;
    // The abort bit is tested alone, so it wins over the other remote bits, and it ends a transfer
    // without setting ISR_RDC. A command with all remote bits zero leaves a running transfer
    // untouched.
    if (rd & RD_ABORT) {
        remote_active_ = false;
    } else if (rd == RD_READ || rd == RD_WRITE) {
        // Address and count are copied here, so they must be written before the command; later
        // writes to them affect only the next transfer.
        crda_ = rsar_;
        remaining_ = rbcr_;
        remote_active_ = true;
        // A remote DMA of zero bytes is complete at once.
        if (remaining_ == 0) {
            remote_active_ = false;
            isr_ |= ISR_RDC;
        }
    } else if (rd == RD_SEND) {
        // Send packet: the remote read of the packet at the boundary.
        crda_ = uint16_t(bnry_ << 8);
        remaining_ = 0xFFFF;
        remote_active_ = true;
    }

    if ((v & CR_TXP) && !(cr_ & CR_STP) && !transmitting_) {
        transmitting_ = true;
        // A frame of TBCR bytes plus preamble at 10 Mbit/s.
        Time duration = Time(tbcr_ + 8) * 800 + 9600;
        if (hooks_.after) {
            // The hook returns no handle to cancel the event by, so the event carries the reset
            // count of its start and compares it when it fires.
            hooks_.after(duration, [this, generation = resets_] {
                if (generation != resets_) return; // a reset ended the frame
                transmitting_ = false;
                cr_ &= ~CR_TXP;
                tsr_ = 0x01; // transmitted without collisions
                // A stop command given during the frame left ISR_RST unset; it is reported here,
                // together with the end of the transmission.
                set_isr(uint8_t(ISR_PTX | (cr_ & CR_STP ? ISR_RST : 0)));
            });
        }
    }
    // TXP reads 1 for as long as the frame is being sent; writing 0 to it
    // does nothing.
    if (transmitting_)
        cr_ |= CR_TXP;
    else
        cr_ &= ~CR_TXP;
    update_interrupt();
}

void Dp8390::remote_step(int bytes) {
    crda_ = uint16_t(crda_ + bytes);
    // Stops at zero instead of wrapping: a word access with one byte left ends the transfer. The
    // address does wrap, from 0xFFFF to 0.
    remaining_ = remaining_ > bytes ? uint16_t(remaining_ - bytes) : 0;
    if (remaining_ == 0) {
        remote_active_ = false;
        set_isr(ISR_RDC);
    }
}

uint8_t Dp8390::dma_read8() {
    // With no transfer running, the data port reads all ones and neither address nor count moves.
    if (!remote_active_) return 0xFF;
    uint8_t v = hooks_.read_local(crda_);
    remote_step(1);
    return v;
}

uint16_t Dp8390::dma_read16() {
    if (!remote_active_) return 0xFFFF;
    // The low byte comes from the lower address. Odd addresses are taken as they are, and the
    // second byte's address wraps at 16 bits.
    uint16_t v = uint16_t(hooks_.read_local(crda_) | hooks_.read_local(uint16_t(crda_ + 1)) << 8);
    remote_step(2);
    return v;
}

void Dp8390::dma_write8(uint8_t value) {
    if (!remote_active_) return;
    hooks_.write_local(crda_, value);
    remote_step(1);
}

void Dp8390::dma_write16(uint16_t value) {
    if (!remote_active_) return;
    hooks_.write_local(crda_, uint8_t(value));
    hooks_.write_local(uint16_t(crda_ + 1), uint8_t(value >> 8));
    remote_step(2);
}

} // namespace sim
