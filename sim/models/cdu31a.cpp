/*
 * Answers the four ports of a CD-ROM interface that carries out one job at a time. A command byte
 * makes the drive busy and schedules finish(), which leaves a result for in8 to hand out byte by
 * byte. A reset through the control port uses the same pending_ event, so busy_ and pending_ are
 * set and cleared together. reset() reaches the idle state at once, while start_reset() takes
 * kResetTime.
 */
#include "cdu31a.h"

#include "sim/machine.h"
#include "sim/model_registry.h"

#include <cstdio>

namespace sim {

namespace {
constexpr uint16_t kStatus = 0, kCommand = 0, kResult = 1, kParameter = 1, kData = 2, kControl = 3;
constexpr uint8_t kBusy = 0x80, kResultReady = 0x08, kParamsWaiting = 0x02, kAttention = 0x01;
constexpr uint8_t kReset = 0x80, kClearResult = 0x02, kClearAttention = 0x01;
constexpr uint8_t kGetConfiguration = 0x00;
constexpr uint8_t kError = 0x20, kIllegalCommand = 0x10;
constexpr size_t kParamBuffer = 16;
constexpr Time kResetTime = 50 * kMillisecond;
constexpr Time kCommandTime = 2 * kMillisecond;

// Appends exactly n bytes, cutting a longer string, so that the count byte in the configuration
// stays right.
void append_padded(std::vector<uint8_t> &out, const std::string &s, size_t n) {
    for (size_t i = 0; i < n; i++)
        out.push_back(i < s.size() ? uint8_t(s[i]) : ' ');
}
} // namespace

Cdu31a::Cdu31a(uint16_t port, const Identity &id) : port_(port) {
    // The third byte counts what follows it: 8 + 16 + 8 + 2 = 34, or 0x22, for an answer of 37
    // bytes.
    configuration_ = {0x00, 0x00, uint8_t(kVendorLength + kProductLength + kRevisionLength + 2)};
    append_padded(configuration_, id.vendor, kVendorLength);
    append_padded(configuration_, id.product, kProductLength);
    append_padded(configuration_, id.revision, kRevisionLength);
    configuration_.push_back(id.config1);
    configuration_.push_back(id.config2);
    // Room for the longest result and the parameters, so that a command
    // does not allocate.
    result_.reserve(configuration_.size());
    params_.reserve(kParamBuffer);
}

std::string Cdu31a::describe() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "cdu31a at 0x%X", port_);
    return buf;
}

// Power-on: the drive's own reset ended long before any program runs.
void Cdu31a::reset() {
    // A command left scheduled would otherwise call finish() later and put a result into the
    // freshly reset drive.
    if (pending_) machine().clock().cancel(pending_);
    pending_ = 0;
    busy_ = false;
    attention_ = true;
    clear_result();
    params_.clear();
}

void Cdu31a::start_reset() {
    // Must come first: it cancels the job in progress, but also clears busy_ and raises
    // attention_, which the next two lines reverse until the event fires.
    reset();
    busy_ = true;
    attention_ = false;
    pending_ = machine().clock().after(kResetTime, [this] {
        pending_ = 0;
        busy_ = false;
        attention_ = true;
    });
}

void Cdu31a::command(uint8_t code) {
    if (busy_) return;
    params_.clear();
    // Dropping the old result now keeps the result-ready bit down while the command runs.
    clear_result();
    busy_ = true;
    pending_ = machine().clock().after(kCommandTime, [this, code] { finish(code); });
}

void Cdu31a::finish(uint8_t code) {
    static constexpr uint8_t kRefused[] = {kError, kIllegalCommand};
    pending_ = 0;
    busy_ = false;
    result_pos_ = 0;
    if (code == kGetConfiguration)
        result_.assign(configuration_.begin(), configuration_.end());
    else
        result_.assign(std::begin(kRefused), std::end(kRefused));
}

uint8_t Cdu31a::in8(uint16_t port) {
    switch (port - port_) {
    case kStatus:
        // The result counts as ready while unread bytes remain. After a refusal, two reads give
        // 0x20 and 0x10, and the bit then drops.
        return uint8_t((busy_ ? kBusy : 0) | (result_pos_ == result_.size() ? 0 : kResultReady) |
                       (params_.empty() ? 0 : kParamsWaiting) | (attention_ ? kAttention : 0));
    case kResult: {
        if (result_pos_ == result_.size()) return 0x00;
        return result_[result_pos_++];
    }
    case kData:
        return 0x00;
    default:
        return 0xFF;
    }
}

void Cdu31a::out8(uint16_t port, uint8_t v) {
    switch (port - port_) {
    case kCommand:
        command(v);
        break;
    case kParameter:
        // Parameters beyond the sixteenth are dropped.
        if (params_.size() < kParamBuffer) params_.push_back(v);
        break;
    case kControl:
        // The reset bit overrides the other bits of the same write; start_reset() clears the
        // attention and the result itself.
        if (v & kReset) {
            start_reset();
            break;
        }
        if (v & kClearAttention) attention_ = false;
        if (v & kClearResult) clear_result();
        break;
    }
}

// The machine-file reader has checked the port, the lengths of the strings
// and the configuration bytes.
static const ModelRegistration cdu31a_model("cdu31a", [](const DeviceConfig &c) {
    Cdu31a::Identity id;
    id.vendor = c.string("vendor");
    id.product = c.string("product");
    id.revision = c.string("revision");
    id.config1 = uint8_t(c.integer("config1"));
    id.config2 = uint8_t(c.integer("config2"));
    return std::make_unique<Cdu31a>(uint16_t(c.integer("port")), id);
});

} // namespace sim
