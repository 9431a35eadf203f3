#include "keyboard.h"

#include "sim/machine.h"
#include "sim/model_registry.h"

namespace sim {

namespace {
constexpr uint16_t kData = 0x60, kStatus = 0x64;
constexpr uint8_t kObf = 0x01, kIbf = 0x02, kSystemFlag = 0x04, kLastCommand = 0x08;
constexpr uint8_t kNotInhibited = 0x10, kTransmitTimedOut = 0x20;
// Command byte: output buffer interrupt, system flag, keyboard disabled,
// translation to set 1.
constexpr uint8_t kCmdInterrupt = 0x01, kCmdSystem = 0x04, kCmdDisable = 0x10;
constexpr uint8_t kCmdTranslate = 0x40;
// What the keyboard says.
constexpr uint8_t kAck = 0xFA, kEcho = 0xEE, kResend = 0xFE, kSelfTestOk = 0xAA;
} // namespace

// As the BIOS leaves it: keyboard enabled, its interrupt on, translation
// on, self test passed.
void Keyboard::reset() {
    // Nothing under way survives: neither the firmware's next step nor a
    // byte on the cable.
    for (uint64_t *event : {&take_event_, &pump_event_}) {
        if (*event) machine().clock().cancel(*event);
        *event = 0;
    }
    generation_++;
    command_ = kCmdInterrupt | kCmdSystem | kCmdTranslate;
    out_ = in_ = last_sent_ = errors_ = 0;
    obf_ = ibf_ = in_is_command_ = last_was_command_ = false;
    expect_ = 0;
    kbd_param_for_ = 0;
    from_keyboard_.clear();
    reply_ = -1;
    line_ = false;
    set_irq(irq_, false);
}

uint8_t Keyboard::in8(uint16_t port) {
    if (port == kStatus) {
        uint8_t s = kNotInhibited | (command_ & kCmdSystem) | errors_;
        if (obf_) s |= kObf;
        if (ibf_) s |= kIbf;
        if (last_was_command_) s |= kLastCommand;
        return s;
    }
    // Reading the data port empties the output buffer; reading it again
    // shows the same byte.
    if (obf_) {
        obf_ = false;
        update_irq();
        schedule_pump();
    }
    return out_;
}

// A second byte written before the firmware took the first replaces it.
void Keyboard::out8(uint16_t port, uint8_t v) {
    in_ = v;
    in_is_command_ = port == kStatus;
    last_was_command_ = in_is_command_;
    ibf_ = true;
    if (!take_event_)
        take_event_ = machine().clock().after(kTakeTime, [this] {
            take_event_ = 0;
            take_input();
        });
}

void Keyboard::take_input() {
    ibf_ = false;
    if (in_is_command_) {
        controller_command(in_);
    } else if (expect_ == 0x60) { // the new command byte
        expect_ = 0;
        command_ = in_;
        update_irq();
        schedule_pump();
    } else if (expect_ == 0xD1) { // the output port: A20 and reset lines
        expect_ = 0;
    } else {
        // Writing to the keyboard enables it, as it must be to answer.
        command_ &= uint8_t(~kCmdDisable);
        keyboard_command(in_);
    }
}

// The controller's own commands at 0x64.
void Keyboard::controller_command(uint8_t cmd) {
    expect_ = 0;
    switch (cmd) {
    case 0x20: // read the command byte
        controller_reply(command_);
        break;
    case 0x60: // write the command byte
    case 0xD1: // write the output port
        expect_ = cmd;
        break;
    case 0xAA: // self test
        controller_reply(0x55);
        break;
    case 0xAB: // keyboard interface test: no fault
        controller_reply(0x00);
        break;
    case 0xAD: // disable the keyboard
        command_ |= kCmdDisable;
        break;
    case 0xAE: // enable the keyboard
        command_ &= uint8_t(~kCmdDisable);
        schedule_pump();
        break;
    default: // the others (ports, password, output pulses) have no effect here
        break;
    }
}

// The commands a keyboard understands. A command's parameter byte comes
// next; anything else it answers with a request to resend.
void Keyboard::keyboard_command(uint8_t cmd) {
    errors_ = 0;
    if (!echo_) {
        transmit_timeout(machine().now() + kTransmitTimeout);
        return;
    }
    Time at = machine().now() + answer_time_;
    if (kbd_param_for_) {
        kbd_param_for_ = 0;
        send_at(kAck, at);
        return;
    }
    switch (cmd) {
    case 0xEE: // echo
        send_at(echo_ack_ ? kAck : kEcho, at);
        break;
    case 0xFE: // resend the last byte
        send_at(last_sent_, at);
        break;
    case 0xFF: // reset and self test
        send_at(kAck, at);
        send_at(kSelfTestOk, at + kSelfTestTime);
        break;
    case 0xF2: // identify
        send_at(kAck, at);
        send_at(0xAB, at + kByteTime);
        send_at((command_ & kCmdTranslate) ? 0x41 : 0x83, at + 2 * kByteTime);
        break;
    case 0xED: // set the LEDs
    case 0xF0: // select the scan code set
    case 0xF3: // set the typematic rate
        kbd_param_for_ = cmd;
        send_at(kAck, at);
        break;
    default:
        send_at(cmd >= 0xF4 ? kAck : kResend, at);
        break;
    }
}

// The controller gives up on a byte that no keyboard clocked out.
void Keyboard::transmit_timeout(Time at) {
    machine().clock().schedule(at, [this, generation = generation_] {
        if (generation != generation_) return;
        errors_ = kTransmitTimedOut;
        controller_reply(kResend);
    });
}

void Keyboard::type(uint8_t code, Time at) {
    send_at(code, at);
}

void Keyboard::send_at(uint8_t b, Time at) {
    machine().clock().schedule(at, [this, b, generation = generation_] {
        if (generation == generation_) arrive(b);
    });
}

// A byte from the keyboard has come over the cable. It goes to the
// output buffer at once unless the buffer is taken or another byte is
// already waiting for it.
void Keyboard::arrive(uint8_t b) {
    last_sent_ = b;
    from_keyboard_.push_back(b);
    if (!obf_ && !pump_event_ && reply_ < 0 && from_keyboard_.size() == 1 &&
        !(command_ & kCmdDisable))
        pump();
}

// A reply of the controller itself goes to the output buffer once it is
// free, ahead of what the keyboard has to send.
void Keyboard::controller_reply(uint8_t b) {
    reply_ = b;
    if (!obf_ && !pump_event_) pump();
}

// Once the output buffer is free: the controller's own reply follows
// after its firmware's turn; a byte the keyboard was held off from sending
// comes over the cable.
void Keyboard::schedule_pump() {
    if (obf_ || pump_event_) return;
    Time wait;
    if (reply_ >= 0)
        wait = kTakeTime;
    else if (!from_keyboard_.empty() && !(command_ & kCmdDisable))
        wait = kByteTime;
    else
        return;
    pump_event_ = machine().clock().after(wait, [this] {
        pump_event_ = 0;
        pump();
    });
}

void Keyboard::pump() {
    if (obf_) return;
    if (reply_ >= 0) {
        fill(uint8_t(reply_));
        reply_ = -1;
    } else if (!from_keyboard_.empty() && !(command_ & kCmdDisable)) {
        fill(from_keyboard_.front());
        from_keyboard_.pop_front();
    }
}

void Keyboard::fill(uint8_t b) {
    out_ = b;
    obf_ = true;
    update_irq();
}

void Keyboard::update_irq() {
    bool level = obf_ && (command_ & kCmdInterrupt);
    if (level == line_) return;
    line_ = level;
    set_irq(irq_, level);
}

static const ModelRegistration keyboard_model("keyboard", [](const DeviceConfig &c) {
    return std::make_unique<Keyboard>(int(c.integer("irq")), c.boolean("echo"),
                                      c.boolean("echo_ack"));
});

} // namespace sim
