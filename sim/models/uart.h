// A serial port card with an 8250-family UART: the 8250, the 16450 (the
// 8250 with a scratch register), the 16550 (16-byte FIFOs, which the chip
// reports as not quite usable) and the 16550A.
//
// The eight registers at base+0..7 with the divisor latch behind DLAB,
// the four interrupt sources in their fixed priorities, the FIFOs of the
// 16550s with their trigger levels and the character timeout, loopback
// with the modem control outputs wired to the modem status inputs, and a
// transmitter and receiver that take one character time on the virtual
// clock at the programmed baud rate. What goes out through the connector
// is lost and nothing comes in; the modem inputs are inactive unless a test
// sets them. As on every PC serial card, the UART's interrupt output reaches
// the ISA line only while OUT2 is set.
//
// Address decoding: A0-A9, as the serial cards of the PC. That is why the
// IBM 8514/A, which decodes all sixteen lines and has registers at 0x42E8,
// 0x4AE8 and their like, clashes with a serial card at 0x2E8: the card sees
// each of those accesses as one of its own.
#pragma once

#include "sim/device.h"

#include <cstdint>
#include <deque>

namespace sim {

class Uart : public Device {
  public:
    enum class Model { U8250, U16450, U16550, U16550A };
    // The chips' names, by Model, as machine files write them.
    static constexpr const char *kModelNames[] = {"8250", "16450", "16550", "16550A"};

    // `loopback_echo` false: a chip whose loopback mode does not connect
    // the modem control outputs to the modem status inputs.
    Uart(uint16_t port, int irq, Model model, bool loopback_echo = true)
        : port_(port), irq_(irq), model_(model), loopback_echo_(loopback_echo) {}

    std::string describe() const override;
    std::vector<IoRange> io_ranges() const override { return {{port_, 8}}; }
    bool decodes(uint16_t port, Dir dir) const override;
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void reset() override;

    // The registers as they stand; the FIFO control register is write-only
    // on the chip.
    uint8_t ier() const { return ier_; }
    uint8_t lcr() const { return lcr_; }
    uint8_t mcr() const { return mcr_; }
    uint8_t scratch() const { return scr_; }
    uint8_t fcr() const { return fcr_; }
    uint16_t divisor() const { return divisor_; }
    // The level the card drives on its ISA line.
    bool irq_line() const { return line_; }
    // What a modem on the connector drives: CTS, DSR, RI and DCD in bits
    // 4 to 7, as the modem status register shows them.
    void set_modem_inputs(uint8_t lines);
    // One character's time on the line at the present divisor and format.
    Time char_time() const;

  private:
    bool fifo_mode() const;
    size_t depth() const { return fifo_mode() ? 16 : 1; }
    int interrupt_id() const;
    void update_irq();
    void update_modem_inputs();
    void write_fcr(uint8_t v);
    void start_transmitter();
    void character_sent();
    void receive(uint8_t c);
    void restart_timeout();
    void cancel(uint64_t &event);

    uint16_t port_;
    int irq_;
    Model model_;
    bool loopback_echo_;

    uint16_t divisor_ = 0;
    uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0, fcr_ = 0;
    uint8_t line_errors_ = 0; // LSR bits 1..4
    uint8_t msr_ = 0;         // inputs in bits 7..4, their changes in 3..0
    uint8_t connector_ = 0;   // modem status inputs at the connector
    uint8_t rbr_ = 0;         // the last character taken from the receiver
    std::deque<uint8_t> rx_, tx_;
    bool shifting_ = false; // the transmitter shift register holds a character
    uint8_t tsr_ = 0;
    bool thre_pending_ = false, timeout_pending_ = false;
    bool line_ = false;
    uint64_t tx_event_ = 0, timeout_event_ = 0;
};

} // namespace sim
