// Reading and building machine files: what is refused, with which message,
// and what a good file builds.
#include "host/machine_file.h"
#include "host/schema.h"
#include "sim/dp8390.h"
#include "sim/machine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

using vantorel::build_machine;
using vantorel::parse_machine;

// A stand-in card with shared memory, so that memory overlaps can be shown
// whatever models exist: its ports and memory are where the file puts them.
class MemCard : public sim::Device {
  public:
    // The values are the file's own, already narrowed by the factory below; the card adds no
    // offset, so a refusal shows the very addresses a case wrote.
    MemCard(uint16_t port, uint32_t mem) : port_(port), mem_(mem) {}
    std::string describe() const override { return "memcard"; }
    std::vector<sim::IoRange> io_ranges() const override { return {{port_, 32}}; }
    // A window of 0x2000 bytes from the base. At mem = 0xBE000 that is 0xBE000-0xBFFFF, which lies
    // inside the VGA's 0xB8000-0xBFFFF, and the memory overlap case expects exactly this range in
    // its message; changing the size changes that text.
    sim::MemRanges mem_ranges() const override { return {{mem_, 0x2000}}; }

  private:
    uint16_t port_;
    uint32_t mem_;
};

// Only "port" and "mem" are read here, but the entry is parsed as a wd8013 first, so a case that
// uses this card must still give that type's other required keys, such as irq and mac. The
// narrowing casts lose nothing for values within 16 and 32 bits.
const sim::ModelFactory kMemCard = [](const sim::DeviceConfig &c) {
    return std::make_unique<MemCard>(uint16_t(c.integer("port")), uint32_t(c.integer("mem")));
};

// The real models, except that "wd8013" builds the stand-in card and
// "uart" has no model.
const sim::ModelFactory *lookup(std::string_view type) {
    // The replacement takes effect while the machine is built, not while the text is parsed: the
    // keys and ranges of "wd8013" stay those of the real type, and only the device made from them
    // differs.
    if (type == "wd8013") return &kMemCard;
    // A null factory is how a lookup says that a known type cannot be simulated. The "no model
    // yet" case depends on it: "uart" passes the parser, then the build refuses it at the line of
    // its entry.
    if (type == "uart") return nullptr;
    return sim::find_model(type);
}

// Parses and builds `text` as "bad.toml"; returns the refusal, or "" when
// the machine was built.
std::string refusal(const std::string &text, sim::Machine &m) {
    // Parsing and building share one try block, so a case need not say which of the two refuses
    // it. Only ConfigError counts as a refusal; another exception leaves this function and fails
    // the test. The machine belongs to the caller, who can then look at what the failed build left
    // in it.
    try {
        build_machine(parse_machine(text, "bad.toml"), m, lookup);
    } catch (const sim::ConfigError &e) {
        return e.what();
    }
    return "";
}

// One refused file. The line counts from 1 within `text`, and the parts in `message` are looked
// for separately and in no fixed order, so the wording between them can change without touching
// the case.
struct BadCase {
    const char *what;
    const char *text;
    int line;
    std::vector<const char *> message; // each must appear in the message
};

// GoogleTest finds this by argument-dependent lookup and uses it where it prints a parameter.
// Without it the struct would be shown as raw bytes, so it must stay in the namespace of BadCase.
void PrintTo(const BadCase &c, std::ostream *os) {
    *os << c.what;
}

class BadMachine : public ::testing::TestWithParam<BadCase> {};

// Checks three things of a refused text: the message starts with file and line, it holds each
// expected part, and the machine got no boards.
TEST_P(BadMachine, IsRefusedNamingFileLineAndFault) {
    const BadCase &c = GetParam();
    sim::Machine m;
    std::string msg = refusal(c.text, m);
    // An empty string means the text was accepted. The test stops here, since the checks below
    // would only add failures about a message that does not exist.
    ASSERT_FALSE(msg.empty()) << "accepted: " << c.text;
    EXPECT_EQ(msg.rfind("bad.toml:" + std::to_string(c.line) + ": ", 0), 0u) << msg;
    for (const char *part : c.message)
        EXPECT_NE(msg.find(part), std::string::npos) << "'" << part << "' not in: " << msg;
    EXPECT_TRUE(m.boards().empty()) << "boards fitted although the machine was refused";
}

