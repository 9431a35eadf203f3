// Device models by machine-file type name. Each model's file registers a
// factory that builds the board from its machine-file entry.
#pragma once

#include "device.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace sim {

// A machine file that cannot be built: the message names the file, the line
// and what is wrong.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Mac = std::array<uint8_t, 6>;

// One [[device]] entry of a machine file, checked against its type's keys,
// with the defaults of absent keys filled in.
class DeviceConfig {
  public:
    using Value = std::variant<int64_t, bool, std::string>;

    DeviceConfig(std::string file, int line, std::string type)
        : file_(std::move(file)), line_(line), type_(std::move(type)) {}
    void set(const std::string &key, Value value, int line) {
        values_[key] = {std::move(value), line};
    }

    const std::string &type() const { return type_; }
    const std::string &file() const { return file_; }
    int line() const { return line_; }
    bool has(const std::string &key) const { return values_.count(key) != 0; }
    int64_t integer(const std::string &key) const;
    bool boolean(const std::string &key) const;
    const std::string &string(const std::string &key) const;
    // A station address written "00:00:E8:1A:2B:3C".
    Mac mac(const std::string &key) const;
    // Which of `names` the key's string is, by its index in the list.
    template <size_t N> int choice(const std::string &key, const char *const (&names)[N]) const {
        for (size_t i = 0; i < N; i++)
            if (string(key) == names[i]) return int(i);
        fail(key, "is none of the names this model knows");
    }

    // Calls f(key, value, line) for every key, in the order of the keys.
    template <class F> void each(F &&f) const {
        for (const auto &[key, e] : values_)
            f(key, e.value, e.line);
    }

    // Refuses the entry because of the value of `key` (or of the entry as a
    // whole when `key` is empty).
    [[noreturn]] void fail(const std::string &key, const std::string &what) const;

  private:
    struct Entry {
        Value value;
        int line;
    };
    const Entry &entry(const std::string &key) const;
    std::string file_;
    int line_;
    std::string type_;
    std::map<std::string, Entry> values_;
};

// Parses "00:00:E8:1A:2B:3C"; false when the text is not six hex pairs.
bool parse_mac(std::string_view text, Mac &out);

using ModelFactory = std::function<std::unique_ptr<Device>(const DeviceConfig &)>;

struct ModelRegistration {
    ModelRegistration(const char *type, ModelFactory factory);
};

// The factory of a type, or null when the type has no model yet.
const ModelFactory *find_model(std::string_view type);

} // namespace sim
