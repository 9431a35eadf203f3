// The device report at the end of a census, taken apart: the heading, the
// rule, then one line per record.
#pragma once

#include <string>
#include <vector>

namespace test {

struct Record {
    std::string line; // as printed, without its newline
    std::string name; // the name column, blanks on the right removed
    unsigned port = 0;
    std::vector<unsigned> irqs;
    std::vector<std::string> properties; // "name=value", as printed
};

// The DMA entry, filed first and so printed last.
extern const char *const kDmaEntry;

// Takes the report out of a census's standard output. Returns what is not
// as the report's format has it, or "" when the report is well formed.
std::string parse_report(const std::string &out, std::vector<Record> &records);

// Whether `part` is what `full` would be with some records missing and,
// of the records left, some properties missing or the name lost ("(null)"),
// as when the heap runs out.
bool records_subset(const std::vector<Record> &part, const std::vector<Record> &full);

} // namespace test
