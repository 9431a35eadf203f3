// The manual page says what --help says: the same options with the same
// arguments, and it is a page man can render.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::string kManual = VANTOREL_SOURCE_DIR "/docs/vantorel.1";

std::string output_of(const std::string &cmd) {
    std::string out;
    std::FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// "-m, --machine FILE": an option as both list it, its short form, its long
// form and its argument ("--dos[=FILE]" for an optional one).
const std::regex kOption(R"(^(-[A-Za-z], )?--[a-z][a-z-]*( [A-Z]+|\[=[A-Z]+\])?)");

// The options of --help: its lines that begin, after the indent, with one.
std::set<std::string> help_options(const std::string &help) {
    std::set<std::string> options;
    std::istringstream in(help);
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        size_t text = line.find_first_not_of(' ');
        if (text == std::string::npos || text == 0) continue;
        std::string rest = line.substr(text);
        if (std::regex_search(rest, m, kOption)) options.insert(m.str());
    }
    return options;
}

// Roff's escapes taken off: \fB \fI \fR \fP and the \- of a hyphen.
std::string plain(std::string s) {
    s = std::regex_replace(s, std::regex(R"(\\f[BIRP])"), "");
    return std::regex_replace(s, std::regex(R"(\\-)"), "-");
}

// The options of the manual page: the tag lines of the .TP paragraphs of
// its OPTIONS section.
std::set<std::string> manual_options(const std::string &page) {
    std::set<std::string> options;
    std::istringstream in(page);
    bool in_options = false, tag_next = false;
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH", 0) == 0) {
            in_options = line == ".SH OPTIONS";
            continue;
        }
        if (!in_options) continue;
        if (line == ".TP") {
            tag_next = true;
            continue;
        }
        if (!tag_next) continue;
        tag_next = false;
        std::string tag = plain(line);
        EXPECT_TRUE(std::regex_search(tag, m, kOption) && m.str() == tag)
            << "not an option: " << line;
        options.insert(tag);
    }
    return options;
}

std::string listing(const std::set<std::string> &s) {
    std::string out;
    for (const std::string &o : s)
        out += o + "\n";
    return out;
}

TEST(Manual, ListsTheOptionsOfHelp) {
    std::ifstream f(kManual);
    ASSERT_TRUE(f) << kManual;
    std::stringstream page;
    page << f.rdbuf();
    std::set<std::string> help =
        help_options(output_of(std::string("'") + VANTOREL_BINARY + "' --help"));
    ASSERT_GT(help.size(), 5u);
    EXPECT_EQ(listing(manual_options(page.str())), listing(help));
}

TEST(Manual, RendersWithoutWarnings) {
    if (output_of("command -v groff").empty()) GTEST_SKIP() << "groff is not installed";
    std::string warnings = output_of("groff -man -Tutf8 -ww -z '" + kManual + "' 2>&1");
    EXPECT_EQ(warnings, "");
    std::string text = output_of("groff -man -Tascii -P-cbou '" + kManual + "' 2>/dev/null");
    for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                "FILES", "EXAMPLES", "SEE ALSO"})
        EXPECT_NE(text.find(std::string("\n") + section + "\n"), std::string::npos) << section;
}

} // namespace
