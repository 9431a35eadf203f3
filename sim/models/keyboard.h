// The AT keyboard controller (an 8042 at ports 0x60 and 0x64) with a
// keyboard on its cable.
//
// A byte written to 0x60 sits in the controller's input buffer (status
// bit 1) until the controller's firmware takes it, a few microseconds
// later, and sends it down the cable; the keyboard answers commands over
// the cable about a couple of milliseconds later. A byte for the host sits
// in the output buffer (status bit 0) and, with interrupts enabled in the
// controller's command byte, holds the controller's interrupt line high
// until the host reads it from 0x60. While the output buffer is full the
// controller holds the keyboard off; the keyboard sends its next byte once
// the buffer is free. Bytes reach the host as the controller presents them,
// translated to scan code set 1.
//
// With no keyboard on the cable nothing clocks a byte out of the
// controller. The IBM PC/AT Technical Reference (keyboard controller,
// "sending data to the keyboard", and the status register) says what the
// AT's controller does then: when the keyboard has not started clocking
// the byte within 15 ms, the controller places 0xFE in its output buffer
// and sets the transmit time-out bit (status bit 5); as the byte never
// went out, that is the only error (the receive time-out, bit 6, comes
// with it only when a byte went out and no answer followed). The 0xFE in
// the output buffer raises the interrupt as any byte does. The error bits
// stay until the next transmission to the keyboard.
//
// Address decoding: the controller is the system board's, whose decoder
// selects it at 0x60 and 0x64 only; the machine's address_bits, which is
// about the boards in the slots, does not change that.
#pragma once

#include "sim/device.h"

#include <deque>

namespace sim {

class Keyboard : public Device {
  public:
    // The controller's firmware takes a byte from its input buffer.
    static constexpr Time kTakeTime = 20 * kMicrosecond;
    // One byte over the cable: eleven bits at the keyboard's clock of
    // about 11 kHz.
    static constexpr Time kByteTime = 1000 * kMicrosecond;
    // From the controller taking a command to the keyboard's answer in the
    // output buffer: the command over the cable, the keyboard's turnaround,
    // the answer over the cable.
    static constexpr Time kAnswerTime = 2 * kByteTime + 500 * kMicrosecond;
    // Power-on self test after a reset command.
    static constexpr Time kSelfTestTime = 300 * kMillisecond;
    // How long the controller waits for a keyboard to clock a byte out.
    static constexpr Time kTransmitTimeout = 15 * kMillisecond;

    // `echo` false: no keyboard plugged in; every byte sent to it times out.
    // `echo_ack`: a keyboard that answers the echo command with its
    // acknowledge (0xFA) instead of the echo (0xEE), as DOSBox's does.
    explicit Keyboard(int irq = 1, bool echo = true, bool echo_ack = false)
        : irq_(irq), echo_(echo), echo_ack_(echo_ack) {}

    std::string describe() const override { return "keyboard controller at 0x60"; }
    std::vector<IoRange> io_ranges() const override { return {{0x60, 1}, {0x64, 1}}; }
    int decoded_lines() const override { return 16; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void reset() override;

    // A key typed: the keyboard sends `code` (as the host sees it) so that
    // it has arrived at virtual time `at`, or as soon after as the
    // controller lets it.
    void type(uint8_t code, Time at);
    // How long this keyboard takes to answer a command (kAnswerTime for a
    // usual one).
    void set_answer_time(Time t) { answer_time_ = t; }

    bool output_full() const { return obf_; }

  private:
    void take_input();
    void controller_command(uint8_t cmd);
    void keyboard_command(uint8_t cmd);
    void transmit_timeout(Time at);
    void controller_reply(uint8_t b);
    void send_at(uint8_t b, Time at);
    void arrive(uint8_t b);
    void schedule_pump();
    void pump();
    void fill(uint8_t b);
    void update_irq();

    int irq_;
    bool echo_, echo_ack_;
    Time answer_time_ = kAnswerTime;

    uint8_t command_ = 0, out_ = 0, in_ = 0, last_sent_ = 0;
    uint8_t errors_ = 0; // status bits 5-7: time-outs and parity error
    bool obf_ = false, ibf_ = false, in_is_command_ = false, last_was_command_ = false;
    int expect_ = 0;            // 0: none; 0x60 or 0xD1: controller parameter next
    uint8_t kbd_param_for_ = 0; // keyboard command waiting for its parameter
    bool line_ = false;
    int reply_ = -1;                    // the controller's own reply, waiting
    std::deque<uint8_t> from_keyboard_; // arrived, waiting for the output buffer
    uint64_t take_event_ = 0, pump_event_ = 0;
    uint32_t generation_ = 0; // counts resets; a byte sent before one is lost
};

} // namespace sim
