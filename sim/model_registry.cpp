/*
 * Keeps the table from type names to model factories and gives typed access to the values of one
 * machine-file entry. ModelRegistration objects fill the table during static initialization, and
 * find_model reads it. The typed getters go through entry(), and a missing or mistyped value ends
 * in fail(), which throws ConfigError instead of returning.
 */
#include "model_registry.h"

#include <cstdio>

namespace sim {

namespace {
// Built on first use, so a registration in another file works whatever order static objects are
// initialized in; a plain global might not exist yet.
std::map<std::string, ModelFactory, std::less<>> &models() {
    static std::map<std::string, ModelFactory, std::less<>> m;
    return m;
}
} // namespace

ModelRegistration::ModelRegistration(const char *type, ModelFactory factory) {
    models()[type] = std::move(factory);
}

const ModelFactory *find_model(std::string_view type) {
    auto it = models().find(type);
    return it == models().end() ? nullptr : &it->second;
}

const DeviceConfig::Entry &DeviceConfig::entry(const std::string &key) const {
    auto it = values_.find(key);
    if (it == values_.end()) fail("", "no value for key '" + key + "'");
    return it->second;
}

int64_t DeviceConfig::integer(const std::string &key) const {
    const Entry &e = entry(key);
    if (auto *v = std::get_if<int64_t>(&e.value)) return *v;
    fail(key, "must be an integer");
}

bool DeviceConfig::boolean(const std::string &key) const {
    const Entry &e = entry(key);
    if (auto *v = std::get_if<bool>(&e.value)) return *v;
    fail(key, "must be true or false");
}

const std::string &DeviceConfig::string(const std::string &key) const {
    const Entry &e = entry(key);
    if (auto *v = std::get_if<std::string>(&e.value)) return *v;
    fail(key, "must be a string");
}

Mac DeviceConfig::mac(const std::string &key) const {
    Mac m{};
    if (!parse_mac(string(key), m))
        fail(key, "must be a station address like \"00:00:E8:1A:2B:3C\"");
    return m;
}

void DeviceConfig::fail(const std::string &key, const std::string &what) const {
    int line = line_;
    if (!key.empty()) {
        auto it = values_.find(key);
        if (it != values_.end() && it->second.line > 0) line = it->second.line;
    }
    std::string msg = file_ + ":" + std::to_string(line) + ": " + type_;
    if (!key.empty()) msg += ": '" + key + "'";
    throw ConfigError(msg + ": " + what);
}

bool parse_mac(std::string_view text, Mac &out) {
    if (text.size() != 17) return false;
    for (int i = 0; i < 6; i++) {
        unsigned v = 0;
        for (int j = 0; j < 2; j++) {
            // Pair i starts at character 3 * i; "1A" gives 1 * 16 + 10 = 26. Six pairs and five
            // colons make the 17 characters.
            char c = text[i * 3 + j];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return false;
            v = v * 16 + unsigned(d);
        }
        if (i < 5 && text[i * 3 + 2] != ':') return false;
        out[i] = uint8_t(v);
    }
    return true;
}

} // namespace sim
