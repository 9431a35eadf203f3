/*
 * Runs the program inside a simulated machine and turns what it leaves behind into values a test
 * can compare. The trace goes to a memory stream and standard output to a string, both hooked up
 * before power-on. Both accumulate, so run() cuts out its own part by position, while trace()
 * parses the whole stream again.
 */
#include "harness.h"

#include "host/machine_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace test {

std::string board_refusal(const std::string &type, const std::string &keys) {
    try {
        sim::Machine m;
        vantorel::build_machine(
            vantorel::parse_machine("[[device]]\ntype = \"" + type + "\"\n" + keys, "m.toml"), m);
    } catch (const sim::ConfigError &e) {
        return e.what();
    }
    return "";
}

std::string with_last(std::string keys, const std::string &key, int64_t value) {
    // Goes from line start to line start; `keys` must be empty or end in a newline for the loop to
    // finish. "irq = 5\n" with value 4 becomes "# irq = 5\nirq = 4\n".
    for (size_t at = 0; at < keys.size(); at = keys.find('\n', at) + 1)
        if (keys.compare(at, key.size() + 3, key + " = ") == 0) keys.insert(at, "# ");
    return keys + key + " = " + std::to_string(value) + "\n";
}

Pc::Pc() {
    trace_file_ = open_memstream(&trace_buf_, &trace_len_);
    m.set_trace(trace_file_);
    m.stdout_sink = [this](const char *d, size_t n) { out.append(d, n); };
}

Pc::~Pc() {
    simhost::release_heap();
    simhost::fail_allocations_from(0);
    simhost::bind(nullptr);
    // Closing flushes and may still move the buffer, so it is freed only afterwards.
    std::fclose(trace_file_);
    std::free(trace_buf_);
}

void Pc::start() {
    if (started_) return;
    started_ = true;
    m.power_on();
    simhost::bind(&m);
}

std::string Pc::run() {
    start();
    size_t from = out.size();
    simhost::run_program();
    return out.substr(from);
}

std::vector<TraceLine> Pc::trace() {
    // The stream brings the buffer pointer and length up to date only on a flush or close.
    std::fflush(trace_file_);
    std::vector<TraceLine> result;
    std::istringstream in(std::string(trace_buf_, trace_len_));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        TraceLine t{};
        std::string port, value;
        f >> t.us >> t.op;
        if (t.op == "probe")
            f >> t.probe >> port;
        else
            f >> port >> value;
        t.port = unsigned(std::strtoul(port.c_str(), nullptr, 0));
        t.value = unsigned(std::strtoul(value.c_str(), nullptr, 0));
        // A probe mark without a port also parses as port 0, so the value tells the two apart.
        if (t.op == "probe") t.value = !port.empty();
        result.push_back(t);
    }
    return result;
}

std::string Pc::screen_row(uint16_t seg, int y) {
    std::string s;
    // A cell is two bytes, the character first: row 1, column 2 is at offset 164.
    for (int x = 0; x < 80; x++)
        s += char(m.mem_read8(uint32_t(seg) * 16 + uint32_t(y * 80 + x) * 2));
    return s;
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        v.push_back(line);
    return v;
}

sim::Mac mac(const char *text) {
    sim::Mac m{};
    EXPECT_TRUE(sim::parse_mac(text, m)) << text;
    return m;
}

} // namespace test
