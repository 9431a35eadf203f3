#include "uart.h"

#include "sim/machine.h"
#include "sim/model_registry.h"

#include <cstdio>

namespace sim {

namespace {
// Register offsets.
constexpr int kData = 0; // receive buffer / transmit holding; DLAB: divisor low
constexpr int kIer = 1;  // DLAB: divisor high
constexpr int kIir = 2;  // write: FIFO control
constexpr int kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScratch = 7;

constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kIerRx = 0x01, kIerThre = 0x02, kIerLine = 0x04, kIerModem = 0x08;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08;
constexpr uint8_t kMcrLoop = 0x10;
constexpr uint8_t kLsrDr = 0x01, kLsrOverrun = 0x02, kLsrThre = 0x20, kLsrTemt = 0x40;
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
// Interrupt identification codes, highest priority first; bit 0 set means
// none is pending.
constexpr int kIdLine = 0x06, kIdRx = 0x04, kIdTimeout = 0x0C, kIdThre = 0x02, kIdModem = 0x00;
constexpr int kIdNone = 0x01;

// The card's 1.8432 MHz crystal divided by 16: the bit rate at divisor 1.
constexpr int64_t kBaseBaud = 115200;
// The level of the receive FIFO that raises the received-data interrupt,
// by FIFO control bits 7..6.
constexpr size_t kTrigger[4] = {1, 4, 8, 14};
} // namespace

std::string Uart::describe() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "uart %s at 0x%X", kModelNames[int(model_)], port_);
    return buf;
}

// The 8250 has no scratch register: nothing drives the data lines when
// base+7 is read, and the bus floats high.
bool Uart::decodes(uint16_t port, Dir dir) const {
    if (port < port_ || port - port_ >= 8) return false;
    return !(model_ == Model::U8250 && port - port_ == kScratch && dir == Dir::Read);
}

// The state the BIOS leaves at power-on: 2400 baud, 8 data bits, no
// parity, one stop bit, no interrupts enabled, modem outputs off, FIFOs
// off.
void Uart::reset() {
    cancel(tx_event_);
    cancel(timeout_event_);
    divisor_ = kBaseBaud / 2400;
    lcr_ = 0x03;
    ier_ = mcr_ = scr_ = fcr_ = 0;
    line_errors_ = 0;
    rbr_ = 0;
    rx_.clear();
    tx_.clear();
    shifting_ = false;
    thre_pending_ = timeout_pending_ = false;
    msr_ = 0;
    update_modem_inputs();
    msr_ &= 0xF0;
    line_ = false;
    set_irq(irq_, false);
}

bool Uart::fifo_mode() const {
    return (model_ == Model::U16550 || model_ == Model::U16550A) && (fcr_ & 0x01);
}

// Start bit, five to eight data bits, the parity bit if any, and one stop
// bit, or two (one and a half with five data bits); counted in half bits.
Time Uart::char_time() const {
    int data = 5 + (lcr_ & 0x03);
    int half_bits = 2 * (1 + data + ((lcr_ & 0x08) ? 1 : 0));
    half_bits += (lcr_ & 0x04) ? (data == 5 ? 3 : 4) : 2;
    // A divisor of 0 makes the baud generator divide by 65536.
    int64_t div = divisor_ ? divisor_ : 65536;
    return Time(half_bits * div * 1000000000 / (2 * kBaseBaud));
}

int Uart::interrupt_id() const {
    if ((ier_ & kIerLine) && line_errors_) return kIdLine;
    if (ier_ & kIerRx) {
        size_t level = fifo_mode() ? kTrigger[fcr_ >> 6] : 1;
        if (rx_.size() >= level) return kIdRx;
        if (timeout_pending_) return kIdTimeout;
    }
    if ((ier_ & kIerThre) && thre_pending_) return kIdThre;
    if ((ier_ & kIerModem) && (msr_ & 0x0F)) return kIdModem;
    return kIdNone;
}

// The UART's INTR output goes through a driver that OUT2 enables. In
// loopback the chip holds its modem control outputs inactive, OUT2
// included, so the card stays off the line then too.
void Uart::update_irq() {
    bool level = interrupt_id() != kIdNone && (mcr_ & kMcrOut2) && !(mcr_ & kMcrLoop);
    if (level == line_) return;
    line_ = level;
    set_irq(irq_, level);
}

// The modem status inputs: in loopback CTS follows RTS, DSR follows DTR,
// RI follows OUT1 and DCD follows OUT2, and the connector is cut off;
// otherwise they are the connector's. A change of CTS, DSR or DCD sets its delta bit, RI
// going inactive sets the trailing-edge bit.
void Uart::update_modem_inputs() {
    uint8_t in = (mcr_ & kMcrLoop) ? 0 : connector_;
    if ((mcr_ & kMcrLoop) && loopback_echo_) {
        if (mcr_ & kMcrRts) in |= kMsrCts;
        if (mcr_ & kMcrDtr) in |= kMsrDsr;
        if (mcr_ & kMcrOut1) in |= kMsrRi;
        if (mcr_ & kMcrOut2) in |= kMsrDcd;
    }
    uint8_t changed = (in ^ msr_) & 0xF0;
    uint8_t delta = uint8_t((changed & (kMsrCts | kMsrDsr | kMsrDcd)) >> 4);
    if ((changed & kMsrRi) && !(in & kMsrRi)) delta |= 0x04;
    msr_ = uint8_t(in | (msr_ & 0x0F) | delta);
}

void Uart::set_modem_inputs(uint8_t lines) {
    connector_ = lines & 0xF0;
    update_modem_inputs();
    update_irq();
}

