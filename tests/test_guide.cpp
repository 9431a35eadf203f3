// The user's guide shows what the program prints: its example report is the
// census of the default machine, and every machine file it gives prints
// the lines the guide shows with it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kGuide = VANTOREL_SOURCE_DIR "/docs/guide.md";

std::vector<std::string> guide_lines() {
    std::ifstream f(kGuide);
    EXPECT_TRUE(f) << kGuide;
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);)
        lines.push_back(line);
    return lines;
}

// The census of `machine` (the default machine when empty), or what the
// program prints for it with `options`.
std::string census(const std::string &machine, const std::string &options = "") {
    std::string cmd = std::string("'") + VANTOREL_BINARY + "' " + options;
    std::string path;
    if (!machine.empty()) {
        char templ[] = "/tmp/vantorel_guide_XXXXXX";
        int fd = mkstemp(templ);
        EXPECT_GE(fd, 0);
        path = templ;
        EXPECT_EQ(write(fd, machine.data(), machine.size()), ssize_t(machine.size()));
        close(fd);
        cmd += " -m " + path;
    }
    std::string out;
    std::FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = p ? pclose(p) : -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << machine << out;
    if (!path.empty()) std::remove(path.c_str());
    return out;
}

TEST(Guide, ExampleReportIsTheCensusOfTheDefaultMachine) {
    auto lines = guide_lines();
    size_t i = 0;
    while (i < lines.size() && lines[i] != "A report, from the simulated default machine:")
        i++;
    while (i < lines.size() && lines[i] != "```")
        i++;
    ASSERT_LT(i, lines.size()) << "no example report";
    std::string shown;
    for (i++; i < lines.size() && lines[i] != "```"; i++)
        shown += lines[i] + "\n";
    // The report's two leading newlines keep it below the title bar.
    EXPECT_EQ("\n\n" + shown, census(""));
}

// Every TOML example is a machine file the program takes, and one that
// describes an emulator is one that emulator builds.
TEST(Guide, TomlExamplesAreMachineFiles) {
    auto lines = guide_lines();
    int examples = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i] != "```toml") continue;
        std::string machine;
        for (i++; i < lines.size() && lines[i] != "```"; i++)
            machine += lines[i] + "\n";
        SCOPED_TRACE("guide line " + std::to_string(i + 1));
        EXPECT_NE(census(machine).find("DMA channels"), std::string::npos);
        // census() expects exit status 0.
        const std::pair<const char *, const char *> emulators[] = {{"QEMU", "qemu"},
                                                                   {"Bochs", "bochs"}};
        for (const auto &[description, option] : emulators)
            if (machine.find(std::string("description = \"") + description) == 0)
                census(machine, std::string("--emulator ") + option);
        examples++;
    }
    EXPECT_GE(examples, 1);
}

// An indented block with a "# machine file" line: the lines above it are
// lines the census of the machine file below it prints, one after the
// other ("..." stands for lines left out).
TEST(Guide, EveryMachineFilePrintsTheLinesShownWithIt) {
    auto lines = guide_lines();
    int files = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].rfind("    # machine file", 0) != 0) continue;
        files++;
        // The block: indented lines, and blank lines between them.
        size_t begin = i, end = i + 1;
        while (begin > 0 &&
               (lines[begin - 1].rfind("    ", 0) == 0 ||
                (lines[begin - 1].empty() && begin > 1 && lines[begin - 2].rfind("    ", 0) == 0)))
            begin--;
        std::string machine;
        for (; end < lines.size() && lines[end].rfind("    ", 0) == 0; end++)
            machine += lines[end].substr(4) + "\n";
        SCOPED_TRACE("guide line " + std::to_string(i + 1));
        std::string out = "\n" + census(machine);
        size_t at = 0, shown_lines = 0;
        bool gap = true; // the first line may be anywhere
        for (size_t j = begin; j < i; j++) {
            if (lines[j].empty()) continue;
            if (lines[j] == "    ...") {
                gap = true;
                continue;
            }
            std::string shown = "\n" + lines[j].substr(4) + "\n";
            size_t found = gap                                    ? out.find(shown, at)
                           : out.compare(at, shown.size(), shown) ? std::string::npos
                                                                  : at;
            EXPECT_NE(found, std::string::npos) << shown << "at its place in:" << out;
            if (found == std::string::npos) break;
            at = found + shown.size() - 1;
            gap = false;
            shown_lines++;
        }
        EXPECT_GT(shown_lines, 0u) << "a machine file without the lines it prints";
    }
    EXPECT_GE(files, 4);
}

} // namespace