// A whole line with its newline, so that it can follow an entry's other keys and be followed by
// one more key.
const char kMac[] = "mac = \"00:00:E8:1A:2B:3C\"\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadMachine,
    ::testing::Values(
        BadCase{"syntax", "[[device]]\ntype = \"vga\"\nport = = 3\n", 3, {"syntax error"}},
        BadCase{"unterminated", "[[device]\ntype = \"vga\"\n", 1, {"syntax error"}},
        BadCase{"duplicate key",
                "[[device]]\ntype = \"parallel\"\nport = 1\nport = 2\n",
                4,
                {"syntax error"}},
        BadCase{"no devices", "description = \"empty\"\n", 1, {"no [[device]]"}},
        BadCase{"device not an array", "device = 5\n", 1, {"'device' must be an array"}},
        BadCase{"unknown top-level key",
                "descripton = \"x\"\n[[device]]\ntype = \"vga\"\n",
                1,
                {"unknown key 'descripton'", "did you mean 'description'?"}},
        BadCase{"description not a string",
                "description = 3\n[[device]]\ntype = \"vga\"\n",
                1,
                {"'description' must be a string, not an integer"}},
        BadCase{"device without type", "[[device]]\n\n[[device]]\nport = 1\n", 1, {"'type'"}},
        BadCase{"type not a string", "[[device]]\ntype = 7\n", 2, {"'type' must be a string"}},
        BadCase{"misspelt type",
                "[[device]]\ntype = \"paralel\"\nport = 0x378\n",
                2,
                {"unknown type 'paralel'", "did you mean 'parallel'?"}},
        BadCase{"unknown type",
                "[[device]]\ntype = \"floppy\"\n",
                2,
                {"unknown type 'floppy'", "vga", "cdu31a"}},
        BadCase{"misspelt key on its own line",
                "[[device]]\ntype = \"vga\"\n[[device]]\ntype = \"parallel\"\n\nprot = 0x378\n",
                6,
                {"parallel", "unknown key 'prot'", "did you mean 'port'?"}},
        BadCase{"key of a type without keys",
                "[[device]]\ntype = \"vga\"\nport = 0x3C0\n",
                3,
                {"unknown key 'port'", "takes no keys"}},
        BadCase{"missing required key",
                "[[device]]\ntype = \"vga\"\n\n[[device]]\ntype = \"ne2000\"\nport = 0x300\nirq = "
                "3\n",
                4,
                {"ne2000", "missing required key 'mac'"}},
        BadCase{"integer written as string",
                "[[device]]\ntype = \"parallel\"\nport = \"0x378\"\n",
                3,
                {"'port' must be an integer, not a string"}},
        BadCase{"boolean written as integer",
                "[[device]]\ntype = \"keyboard\"\necho = 1\n",
                3,
                {"'echo' must be true or false, not an integer"}},
        BadCase{"float", "[[device]]\ntype = \"keyboard\"\nirq = 1.0\n", 3, {"floating-point"}},
        BadCase{"irq out of range",
                "[[device]]\ntype = \"keyboard\"\nirq = 16\n",
                3,
                {"'irq' = 16 is out of range (1..15)"}},
        BadCase{"negative port",
                "[[device]]\ntype = \"parallel\"\nport = -1\n",
                3,
                {"'port' = -1 is out of range"}},
        BadCase{"port beyond 16 bits",
                "[[device]]\ntype = \"parallel\"\nport = 0x10000\n",
                3,
                {"'port' = 0x10000 is out of range (0x0..0xFFFC in steps of 0x4)"}},
        BadCase{"byte beyond 8 bits",
                "[[device]]\ntype = \"parallel\"\nport = 0x378\nstuck_low = 0x100\n",
                4,
                {"'stuck_low' = 0x100 is out of range"}},
        BadCase{"page count not offered",
                "[[device]]\ntype = \"smc-ultra\"\nport = 0x200\nirq = 10\nmem = 0xC8000\npages = "
                "48\n",
                6,
                {"'pages' = 48 is not one of 32, 64, 128, 255"}},
        BadCase{"short station address",
                "[[device]]\ntype = \"ne1000\"\nport = 0x300\nirq = 3\nmac = \"00:00:E8:1A:2B\"\n",
                5,
                {"'mac' must be a station address", "\"00:00:E8:1A:2B\""}},
        BadCase{"choice not offered",
                "[[device]]\ntype = \"uart\"\nport = 0x3F8\nirq = 4\nmodel = \"16550a\"\n",
                5,
                {"'model' = \"16550a\" is not one of", "did you mean \"16550A\"?"}},
        BadCase{"string too long",
                "[[device]]\ntype = \"cdu31a\"\nport = 0x340\nvendor = \"SONY CORP\"\n",
                4,
                {"'vendor' is longer than 8 characters"}},
        BadCase{"no model yet",
                "[[device]]\ntype = \"vga\"\n[[device]]\ntype = \"uart\"\nport = 0x3F8\nirq = 4\n",
                3,
                {"type 'uart' has no simulation model yet"}},
        BadCase{"two boards' ports overlap",
                "[[device]]\ntype = \"parallel\"\nport = 0x378\n\n[[device]]\ntype = "
                "\"parallel\"\nport = 0x37C\n",
                5,
                {"ports 0x37C-0x383 of parallel at 0x37C", "ports 0x378-0x37F of parallel at 0x378",
                 "line 1"}},
        BadCase{"board on the interrupt controller",
                "[[device]]\ntype = \"parallel\"\nport = 0xA0\n",
                1,
                {"system board", "8259"}},
        BadCase{"board on the timer",
                "[[device]]\ntype = \"parallel\"\nport = 0x3C\n",
                1,
                {"system board", "8254"}},
        BadCase{"board on the DMA page registers",
                "[[device]]\ntype = \"parallel\"\nport = 0x8C\n",
                1,
                {"system board", "DMA page"}},
        BadCase{"address lines not offered",
                "address_bits = 12\n[[device]]\ntype = \"vga\"\n",
                1,
                {"'address_bits' = 12 is not one of 10, 16"}},
        BadCase{"IRQ 9 redirection written as a string",
                "irq9_redirect = \"no\"\n[[device]]\ntype = \"vga\"\n",
                1,
                {"'irq9_redirect' must be true or false, not a string"}},
        BadCase{"address lines written as string",
                "[[device]]\ntype = \"parallel\"\nport = 0x378\naddress_bits = \"16\"\n",
                4,
                {"parallel", "'address_bits' must be an integer, not a string"}},
        BadCase{"address lines of one board not offered",
                "address_bits = 16\n[[device]]\ntype = \"vga\"\n\naddress_bits = 8\n",
                5,
                {"vga", "'address_bits' = 8 is not one of 10, 16"}},
        BadCase{"address lines of the system board's keyboard controller",
                "[[device]]\ntype = \"keyboard\"\naddress_bits = 16\n",
                3,
                {"'address_bits' does not apply", "decoded in full"}},
        BadCase{"ten-bit board above 0x3FF",
                "[[device]]\ntype = \"vga\"\n[[device]]\ntype = \"parallel\"\nport = 0x678\n",
                3,
                {"ports 0x678-0x67F of parallel at 0x678", "above 0x3FF", "'address_bits' = 16"}},
        BadCase{"boards overlapping at an alias",
                "[[device]]\ntype = \"parallel\"\nport = 0x230\n\n[[device]]\ntype = "
                "\"cdu31a\"\nport = 0x634\n",
                5,
                {"ports 0x634-0x637 of cdu31a at 0x634", "ports 0x230-0x237 of parallel at 0x230",
                 "line 1", "fewer address lines"}},
        BadCase{"two boards' memory overlaps",
                "[[device]]\ntype = \"vga\"\n[[device]]\ntype = \"wd8013\"\nport = 0x280\nirq = "
                "3\nmem = 0xBE000\n"
                "mac = \"00:00:C0:1A:2B:3C\"\n",
                3,
                {"memory 0xBE000-0xBFFFF of memcard", "memory 0xB8000-0xBFFFF of vga", "line 1"}},
        BadCase{"no fixed port",
                "[[device]]\ntype = \"fixed\"\nvalue = 0\n",
                1,
                {"missing required key 'port'"}},
        BadCase{"no fixed ports",
                "[[device]]\ntype = \"fixed\"\nport = 0x2E0\ncount = 0\n",
                4,
                {"'count' = 0 is out of range (1..256)"}},
        BadCase{"too many fixed ports",
                "[[device]]\ntype = \"fixed\"\nport = 0x2E0\ncount = 257\n",
                4,
                {"'count' = 257 is out of range (1..256)"}},
        BadCase{"fixed ports past the top",
                "[[device]]\ntype = \"fixed\"\nport = 0xFFF0\ncount = 32\n",
                4,
                {"'count'", "past 0xFFFF"}},
        BadCase{"fixed value beyond a byte",
                "[[device]]\ntype = \"fixed\"\nport = 0x2E0\nvalue = 0x100\n",
                4,
                {"'value' = 0x100 is out of range (0x0..0xFF)"}},
        BadCase{"fixed value as text",
                "[[device]]\ntype = \"fixed\"\nport = 0x2E0\nvalue = \"0\"\n",
                4,
                {"'value' must be an integer, not a string"}},
        BadCase{"controller not offered",
                "[[device]]\ntype = \"ne2000\"\nport = 0x300\nirq = 3\n"
                "mac = \"00:00:E8:1A:2B:3C\"\ncontroller = \"rtl8019\"\n",
                6,
                {"'controller' = \"rtl8019\" is not one of", "did you mean \"rtl8019as\"?"}},
        BadCase{"controller as a boolean",
                "[[device]]\ntype = \"hp-plus\"\nport = 0x300\nirq = 3\n"
                "mac = \"00:00:E8:1A:2B:3C\"\ncontroller = true\n",
                6,
                {"'controller' must be a string"}},
        BadCase{"slot neither 8 nor 16",
                "[[device]]\ntype = \"wd8013\"\nport = 0x280\nirq = 3\nmem = 0xD0000\n"
                "mac = \"00:00:C0:1A:2B:3C\"\nslot = 32\n",
                7,
                {"'slot' = 32 is not one of 8, 16"}},
        BadCase{"slot on a board without the bit",
                "[[device]]\ntype = \"wd8003\"\nport = 0x280\nirq = 3\nmem = 0xD0000\n"
                "mac = \"00:00:C0:1A:2B:3C\"\nslot = 8\n",
                7,
                {"unknown key 'slot'"}},
        BadCase{"bidirectional as an integer",
                "[[device]]\ntype = \"parallel\"\nport = 0x378\nbidirectional = 1\n",
                4,
                {"'bidirectional' must be true or false, not an integer"}},
        BadCase{"echo_ack as text",
                "[[device]]\ntype = \"keyboard\"\necho_ack = \"yes\"\n",
                3,
                {"'echo_ack' must be true or false, not a string"}},
        BadCase{"empty device array", "description = \"x\"\ndevice = []\n", 2, {"no [[device]]"}},
        BadCase{"dotted key of many parts",
                "[[device]]\ntype = \"vga\"\na.b.c . d.\"e.f\".g.h.i.j = 1\n",
                3,
                {"more than 8 dotted parts"}},
        BadCase{"table header of many parts",
                "[[device]]\ntype = \"vga\"\n# a.b.c.d.e.f.g.h.i\n[[a.b.c.d.e.f.g.h.i]]\n",
                4,
                {"more than 8 dotted parts"}},
        BadCase{"value beyond 32 bits shown as written",
                "[[device]]\ntype = \"parallel\"\nport = 0x100000378\n",
                3,
                {"'port' = 0x100000378 is out of range"}},
        BadCase{"octal value shown as written",
                "[[device]]\ntype = \"keyboard\"\nirq = 0o20\n",
                3,
                {"'irq' = 0o20 is out of range"}},
        BadCase{"control characters in a key are not echoed",
                "[[device]]\ntype = \"parallel\"\n\"\\u001b[2J\" = 1\n",
                3,
                {"unknown key '\\x1B[2J'"}},
        BadCase{
            "board memory in RAM",
            "[[device]]\ntype = \"wd8013\"\nport = 0x280\nirq = 3\nmem = 0x9E000\n"
            "mac = \"00:00:C0:1A:2B:3C\"\n",
            5,
            {"'mem' = 0x9E000 is out of range", "below 0xA0000 the system board's RAM answers"}},
        BadCase{"memory written as the segment the report shows",
                "[[device]]\ntype = \"wd8013\"\nport = 0x280\nirq = 3\nmem = 0xD000\n"
                "mac = \"00:00:C0:1A:2B:3C\"\n",
                5,
                {"did you mean 0xD0000?"}},
        BadCase{"parallel port between two bases",
                "[[device]]\ntype = \"parallel\"\nport = 0x3BD\n",
                3,
                {"'port' = 0x3BD is not one of 0x0..0xFFFC in steps of 0x4"}},
        BadCase{"line the real card's jumpers do not offer",
                "[[device]]\ntype = \"ne2000\"\nport = 0x300\nirq = 7\n"
                "mac = \"00:00:E8:1A:2B:3C\"\n",
                4,
                {"'irq' = 7 is not one of 2, 3, 4, 5, 9, 10, 11, 12, 15",
                 "the lines the board's jumpers offer (its line 2 is the AT's IRQ 9)",
                 "an emulator's board ('jumpers' = false) takes 0..15"}},
        BadCase{"line no emulator's board takes",
                "[[device]]\ntype = \"ne2000\"\nport = 0x300\nirq = 16\n"
                "mac = \"00:00:E8:1A:2B:3C\"\njumpers = false\n",
                4,
                {"'irq' = 16 is out of range (0..15)"}},
        BadCase{"jumpers of a board no emulator builds",
                "[[device]]\ntype = \"ne1000\"\nport = 0x300\nirq = 3\n"
                "mac = \"00:00:E8:1A:2B:3C\"\njumpers = false\n",
                6,
                {"unknown key 'jumpers'", "no emulator builds this board"}},
        BadCase{"jumpers as a string",
                "[[device]]\ntype = \"uart\"\nport = 0x3F9\nirq = 4\njumpers = \"no\"\n",
                5,
                {"'jumpers' must be true or false, not a string"}},
        BadCase{"key of the whole machine inside a board",
                "[[device]]\ntype = \"vga\"\nirq9_redirect = false\n",
                3,
                {"unknown key 'irq9_redirect'", "key of the whole machine", "top of the file"}},
        BadCase{"key of a board above the first board",
                "port = 0x378\n[[device]]\ntype = \"parallel\"\n",
                1,
                {"unknown key 'port'", "key of a board", "[[device]]"}},
        BadCase{"misspelt address lines of one board",
                "[[device]]\ntype = \"parallel\"\nport = 0x378\nadress_bits = 16\n",
                4,
                {"unknown key 'adress_bits'", "did you mean 'address_bits'?"}}),
    [](const auto &info) {
        // GoogleTest takes only letters, digits and underscores in a test name, and the names must
        // differ within the suite. "two boards' ports overlap" becomes
        // "two_boards__ports_overlap", so two descriptions that differ only in punctuation would
        // collide.
        std::string n = info.param.what;
        // The cast to unsigned char is needed because isalnum is undefined for negative values,
        // which a plain char can hold outside ASCII.
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// A path that does not exist and a directory, which exists but cannot be read as a file, must fail
// alike. No line number follows the path here, as no line was reached. The check ends at "cannot",
// leaving the reason after it free.
TEST(MachineFile, UnreadableFileIsNamed) {
    for (const char *path : {"/nonexistent/machine.toml", "/"}) {
        try {
            vantorel::read_machine_file(path);
            // Reached only when the call returned without throwing. The same pattern stands in the
            // tests below: the expectations sit in the catch block, and this line fails the test
            // when that block never runs.
            ADD_FAILURE() << path << " was read";
        } catch (const sim::ConfigError &e) {
            EXPECT_EQ(std::string(e.what()).rfind(std::string(path) + ": cannot", 0), 0u)
                << e.what();
        }
    }
}

// Keys, floats, dates and strings of a few parts, dots in strings and
// comments: nothing a machine file may hold is taken for a long key.
TEST(MachineFile, DotsOutsideKeysAreNotCounted) {
    // Each line puts more than eight dotted parts where they are not a key: in a basic string, a
    // comment, both kinds of multi-line string (one with a line continuation) and an array of
    // floats with a date. The last line is a real key of exactly eight parts, the longest allowed,
    // so a limit that was off by one would show here too.
    std::string text = "description = \"a.b.c.d.e.f.g.h.i.j\" # k.l.m.n.o.p.q.r.s\n"
                       "x = '''a.b.c.d.e.f.g.h.i\n.j.k.l.m.n.o.p.q.r.s'''\n"
                       "y = \"\"\"a.b.c.d.e.f.g.h.i\\\n.j.k.l.m.n.o.p.q.r.s\"\"\"\n"
                       "z = [1.5, 2.5, 1979-05-27T07:32:00.999, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5]\n"
                       "a.b.c.d.e.f.g.h = 1\n";
    try {
        parse_machine(text, "dots.toml");
        ADD_FAILURE() << "accepted";
    } catch (const sim::ConfigError &e) {
        // Refused only for what it is: keys that are not machine-file keys.
        EXPECT_EQ(std::string(e.what()),
                  "dots.toml:2: unknown key 'x'; the file holds 'description', 'address_bits', "
                  "'irq9_redirect' and [[device]] tables")
            << e.what();
    }
}

// A long word is quoted shortened, and finding the nearest name for it
// costs nothing like its length squared.
TEST(MachineFile, LongWordsAreShortened) {
    // The word is tried in the three places where a nearest name is looked for: as a type, as a
    // key and as one of a list of choices.
    std::string word(200000, 'q');
    for (std::string text :
         {"[[device]]\ntype = \"" + word + "\"\n", "[[device]]\ntype = \"vga\"\n" + word + " = 1\n",
          "[[device]]\ntype = \"uart\"\nport = 0x3F8\nirq = 4\nmodel = \"" + word + "\"\n"}) {
        // Two bounds on the message: under 400 characters in total, although the word has 200000,
        // and the end of the shortened quote with the word's full length in brackets.
        try {
            parse_machine(text, "long.toml");
            ADD_FAILURE() << "accepted";
        } catch (const sim::ConfigError &e) {
            std::string msg = e.what();
            EXPECT_LT(msg.size(), 400u);
            EXPECT_NE(msg.find("qqqq... (200000 characters)"), std::string::npos) << msg;
        }
    }
}

// What used to crash the reader or cost it gigabytes: keys and table
// headers of tens of thousands of parts (the TOML library recursed once a
// part), and a word of megabytes to find the nearest name for.
TEST(MachineFile, HugeInputsAreRefusedWithLittleWork) {
    // Builds 40000 times "a." and a last "a", which is a key of 40001 parts in some 80 KB of text.
    // The same string serves as a dotted key and as a table header, since both forms make nested
    // tables.
    std::string parts;
    for (int i = 0; i < 40000; i++)
        parts += "a.";
    parts += "a";
    // The third text is a type name of 10 MiB. Unlike the first two it is a single part, so it
    // tests the search for a near name and not the limit on parts.
    const std::string texts[] = {
        parts + " = 1\n",
        "[" + parts + "]\n",
        "[[device]]\ntype = \"" + std::string(10 << 20, 'x') + "\"\n",
    };
    // Only the start of the message is checked. The point is that the call comes back with a
    // ConfigError at all; a stack overflow or a very long run would show as a crash or a test that
    // does not end.
    for (const std::string &text : texts) {
        try {
            parse_machine(text, "huge.toml");
            ADD_FAILURE() << "accepted";
        } catch (const sim::ConfigError &e) {
            EXPECT_EQ(std::string(e.what()).rfind("huge.toml:", 0), 0u) << e.what();
        }
    }
}

// A machine holds kMaxBoards boards, whatever they are: one more is refused
// at its own line before any board is built, where a file of tens of
// thousands of boards used to take minutes and gigabytes to build and run.
TEST(MachineFile, AMachineHoldsAtMostItsBoards) {
    // Tests both sides of the limit, so that neither a lower nor a higher limit than kMaxBoards
    // passes.
    for (size_t n : {sim::Machine::kMaxBoards, sim::Machine::kMaxBoards + 1}) {
        SCOPED_TRACE(n);
        std::string text = "[[device]]\ntype = \"vga\"\n";
        for (size_t i = 1; i < n; i++)
            text += "[[device]]\ntype = \"chaos\"\nseed = " + std::to_string(i) + "\n";
        // Parsed outside the try block on purpose: the text with one board too many is a
        // well-formed file, and the limit is applied by the build. An exception from here would
        // fail the test.
        vantorel::MachineFile file = parse_machine(text, "many.toml");
        sim::Machine m;
        if (n == sim::Machine::kMaxBoards) {
            build_machine(file, m);
            EXPECT_EQ(m.boards().size(), n);
            continue;
        }
        try {
            build_machine(file, m);
            ADD_FAILURE() << "built";
        } catch (const sim::ConfigError &e) {
            std::string msg = e.what();
            // In this branch n is kMaxBoards + 1, so n - 1 is both the index of the board refused
            // and the limit that the message must name.
            EXPECT_EQ(msg.rfind("many.toml:" + std::to_string(3 * (n - 1)) + ": ", 0), 0u) << msg;
            EXPECT_NE(msg.find("at most " + std::to_string(n - 1)), std::string::npos) << msg;
        }
        // The boards within the limit must not be left in the machine either.
        EXPECT_TRUE(m.boards().empty());
    }
}

// A storm of interrupt pulses is bounded for the whole machine: four chaos
// boards at a million pulses a second are taken, a fifth is refused at its
// own line.
TEST(MachineFile, TheChaosBoardsPulsesAreBoundedTogether) {
    // Four boards come to exactly 4000000 pulses a second, which is still taken; the fifth brings
    // the sum to 5000000. The limit is therefore inclusive.
    for (int n : {4, 5}) {
        SCOPED_TRACE(n);
        std::string text = "[[device]]\ntype = \"keyboard\"\n";
        for (int i = 1; i <= n; i++)
            text += "[[device]]\ntype = \"chaos\"\nseed = " + std::to_string(i) +
                    "\nirq_rate = 1000000\n";
        vantorel::MachineFile file = parse_machine(text, "storm.toml");
        sim::Machine m;
        if (n == 4) {
            build_machine(file, m);
            // Five boards, because the keyboard counts as one beside the four chaos boards.
            EXPECT_EQ(m.boards().size(), 5u);
            continue;
        }
        try {
            build_machine(file, m);
            ADD_FAILURE() << "built";
        } catch (const sim::ConfigError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "storm.toml:19: the chaos boards' interrupt pulses come to 5000000 a second "
                      "with this one, more than the 4000000 a machine takes");
        }
    }
}

