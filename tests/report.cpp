/*
 * Checks a census's report strictly and breaks it into records, so that tests compare fields and
 * not raw text. The report parser finds the single heading, steps over the rule and hands each
 * line to the record parser; the first fault stops it and becomes the return value, with the
 * records before it kept. The subset check then walks two parsed reports in step.
 */
#include "report.h"

#include <cstdlib>

namespace test {

namespace {

const std::string kHeading = "\nOther probed ISA devices:\n";
const std::string kRule = std::string(62, '-') + "\n";

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// One record line: "%-20.20s port=0x%02X;", then "IRQ=" and "%u;" for each
// line, then "%s=%s;" for each property.
std::string parse_record(const std::string &line, Record &r) {
    r.line = line;
    // 31 is the shortest record: 20 columns of name, 8 of " port=0x", two digits and a ';'. The
    // length test comes first because compare() throws when its start lies past the end.
    if (line.size() < 20 + 11 || line.compare(20, 8, " port=0x") != 0)
        return "no name column and port: '" + line + "'";
    r.name = line.substr(0, 20);
    r.name.erase(r.name.find_last_not_of(' ') + 1);
    size_t i = 28, digits = 0;
    while (i < line.size() && is_hex(line[i]))
        i++, digits++;
    if (digits < 2 || digits > 4 || i >= line.size() || line[i] != ';')
        return "port not two to four hex digits: '" + line + "'";
    r.port = unsigned(std::strtoul(line.substr(28, digits).c_str(), nullptr, 16));
    i++;
    // Without a digit after it, "IRQ=" is left to be read as a property.
    if (line.compare(i, 4, "IRQ=") == 0 && i + 4 < line.size() && is_digit(line[i + 4])) {
        i += 4;
        // The list ends at the first field not starting with a digit: "IRQ=5;7;Media=BNC;" gives 5
        // and 7.
        while (i < line.size() && is_digit(line[i])) {
            size_t end = line.find(';', i);
            if (end == std::string::npos) return "IRQ not ended by ';': '" + line + "'";
            std::string n = line.substr(i, end - i);
            for (char c : n)
                if (!is_digit(c)) return "IRQ not a number: '" + line + "'";
            r.irqs.push_back(unsigned(std::strtoul(n.c_str(), nullptr, 10)));
            i = end + 1;
        }
        if (r.irqs.size() > 9) return "more than nine IRQs: '" + line + "'";
    }
    // Properties. A value may hold anything, ';' and '=' too: each property
    // is taken to end at the last ';' before the next '=', and where that
    // does not take the rest apart, the rest is one property.
    const size_t rest = i;
    while (i < line.size()) {
        size_t eq = line.find('=', i);
        size_t next_eq = eq == std::string::npos ? eq : line.find('=', eq + 1);
        size_t end = line.rfind(';', next_eq);
        // rfind searches the whole line, so it may hit a ';' before this property; `end < eq`
        // catches that. "A=1;2;B=3;" splits into "A=1;2" and "B=3", but "A=1;B=x=y;" fails at B.
        if (eq == std::string::npos || eq == i || end == std::string::npos || end < eq) {
            if (line.back() != ';' || line.find('=', rest) == std::string::npos)
                return "properties not \"name=value;\": '" + line + "'";
            // Replaces the properties already split off, so nothing appears twice.
            r.properties.assign(1, line.substr(rest, line.size() - 1 - rest));
            break;
        }
        r.properties.push_back(line.substr(i, end - i));
        i = end + 1;
    }
    return "";
}

} // namespace

const char *const kDmaEntry = "DMA channels         port=0x00;";

std::string parse_report(const std::string &out, std::vector<Record> &records) {
    records.clear();
    size_t at = out.find(kHeading);
    if (at == std::string::npos) return "no heading";
    if (out.find(kHeading, at + 1) != std::string::npos) return "two headings";
    size_t i = at + kHeading.size();
    if (out.compare(i, kRule.size(), kRule) != 0) return "no rule under the heading";
    i += kRule.size();
    // No lines under the rule is a well-formed, empty report; text printed after the records is
    // parsed as a record too.
    while (i < out.size()) {
        size_t end = out.find('\n', i);
        if (end == std::string::npos) return "last line without its newline";
        Record r;
        std::string fault = parse_record(out.substr(i, end - i), r);
        if (!fault.empty()) return fault;
        records.push_back(r);
        i = end + 1;
    }
    return "";
}

bool records_subset(const std::vector<Record> &part, const std::vector<Record> &full) {
    // `j` never moves back, so the order must agree and a record of `full` serves at most once.
    size_t j = 0;
    for (const Record &p : part) {
        for (;; j++) {
            if (j == full.size()) return false;
            const Record &f = full[j];
            if (p.port != f.port || p.irqs != f.irqs) continue;
            if (p.name != f.name && p.name != "(null)") continue;
            // `k` counts the properties of `p` matched so far: A, C fits A, B, C, but C, A stops
            // at 1 and fails.
            size_t k = 0; // properties in order, some missing
            for (const std::string &prop : f.properties)
                if (k < p.properties.size() && p.properties[k] == prop) k++;
            if (k == p.properties.size()) break;
        }
        j++;
    }
    return true;
}

} // namespace test