uint8_t Uart::in8(uint16_t port) {
    uint8_t v = 0xFF;
    bool dlab = lcr_ & kLcrDlab;
    switch (port - port_) {
    case kData:
        if (dlab) return uint8_t(divisor_);
        if (!rx_.empty()) {
            rbr_ = rx_.front();
            rx_.pop_front();
            timeout_pending_ = false;
            restart_timeout();
        }
        v = rbr_;
        break;
    case kIer:
        return dlab ? uint8_t(divisor_ >> 8) : ier_;
    case kIir: {
        int id = interrupt_id();
        // Reading the identification while it names the transmitter is
        // what acknowledges that interrupt.
        if (id == kIdThre) thre_pending_ = false;
        v = uint8_t(id);
        if (fifo_mode()) v |= model_ == Model::U16550A ? 0xC0 : 0x80;
        break;
    }
    case kLcr:
        return lcr_;
    case kMcr:
        return mcr_;
    case kLsr:
        v = line_errors_;
        if (!rx_.empty()) v |= kLsrDr;
        if (tx_.empty()) v |= kLsrThre;
        if (tx_.empty() && !shifting_) v |= kLsrTemt;
        line_errors_ = 0;
        break;
    case kMsr:
        v = msr_;
        msr_ &= 0xF0;
        break;
    case kScratch:
        return scr_;
    }
    update_irq();
    return v;
}

void Uart::out8(uint16_t port, uint8_t v) {
    bool dlab = lcr_ & kLcrDlab;
    switch (port - port_) {
    case kData:
        if (dlab) {
            divisor_ = uint16_t((divisor_ & 0xFF00) | v);
            return;
        }
        // A full holding register is overwritten; a full transmit FIFO
        // drops the character.
        if (tx_.size() < depth())
            tx_.push_back(v);
        else if (!fifo_mode())
            tx_.back() = v;
        thre_pending_ = false;
        start_transmitter();
        break;
    case kIer:
        if (dlab) {
            divisor_ = uint16_t((divisor_ & 0x00FF) | v << 8);
            return;
        }
        // Enabling the transmitter interrupt while the holding register is
        // empty makes it pending at once.
        if ((v & kIerThre) && !(ier_ & kIerThre) && tx_.empty()) thre_pending_ = true;
        if (!(v & kIerThre)) thre_pending_ = false;
        ier_ = v & 0x0F;
        break;
    case kIir:
        write_fcr(v);
        break;
    case kLcr:
        lcr_ = v;
        return;
    case kMcr:
        mcr_ = v & 0x1F;
        update_modem_inputs();
        break;
    case kScratch:
        if (model_ != Model::U8250) scr_ = v;
        return;
    default: // the status registers take no writes
        return;
    }
    update_irq();
}

// Only the 16550s have the register. Bit 0 enables both FIFOs and must be
// set for the other bits to count; switching it clears both FIFOs, bits 1
// and 2 clear the receive and transmit FIFO, bits 7..6 set the receive
// trigger level. Bit 3 (DMA mode) only changes pins a PC card leaves
// unconnected.
void Uart::write_fcr(uint8_t v) {
    if (model_ != Model::U16550 && model_ != Model::U16550A) return;
    bool clear_rx = false, clear_tx = false;
    if ((v ^ fcr_) & 0x01) clear_rx = clear_tx = true;
    if (v & 0x01) {
        clear_rx |= (v & 0x02) != 0;
        clear_tx |= (v & 0x04) != 0;
        fcr_ = v & 0xC9;
    } else {
        fcr_ = 0;
    }
    if (clear_rx) {
        rx_.clear();
        timeout_pending_ = false;
        cancel(timeout_event_);
    }
    if (clear_tx && !tx_.empty()) {
        tx_.clear();
        thre_pending_ = true;
    }
}

// The shift register takes the next character from the holding register
// (or the transmit FIFO) as soon as it is free; the holding register is
// then empty, which is the transmitter interrupt.
void Uart::start_transmitter() {
    if (shifting_ || tx_.empty()) return;
    tsr_ = tx_.front();
    tx_.pop_front();
    shifting_ = true;
    if (tx_.empty()) thre_pending_ = true;
    tx_event_ = machine().clock().after(char_time(), [this] {
        tx_event_ = 0;
        character_sent();
    });
}

// In loopback the shift register's output is the receiver's input;
// otherwise the character leaves through the connector.
void Uart::character_sent() {
    shifting_ = false;
    if (mcr_ & kMcrLoop) receive(tsr_);
    start_transmitter();
    update_irq();
}

// A character that finds the receiver full is an overrun: it replaces the
// one in the buffer register, or is lost when the FIFO is full.
void Uart::receive(uint8_t c) {
    if (rx_.size() < depth()) {
        rx_.push_back(c);
    } else {
        line_errors_ |= kLsrOverrun;
        if (!fifo_mode()) rx_.back() = c;
    }
    restart_timeout();
}

// With the FIFOs on, characters that stay in the receive FIFO for four
// character times with nothing received and nothing read raise the
// timeout interrupt.
void Uart::restart_timeout() {
    cancel(timeout_event_);
    if (!fifo_mode() || rx_.empty()) return;
    timeout_event_ = machine().clock().after(4 * char_time(), [this] {
        timeout_event_ = 0;
        if (fifo_mode() && !rx_.empty()) timeout_pending_ = true;
        update_irq();
    });
}

void Uart::cancel(uint64_t &event) {
    if (event) machine().clock().cancel(event);
    event = 0;
}

// The machine-file reader has checked the port, the line and the chip's
// name against what a serial card (or an emulator's) can be set to.
static const ModelRegistration uart_model("uart", [](const DeviceConfig &c) {
    return std::make_unique<Uart>(uint16_t(c.integer("port")), int(c.integer("irq")),
                                  Uart::Model(c.choice("model", Uart::kModelNames)),
                                  c.boolean("loopback"));
});

} // namespace sim