// What the fuzzer found, kept: each file is refused or builds, and nothing
// else happens.
TEST(MachineFile, FuzzerFindingsAreRefusedOrBuild) {
    // The directory is read at run time, so a new finding is covered as soon as its .toml file is
    // put there, with no change to this code. A missing directory throws and fails the test.
    for (auto &entry :
         std::filesystem::directory_iterator(VANTOREL_SOURCE_DIR "/tests/fuzz/found")) {
        if (entry.path().extension() != ".toml") continue;
        SCOPED_TRACE(entry.path().string());
        // Both outcomes pass, a built machine and a ConfigError. Another type of exception is not
        // caught and fails the test, with the file's path in the trace. The machine lives inside
        // the block, so taking it down is exercised for each file as well.
        try {
            sim::Machine m;
            build_machine(vantorel::read_machine_file(entry.path().string()), m);
        } catch (const sim::ConfigError &) {
        }
    }
}

// A scratch file of the test's own, removed afterwards.
struct ScratchFile {
    // The member initializer of `path` has run before this body, so the template is ready. mkstemp
    // replaces the six X's in place, which is why it gets the writable data() and why `path`
    // afterwards holds the real name. The descriptor is closed at once; the reader under test
    // opens the file again by name.
    explicit ScratchFile(const std::string &text) {
        int fd = mkstemp(path.data());
        EXPECT_GE(fd, 0);
        // The count is compared with the full size, as a short write would silently give a file of
        // another length, and the size tests depend on the exact byte.
        EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
        close(fd);
    }
    // The file lives as long as this object, so the object has to stay in scope until the last
    // read of `path`.
    ~ScratchFile() { unlink(path.c_str()); }
    // The name must end in the six X's that mkstemp fills in; adding a suffix after them would
    // make it fail.
    std::string path = ::testing::TempDir() + "vantorel_machine_XXXXXX";
};

// Only a regular file is read, and only up to 1 MiB: neither a device that
// never ends nor a FIFO without a writer holds the reader.
TEST(MachineFile, OnlyRegularFilesOfAtMostOneMebibyte) {
    // The process id keeps test processes that run at the same time from using the same name.
    // Unlike a scratch file, the FIFO has no owner to remove it, so it is unlinked by hand below.
    std::string fifo = ::testing::TempDir() + "vantorel_fifo_" + std::to_string(getpid());
    // Nobody ever opens this FIFO for writing, so a plain blocking open for reading would wait for
    // ever. If it cannot be made, the test stops, since the message expected for it would be
    // wrong.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string lines(1 << 20, '\n');
    ScratchFile too_long(lines + "x");
    // The two lines of the entry are 24 bytes long, so 24 newlines are dropped to land on exactly
    // 1048576 bytes. If the entry's text is changed, the 24 must change with it.
    ScratchFile just_fits("[[device]]\ntype = \"vga\"\n" + lines.substr(24));
    const std::pair<std::string, std::string> refused[] = {
        {"/dev/zero", "/dev/zero: cannot read: not a regular file"},
        {fifo, fifo + ": cannot read: not a regular file"},
        {too_long.path, too_long.path + ":1048577: the file goes on past 1 MiB"},
    };
    for (auto &[path, message] : refused) {
        // The expected text is a prefix. For the two paths that are not regular files it has no
        // line number, while the file that is too long is refused at the line where the limit was
        // passed.
        try {
            vantorel::read_machine_file(path);
            ADD_FAILURE() << path << " was read";
        } catch (const sim::ConfigError &e) {
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
    unlink(fifo.c_str());
    // The largest size allowed is read to its end, and the blank lines after the entry add no
    // devices.
    EXPECT_EQ(vantorel::read_machine_file(just_fits.path).devices.size(), 1u);
}

TEST(MachineFile, ReadsValuesAndFillsDefaults) {
    auto file = parse_machine(R"(description = "test machine"
[[device]]
type = "parallel"
port = 0x278
stuck_low = 0b0001_0000

[[device]]
type = "uart"
port = 1016
irq = 4

[[device]]
type = "cdu31a"
port = 0x340
product = "CDU33A"
)",
                              "good.toml");
    EXPECT_EQ(file.description, "test machine");
    ASSERT_EQ(file.devices.size(), 3u);
    // References into the vector of `file`, which must stay alive and unchanged while they are
    // used.
    const sim::DeviceConfig &lpt = file.devices[0], &uart = file.devices[1], &cd = file.devices[2];
    EXPECT_EQ(lpt.line(), 2);
    EXPECT_EQ(lpt.integer("port"), 0x278);
    // Integers are read in each of TOML's notations: 0b0001_0000 with its underscore is 0x10, and
    // the uart's decimal 1016 is 0x3F8.
    EXPECT_EQ(lpt.integer("stuck_low"), 0x10);
    EXPECT_EQ(lpt.integer("stuck_high"), 0);
    EXPECT_EQ(uart.integer("port"), 0x3F8);
    EXPECT_EQ(uart.string("model"), "16550A");
    EXPECT_TRUE(uart.boolean("loopback"));
    // The defaults for vendor and revision are padded with spaces to eight characters, while the
    // product below, given in the file, comes back with the six characters written. Values from
    // the file are not padded at this stage.
    EXPECT_EQ(cd.string("vendor"), "SONY    ");
    EXPECT_EQ(cd.string("product"), "CDU33A");
    EXPECT_EQ(cd.string("revision"), "1.0     ");
    // A refusal by the model names the line of the key it refuses, or the
    // entry's line for a default.
    try {
        uart.fail("port", "not here");
    } catch (const sim::ConfigError &e) {
        EXPECT_EQ(std::string(e.what()).rfind("good.toml:9: ", 0), 0u) << e.what();
    }
    try {
        uart.fail("model", "not here");
    } catch (const sim::ConfigError &e) {
        EXPECT_EQ(std::string(e.what()).rfind("good.toml:7: ", 0), 0u) << e.what();
    }
}

// Every type accepts its own defaults written out, with only its required
// keys given otherwise; what is left out reads as the default.
TEST(MachineFile, EveryTypeAcceptsItsDefaults) {
    using vantorel::Kind;
    // Walks the table of types itself, so a type or key added there is tested without a change
    // here.
    for (const vantorel::TypeSpec &t : vantorel::machine_types()) {
        // Two texts grow side by side: `all` gets each key, `required` only those that must be
        // given. Parsing both and comparing them key by key shows that a default filled in by the
        // reader equals the same default written out.
        std::string required = "[[device]]\ntype = \"" + t.name + "\"\n", all = required;
        for (const vantorel::KeySpec &k : t.keys) {
            std::string value;
            // A required key has no default, so a value is made up: an address for a Mac,
            // otherwise the top of the last span of its range, which by definition the range
            // takes. This assumes that a required key is either a Mac or an integer; a required
            // key of another kind needs a branch of its own.
            if (k.required)
                value = k.kind == Kind::Mac ? "\"00:00:E8:1A:2B:3C\""
                                            : std::to_string(k.range.spans.back().max);
            else if (k.kind == Kind::Integer)
                value = std::to_string(k.default_int);
            else if (k.kind == Kind::Boolean)
                value = k.default_int ? "true" : "false";
            else
                value = "\"" + k.default_text + "\"";
            all += k.name + " = " + value + "\n";
            if (k.required) required += k.name + " = " + value + "\n";
        }
        SCOPED_TRACE(all);
        // Copied into a local value, as the MachineFile returned by the call is gone at the end of
        // the statement and a reference to its first device would dangle.
        sim::DeviceConfig given = parse_machine(all, "all.toml").devices.at(0);
        sim::DeviceConfig filled = parse_machine(required, "required.toml").devices.at(0);
        for (const vantorel::KeySpec &k : t.keys) {
            // Each kind has its own accessor, so the branch follows the kind in the table. Keys
            // that are neither integer nor boolean, a Mac among them, are compared as strings.
            if (k.kind == Kind::Integer)
                EXPECT_EQ(filled.integer(k.name), given.integer(k.name)) << k.name;
            else if (k.kind == Kind::Boolean)
                EXPECT_EQ(filled.boolean(k.name), given.boolean(k.name)) << k.name;
            else
                EXPECT_EQ(filled.string(k.name), given.string(k.name)) << k.name;
        }
    }
}

// Builds with the default models. The two parallel ports are given with the higher base first, so
// the list below shows that boards keep the order of the file and are not sorted by port.
TEST(MachineFile, GoodFileBuildsItsBoards) {
    sim::Machine m;
    build_machine(parse_machine("[[device]]\ntype = \"vga\"\n"
                                "[[device]]\ntype = \"parallel\"\nport = 0x3BC\n"
                                "[[device]]\ntype = \"parallel\"\nport = 0x378\n",
                                "good.toml"),
                  m);
    std::vector<std::string> boards;
    for (auto &b : m.boards())
        boards.push_back(b->describe());
    EXPECT_EQ(boards, (std::vector<std::string>{"vga", "parallel at 0x3BC", "parallel at 0x378"}));
    // A real-mode segment: 0xB800 stands for address 0xB8000, where the VGA's memory begins. It
    // shows that the board was not only listed but also answers as the machine's text screen.
    EXPECT_EQ(m.active_text_segment(), 0xB800);
}

// The default machine is a plausible real PC: nothing in it stands for an
// emulator's or a chipset's constant answers.
TEST(MachineFile, DefaultMachineHasNoFixedPorts) {
    // The range is a member of a temporary, and binding the loop to that member directly keeps the
    // whole MachineFile alive until the loop ends. Putting a function call between the two would
    // lose this in C++ before C++23.
    for (const sim::DeviceConfig &d :
         parse_machine(vantorel::default_machine_toml, "default").devices)
        EXPECT_NE(d.type(), "fixed") << "line " << d.line();
}

// The default machine read when the program was built is the one the
// reader makes of the embedded text now: every entry, value and line.
TEST(MachineFile, DefaultMachineAsBuiltIsTheEmbeddedText) {
    // Flattens a machine file into strings, so that two files can be compared with one EXPECT_EQ
    // and a difference is printed as readable text, without a comparison operator on the file's
    // own types.
    auto entries = [](const vantorel::MachineFile &f) {
        std::vector<std::string> out = {f.name, f.description, std::to_string(f.address_bits),
                                        std::to_string(f.irq9_redirect)};
        for (const sim::DeviceConfig &d : f.devices) {
            out.push_back(d.file() + ":" + std::to_string(d.line()) + " " + d.type());
            // The value is a variant of string, boolean and integer. Strings are put in quotes so
            // that "true" as text and true as a boolean do not come out the same. With the key's
            // line added, a default that is right but tied to another line is noticed as well.
            d.each([&](const std::string &key, const sim::DeviceConfig::Value &v, int line) {
                std::string text = std::holds_alternative<std::string>(v)
                                       ? "\"" + std::get<std::string>(v) + "\""
                                   : std::holds_alternative<bool>(v)
                                       ? std::string(std::get<bool>(v) ? "true" : "false")
                                       : std::to_string(std::get<int64_t>(v));
                out.push_back("  " + key + "=" + text + " @" + std::to_string(line));
            });
        }
        return out;
    };
    // The text is parsed under default_machine_name because the file's name is part of each
    // entry's string; another name would make the lists differ though the values agree.
    EXPECT_EQ(
        entries(vantorel::default_machine()),
        entries(parse_machine(vantorel::default_machine_toml, vantorel::default_machine_name)));
}

// Every controller a machine file may name is one the simulator has.
TEST(MachineFile, EveryControllerChoiceIsAChip) {
    // Counts the types that have the key. Without the check at the end, the test would pass with
    // nothing looked at if the key were renamed.
    int boards = 0;
    for (const vantorel::TypeSpec &t : vantorel::machine_types()) {
        const vantorel::KeySpec *k = t.find_key("controller");
        if (!k) continue;
        boards++;
        // The choices are what the parser accepts, and find_chip gives null for a name it does not
        // know. A choice without a chip would pass the parser and only fail later, when the board
        // is built.
        for (const std::string &name : k->choices)
            EXPECT_NE(sim::Dp8390::find_chip(name), nullptr) << t.name << ": " << name;
        EXPECT_EQ(k->default_text, "dp8390") << t.name;
    }
    // Fixed at eight, so a new board with a choice of controller must be added here, and should
    // then get an entry in the table of the next test.
    EXPECT_EQ(boards, 8) << "ne1000, ne2000, wd8003, wd8013, pdi8023, both SMC boards, hp-plus";
}

// The controller a file names is the one each board carries: its
// identification bytes at page-0 registers 0x0A and 0x0B, by default
// National's floating bus.
TEST(MachineFile, EachDp8390BoardCarriesTheNamedController) {
    // An entry without its mac and controller, which the loop adds, and the port of register 0x0A.
    // That port depends on where the board puts the controller: on the NE boards at its base,
    // 0x300 + 0x0A = 0x30A, on the others 0x10 above it, 0x280 + 0x10 + 0x0A = 0x29A.
    struct Case {
        const char *entry;
        uint16_t id_port;
    };
    const Case cases[] = {
        {"type = \"ne1000\"\nport = 0x300\nirq = 3\n", 0x30A},
        {"type = \"ne2000\"\nport = 0x300\nirq = 10\n", 0x30A},
        {"type = \"wd8003\"\nport = 0x280\nirq = 3\nmem = 0xD0000\n", 0x29A},
        {"type = \"wd8013\"\nport = 0x280\nirq = 3\nmem = 0xD0000\n", 0x29A},
        {"type = \"pdi8023\"\nport = 0x280\nirq = 3\nmem = 0xC4000\n", 0x29A},
        {"type = \"smc-ultra\"\nport = 0x240\nirq = 10\nmem = 0xD0000\n", 0x25A},
        {"type = \"smc-etherez\"\nport = 0x240\nirq = 10\nmem = 0xD0000\n", 0x25A},
        {"type = \"hp-plus\"\nport = 0x2C0\nirq = 12\n", 0x2DA},
    };
    struct Chip {
        const char *controller; // null: the key left out
        uint8_t id0, id1;
    };
    // The first two rows expect the same bytes: leaving the key out must give the same chip as
    // naming "dp8390".
    const Chip chips[] = {{nullptr, 0xFF, 0xFF},
                          {"dp8390", 0xFF, 0xFF},
                          {"rtl8019as", 0x50, 0x70},
                          {"rtl8029as", 0x50, 0x43}};
    // Eight boards with four choices each make 32 machines. Each gets a fresh one, so no register
    // state carries over from one chip to the next.
    for (const Case &c : cases) {
        for (const Chip &chip : chips) {
            std::string text = std::string("[[device]]\n") + c.entry + kMac;
            if (chip.controller) text += std::string("controller = \"") + chip.controller + "\"\n";
            SCOPED_TRACE(text);
            sim::Machine m;
            build_machine(parse_machine(text, "nic.toml"), m);
            // The bytes are read straight after the build, with nothing written to the controller
            // before, so this relies on a new machine having register page 0 selected. Registers
            // 0x0A and 0x0B are neighbours, hence the second read at the next port.
            EXPECT_EQ(m.in8(c.id_port), chip.id0);
            EXPECT_EQ(m.in8(uint16_t(c.id_port + 1)), chip.id1);
        }
    }
}

// What --models lists of one integer key: the spans of the real range or of
// the emulated one, each first, last and step, read back from the text.
struct Listed {
    std::string type, key;
    bool emulated;
    std::vector<vantorel::Span> spans;
};

// Reads the listing line by line: a line that is not indented starts a type, indented ones below
// it are its keys, and an empty line ends the type. The test thus checks the text a user sees and
// not the table behind it, so a change to the layout of the listing has to be followed here.
std::vector<Listed> listed_ranges() {
    std::vector<Listed> out;
    std::istringstream in(vantorel::describe_models());
    std::string line, type;
    while (std::getline(in, line)) {
        // With the type cleared, the indented lines that follow are skipped. That keeps the keys
        // of the whole machine out of the result, as they belong to no board and entry() could not
        // write them.
        if (line.empty() || line.rfind("The top-level", 0) == 0) {
            type = "";
            continue;
        }
        if (line[0] != ' ') {
            type = line.substr(0, line.find(' '));
            continue;
        }
        if (type.empty()) continue;
        std::istringstream words(line);
        std::string first;
        words >> first;
        bool emulated = first == "emulated:";
        // Takes what follows the first word and its padding. The search starts at the end of that
        // word, so the width of the key column does not matter.
        std::string text =
            line.substr(line.find_first_not_of(' ', line.find(first) + first.size()));
        // An "emulated:" line gives only a range and belongs to the integer key listed before it,
        // so the key is taken from the last record. The word "integer" is put in front so that the
        // line passes the filter and the parsing below like an ordinary one.
        if (emulated) {
            text = "integer " + text;
            first = out.empty() ? "" : out.back().key;
        }
        if (text.rfind("integer ", 0) != 0 && text.rfind("one of ", 0) != 0) continue;
        if (text.rfind("one of \"", 0) == 0) continue; // a choice of strings
        Listed l{type, first, emulated, {}};
        // Both openings are cut off in two steps. "integer 0x0..0xFFFC" loses its first word and
        // is done; "one of 32, 64" becomes "of 32, 64" and then "32, 64".
        text = text.substr(text.find(' ') + 1);
        if (text.rfind("of ", 0) == 0) text = text.substr(3);
        // Spans are separated by ", " and end at ", required", " (default" or
        // " (with".
        for (const char *end : {", required", " (default", " (with"})
            if (size_t at = text.find(end); at != std::string::npos) text.erase(at);
        size_t at = 0;
        // Each round takes one span up to the next ", " or the end. "0x0..0xFFFC in steps of 0x4"
        // gives min 0, max 0xFFFC and step 4; a single "32" gives 32 for both ends and step 1.
        while (at < text.size()) {
            size_t comma = text.find(", ", at);
            std::string span = text.substr(at, comma == std::string::npos ? comma : comma - at);
            at = comma == std::string::npos ? text.size() : comma + 2;
            vantorel::Span s;
            // Base 0 lets stoll read both decimal and 0x numbers, and it stops at the first
            // character that does not fit, so the ".." and what follows need not be cut off.
            s.min = std::stoll(span, nullptr, 0);
            size_t dots = span.find("..");
            s.max =
                dots == std::string::npos ? s.min : std::stoll(span.substr(dots + 2), nullptr, 0);
            // The offset 12 used below is the length of "in steps of "; the two must change
            // together.
            size_t steps = span.find("in steps of ");
            s.step =
                steps == std::string::npos ? 1 : std::stoll(span.substr(steps + 12), nullptr, 0);
            l.spans.push_back(s);
        }
        out.push_back(l);
    }
    return out;
}

// One board of `type` with every required key at a value its range takes,
// `key` = `value`, and `jumpers = false` for an emulator's board.
std::string entry(const vantorel::TypeSpec &t, const std::string &key, int64_t value,
                  bool emulated) {
    // Writes the smallest entry that can be accepted, so that whether it is taken depends on the
    // one value under test.
    std::string s = "[[device]]\ntype = \"" + t.name + "\"\n";
    for (const vantorel::KeySpec &k : t.keys) {
        // The key under test is left out here because it is added below; written twice it would be
        // a syntax error, and each value would seem refused. Optional keys are left to their
        // defaults.
        if (k.name == key || !k.required) continue;
        s += k.name + " = " +
             (k.kind == vantorel::Kind::Mac ? "\"00:00:E8:1A:2B:3C\""
                                            : std::to_string(k.range.spans.back().max)) +
             "\n";
    }
    // The value is written in decimal, also for ports and addresses, and may be negative: the
    // caller tries the value just below a range that starts at 0.
    s += key + " = " + std::to_string(value) + "\n";
    return s + (emulated ? "jumpers = false\n" : "");
}

// What --models lists is what the reader takes: for each type and integer
// key, the ends of every span listed (real and emulated) are accepted, and
// the values just beyond them, and between two steps, refused.
TEST(MachineFile, ListedRangesAreWhatTheReaderTakes) {
    std::vector<Listed> listed = listed_ranges();
    // Counted so that the expectations at the end notice a listing that was no longer understood:
    // with no records the loop would check nothing and pass.
    int keys = 0, emulated = 0;
    for (const Listed &l : listed) {
        SCOPED_TRACE(l.type + " " + l.key + (l.emulated ? " emulated" : ""));
        const vantorel::TypeSpec *t = vantorel::find_type(l.type);
        // A fatal check, as the pointer is used below to write the entry. It fails if a heading of
        // the listing is not the name of a type.
        ASSERT_NE(t, nullptr);
        keys++, emulated += l.emulated;
        // Only parses and does not build, so the answer is about the range of the key alone; a
        // port that would clash with the system board still counts as taken here.
        auto taken = [&](int64_t v) {
            try {
                parse_machine(entry(*t, l.key, v, l.emulated), "r.toml");
                return true;
            } catch (const sim::ConfigError &) {
                return false;
            }
        };
        auto in_listed = [&](int64_t v) {
            for (const vantorel::Span &s : l.spans)
                if (v >= s.min && v <= s.max && (v - s.min) % s.step == 0) return true;
            return false;
        };
        for (const vantorel::Span &s : l.spans) {
            // The two ends also guard the refusals below: they show that the rest of the entry is
            // good, so a neighbour that is refused is refused for its value.
            EXPECT_TRUE(taken(s.min)) << s.min;
            EXPECT_TRUE(taken(s.max)) << s.max;
            // For 0x0..0xFFFC in steps of 4 these are -1, 0xFFFD and 1, the last one lying between
            // two steps. Where the step is 1 and the span has more than one value, min + 1 is in
            // the span and is skipped.
            for (int64_t v : {s.min - 1, s.max + 1, s.min + 1})
                if (!in_listed(v)) {
                    EXPECT_FALSE(taken(v)) << v;
                }
        }
    }
    // Ports, lines, memory, bytes...; the NE2000's and the UART's port and
    // line are emulated too.
    EXPECT_GT(keys, 40);
    // Two boards with two keys each. The number is exact, so a further emulated range must be
    // counted here.
    EXPECT_EQ(emulated, 4);
    // The keys of the whole machine are listed too.
    for (const char *top : {"\n    description ", "\n    address_bits ", "\n    irq9_redirect "})
        EXPECT_NE(vantorel::describe_models().find(top), std::string::npos) << top;
}

// The embedded default machine and every example machine file build.
TEST(MachineFile, ShippedMachinesBuild) {
    {
        // Kept in a block of its own, so the machine is gone before the files are tried. The text
        // is built here, where the tests above only parse it.
        sim::Machine m;
        build_machine(parse_machine(vantorel::default_machine_toml, "default"), m);
        EXPECT_FALSE(m.boards().empty());
    }
    int files = 0;
    // Files put into either directory are picked up by their extension, so a new machine file must
    // build with the default models before this passes again.
    for (const char *dir :
         {VANTOREL_SOURCE_DIR "/machines", VANTOREL_SOURCE_DIR "/tests/emulators"})
        for (auto &entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".toml") continue;
            SCOPED_TRACE(entry.path().string());
            sim::Machine m;
            // EXPECT_NO_THROW reports a file that fails and goes on to the next, so one run names
            // each file that does not build. A new machine for each file keeps their boards from
            // clashing.
            EXPECT_NO_THROW(build_machine(vantorel::read_machine_file(entry.path().string()), m));
            files++;
        }
    // A lower bound and not an exact count, so files can be added freely, while directories that
    // hold no machine files still fail the test.
    EXPECT_GE(files, 2);
}

} // namespace
