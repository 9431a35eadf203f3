// msp2x86: translates the GNU-syntax msp430 assembly clang writes into nasm
// source for the 8086, under the register mapping and calling convention
// of README.md. Whatever it does not know it refuses with the file, line
// and text, so that nothing is translated wrong in silence.
//
// The flags need most of the care. Every conditional jump and every
// instruction that consumes the carry is matched, along every path that
// reaches it, with the instruction that set the flags, because the two
// processors disagree on the carry: the msp430's is "no borrow" after a
// subtraction (the 8086's is "borrow") and "result not zero" after and/bit
// (the 8086 clears it). Instructions that leave the msp430's flags alone but
// whose 8086 equivalents change them (bis, bic, autoincrement) keep them
// with pushf/popf where a later instruction reads them.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns one assembly file into a list of labels, directives and instructions, works out over that
// list which flags are still read and what the 8086's flags stand for at each point, then emits
// nasm lines item by item. The four Translator steps must run as parse, analyse, emit_all, write:
// emission looks up the analysis by item index, and the extern list is complete only once the
// emitters have named their symbols. Two scratch registers carry the work, AX for values and BP
// for addresses, and what BP holds is cached between instructions. The input's name and the set of
// referenced symbols are shared through globals.
std::string file_name;

// Ends the process with status 1 at the first problem. main opens the output file only after the
// translation is complete, so a refusal leaves an earlier output file untouched.
[[noreturn]] void refuse(int line, const std::string &text, const std::string &why) {
    std::cerr << file_name << ":" << line << ": error: " << why << ": " << text << "\n";
    std::exit(1);
}

// Also drops a carriage return, so input with DOS line ends parses the same. A string of blanks
// gives "".
std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Removes a ';' comment, leaving string literals whole.
std::string strip_comment(const std::string &s) {
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (quoted && s[i] == '\\') {
            // Skips the escaped character, so that \" inside a literal does not end it and a later
            // ';' is still seen as quoted.
            ++i;
        } else if (s[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && s[i] == ';') {
            return s.substr(0, i);
        }
    }
    return s;
}

// Splits at commas outside quotes and parentheses, so "a,b" stays one argument. Blank text gives
// no arguments, but an empty field between or after commas is kept, which lets parse_operand
// refuse "mov r12," as an empty operand.
std::vector<std::string> split_args(const std::string &s) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quoted && c == '\\' && i + 1 < s.size()) {
            cur += c;
            cur += s[++i];
            continue;
        }
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '(') ++depth;
        if (!quoted && c == ')') --depth;
        if (!quoted && depth == 0 && c == ',') {
            out.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last field has no comma after it. It is added even when blank if something came before
    // it, so a trailing comma is not lost.
    if (!trim(cur).empty() || !out.empty()) out.push_back(trim(cur));
    return out;
}

// '.' and '$' count as name characters, so .LBB0_1 is read as one name, both as a label and inside
// an expression.
bool is_ident_start(char c) {
    return isalpha((unsigned char)c) || c == '_' || c == '.' || c == '$';
}
bool is_ident_char(char c) {
    return isalnum((unsigned char)c) || c == '_' || c == '.' || c == '$';
}

// Symbols an expression names; file-local ".L" labels become "L@...", which
// nasm neither takes for a local label nor confuses with a C++ name; every
// other name gets nasm's '$' so that no symbol is read as a register or a
// keyword.
std::set<std::string> referenced;

// Examples: ".LBB0_1" becomes "L@BB0_1" and "main" becomes "$main". Definitions and uses must both
// pass through here, or the two spellings would not meet in nasm.
std::string nasm_name(const std::string &name) {
    if (name.rfind(".L", 0) == 0) return "L@" + name.substr(2);
    return "$" + name;
}

// Succeeds when the whole text is one number, decimal, 0x hex or 0-prefixed octal; "sym" and "4+2"
// fail and are treated as expressions by the callers. A failed call may still have changed v, so v
// counts only after a true result.
bool parse_int(const std::string &s, long &v) {
    if (s.empty()) return false;
    char *end = nullptr;
    v = std::strtol(s.c_str(), &end, 0);
    return *end == 0;
}

// Copies an expression while renaming its symbols. It also records the names that are not
// file-local in `referenced`, from which write() derives the extern lines, so a symbol printed
// without passing through here gets no declaration from that set.
std::string expr(const std::string &e, int line, const std::string &text) {
    std::string out;
    for (size_t i = 0; i < e.size();) {
        char c = e[i];
        if (is_ident_start(c)) {
            size_t j = i;
            while (j < e.size() && is_ident_char(e[j]))
                ++j;
            std::string name = e.substr(i, j - i);
            if (name.rfind(".L", 0) != 0) referenced.insert(name);
            out += nasm_name(name);
            i = j;
        } else if (isdigit((unsigned char)c)) {
            // Takes letters along with the digits, so 0x1F is copied whole and its "x1F" is not
            // mistaken for a symbol.
            size_t j = i;
            while (j < e.size() && isalnum((unsigned char)e[j]))
                ++j;
            out += e.substr(i, j - i);
            i = j;
        } else if (std::string("+-*/()~&|^<> ").find(c) != std::string::npos) {
            out += c;
            ++i;
        } else {
            refuse(line, text, "unknown character in expression");
        }
    }
    return out;
}

// --- msp430 instructions ----------------------------------------------------

enum Mode { REG, INDEXED, ABSOLUTE, INDIRECT, AUTOINC, IMMEDIATE, SYMBOLIC };

// reg stays -1 for the modes without a register (immediate, absolute, symbolic). emit_two relies
// on that when it compares the registers of source and destination.
struct Operand {
    Mode mode = REG;
    int reg = -1;
    std::string value; // expression (offset, address, immediate), msp430 text
};

struct Insn {
    std::string op; // mnemonic without .b/.w
    bool byte = false;
    std::vector<Operand> ops;
};

enum Kind { LABEL, INSN, DIRECTIVE };

// One entry of the program in source order; its kind decides which fields mean anything. text is
// the whole source line, so a label and an instruction written on one line carry the same text in
// messages.
struct Item {
    Kind kind = INSN;
    int line = 0;
    std::string text;
    std::string name;              // label, or directive
    std::vector<std::string> args; // directive arguments
    Insn insn;
    bool fused_clrc = false;  // a clrc whose carry only the next rrc reads
    bool logical_rrc = false; // that rrc, done as shr
};

// Gives the register number, or -1 for anything else, which is how parse_operand tells a register
// from a symbol. The named forms share numbers with the plain ones: "sp" and "r1" both give 1.
int parse_reg(const std::string &s) {
    if (s == "pc") return 0;
    if (s == "sp") return 1;
    if (s == "sr") return 2;
    if (s == "cg") return 3;
    if (s.size() >= 2 && s[0] == 'r') {
        long v;
        if (parse_int(s.substr(1), v) && v >= 0 && v <= 15) return int(v);
    }
    return -1;
}

// The prefix characters are tested first, then a bare register, then offset(register); what
// remains is symbolic, which is how jump targets arrive. "@r12+" gives AUTOINC with register 12,
// and "2(r1)" gives INDEXED with register 1 and value "2".
Operand parse_operand(const std::string &s, int line, const std::string &text) {
    Operand o;
    if (s.empty()) refuse(line, text, "empty operand");
    if (s[0] == '#') {
        o.mode = IMMEDIATE;
        o.value = s.substr(1);
    } else if (s[0] == '&') {
        o.mode = ABSOLUTE;
        o.value = s.substr(1);
    } else if (s[0] == '@') {
        bool inc = s.back() == '+';
        o.reg = parse_reg(s.substr(1, s.size() - 1 - (inc ? 1 : 0)));
        o.mode = inc ? AUTOINC : INDIRECT;
        if (o.reg < 0) refuse(line, text, "bad register");
    } else if (parse_reg(s) >= 0) {
        o.mode = REG;
        o.reg = parse_reg(s);
    } else if (s.back() == ')' && s.rfind('(') != std::string::npos) {
        // Searches from the right because the offset may have parentheses of its own: "(a+2)(r12)"
        // splits into offset "(a+2)" and register r12.
        size_t p = s.rfind('(');
        o.reg = parse_reg(s.substr(p + 1, s.size() - p - 2));
        if (o.reg < 0) refuse(line, text, "bad index register");
        o.mode = INDEXED;
        o.value = trim(s.substr(0, p));
        if (o.value.empty()) o.value = "0";
    } else {
        o.mode = SYMBOLIC;
        o.value = s;
    }
    return o;
}

// --- flags ------------------------------------------------------------------

enum Flag { FC = 1, FZ = 2, FN = 4, FV = 8, FALL = 15 };

// What the 8086's flags hold for the msp430's, per flag group, at a point.
// TOP: not reached yet (dataflow start); BAD: no usable meaning.
enum Meaning : unsigned char {
    TOP,
    BAD,
    C_SAME, // CF is the msp430's C
    C_INV,  // CF is the inverse of C (after a subtraction)
    C_NOTZ, // C is "result not zero" (after and/bit/xor/sxt)
    OK,     // for Z/N and V: the 8086's flag is the msp430's
};

// Z and N share one meaning, while C and V are tracked apart, so losing the carry does not forbid
// a jeq. The default TOP lets the first predecessor's state pass through meet unchanged.
struct FlagState {
    Meaning c = TOP, zn = TOP, v = TOP;
};

// Joins what two paths say. If one path arrives after an add (C_SAME) and another after a cmp
// (C_INV), the result is BAD, and a carry jump there is refused. A meaning moves only from TOP to
// a value to BAD, which is why the loop in analyse ends.
Meaning meet(Meaning a, Meaning b) {
    if (a == TOP) return b;
    if (b == TOP) return a;
    return a == b ? a : BAD;
}

FlagState meet(FlagState a, FlagState b) {
    return {meet(a.c, b.c), meet(a.zn, b.zn), meet(a.v, b.v)};
}

bool operator!=(FlagState a, FlagState b) {
    return a.c != b.c || a.zn != b.zn || a.v != b.v;
}

const FlagState bad_state{BAD, BAD, BAD};

// Emulated mnemonics in terms of the core instructions.
void normalize(Item &it) {
    Insn &in = it.insn;
    // Puts the immediate in front because the msp430 writes its source first: "inc r12" becomes
    // "add #1, r12". The later passes then need no case for the emulated names.
    auto one = [&](const char *op, const char *imm) {
        if (in.ops.size() != 1) refuse(it.line, it.text, "expected one operand");
        Operand src;
        src.mode = IMMEDIATE;
        src.value = imm;
        in.ops.insert(in.ops.begin(), src);
        in.op = op;
    };
    const std::string &op = in.op;
    if (op == "clr")
        one("mov", "0");
    else if (op == "tst")
        one("cmp", "0");
    else if (op == "inc")
        one("add", "1");
    else if (op == "incd")
        one("add", "2");
    else if (op == "dec")
        one("sub", "1");
    else if (op == "decd")
        one("sub", "2");
    else if (op == "inv")
        one("xor", "-1");
    else if (op == "adc")
        one("addc", "0");
    else if (op == "sbc")
        one("subc", "0");
    else if (op == "rla" || op == "rlc") {
        if (in.ops.size() != 1) refuse(it.line, it.text, "expected one operand");
        // Shifting left is adding the operand to itself, so "rla r12" becomes "add r12, r12", and
        // rlc does the same with the carry added in.
        in.ops.push_back(in.ops[0]);
        in.op = op == "rla" ? "add" : "addc";
    }
}

bool is_jcc(const std::string &op) {
    static const std::set<std::string> j = {"jeq", "jz",  "jne", "jnz", "jc", "jhs",
                                            "jnc", "jlo", "jn",  "jge", "jl"};
    return j.count(op) != 0;
}

// Gives the mask of flags a conditional jump reads. Anything not named falls through to the carry,
// so op must already have passed is_jcc.
int jcc_uses(const std::string &op) {
    if (op == "jeq" || op == "jz" || op == "jne" || op == "jnz") return FZ;
    if (op == "jn") return FN;
    if (op == "jge" || op == "jl") return FN | FV;
    return FC;
}

// The status register as a source (clang reads it to keep a comparison's
// outcome as a value).
bool reads_sr(const Insn &in) {
    // A lone operand counts as a source for push and not for the one-operand instructions that
    // write it. Register 2 is the status register.
    bool has_source = in.ops.size() == 2 || (in.ops.size() == 1 && in.op == "push");
    return has_source && in.ops[0].mode == REG && in.ops[0].reg == 2;
}

// Compares the literal's value without masking to 16 bits, so #65535 does not match -1. A symbolic
// immediate matches nothing.
bool imm_is(const Operand &o, long v) {
    long x;
    return o.mode == IMMEDIATE && parse_int(o.value, x) && x == v;
}

// The flags an instruction reads and defines, and how it leaves them given
// the flags read after it (which select the 8086 form).
struct Effect {
    // uses and defs depend on the instruction alone; only out depends on the flags read later.
    // That is why analyse can settle liveness first and work out the meanings afterwards.
    int uses = 0, defs = 0;
    FlagState out; // meaning after, where defs; TOP means passed through
};

// Decides whether an add or sub of 1 or 2 is emitted as inc or dec. effect() and emit_two() both
// ask here with the same live flags, and they must agree: effect() declares the carry unusable
// exactly where inc is emitted, since inc and dec leave CF as it was.
bool inc_form(const Insn &in, int live_out) {
    // inc/dec leave the carry alone and count overflow per step: only where
    // neither C nor (for two steps) V is read afterwards.
    if (in.byte) return false;
    if (!(imm_is(in.ops[0], 1) || imm_is(in.ops[0], 2))) return false;
    if (live_out & FC) return false;
    if (imm_is(in.ops[0], 2)) {
        // two steps are shorter than one add only on an 8086 register
        const Operand &d = in.ops[1];
        bool x86_reg = d.mode == REG && (d.reg == 1 || d.reg == 9 || d.reg == 10 || d.reg >= 12) &&
                       d.reg <= 14;
        if ((live_out & FV) || !x86_reg) return false;
    }
    return true;
}

// States the contract between analysis and emission: e.out must describe the flags left by the
// 8086 code that emit_insn really produces. Changing an emitted form without changing its entry
// here would give later jumps the wrong condition. Instructions not listed (mov, bis, swpb and
// others) count as leaving the flags unchanged.
Effect effect(const Item &it, int live_out) {
    const Insn &in = it.insn;
    const std::string &op = in.op;
    Effect e;
    if (reads_sr(in)) e.uses |= FALL;
    if (op == "add" || op == "addc" || op == "sub" || op == "subc" || op == "cmp") {
        e.defs = FALL;
        if (op == "addc" || op == "subc") e.uses |= FC;
        bool add = op == "add" || op == "addc";
        if ((op == "add" || op == "sub") && inc_form(in, live_out)) {
            e.out = {BAD, OK, imm_is(in.ops[0], 1) ? OK : BAD};
        } else {
            // After an addition CF equals the msp430's carry. After a subtraction or compare it is
            // the borrow: for 5 - 3 the msp430 has C = 1 and the 8086 has CF = 0.
            e.out = {add ? C_SAME : C_INV, OK, OK};
        }
    } else if (op == "and" || op == "bit") {
        e.defs = FALL;
        e.out = {C_NOTZ, OK, OK};
    } else if (op == "xor") {
        e.defs = FALL;
        // The msp430 sets V when both xor operands are negative, while the 8086 clears OF, so V is
        // not usable afterwards.
        e.out = {C_NOTZ, OK, BAD};
    } else if (op == "rra") {
        e.defs = FALL;
        e.out = {C_SAME, OK, OK};
    } else if (op == "rrc") {
        e.defs = FALL;
        if (!it.logical_rrc) e.uses |= FC;
        // rcr leaves SF and ZF as they were, so Z and N are lost after a true rotate. The shr used
        // for a fused pair does set them. V is given up in both cases.
        e.out = {C_SAME, it.logical_rrc ? OK : BAD, BAD};
    } else if (op == "sxt") {
        e.defs = FALL;
        // The sign extension itself sets no 8086 flags. emit_insn adds a test when some flag is
        // read later, and this condition must match the one used there.
        e.out = live_out ? FlagState{C_NOTZ, OK, OK} : bad_state;
    } else if (op == "clrc" || op == "setc") {
        e.defs = FC;
        // Only the carry is listed in defs, so analyse passes the other groups through; the two
        // TOP values are not used.
        e.out = {C_SAME, TOP, TOP};
    } else if (op == "call") {
        // Nothing is assumed about the flags a callee returns with, so a jump that reads a flag
        // set before or inside the call is refused.
        e.defs = FALL;
        e.out = bad_state;
    } else if (is_jcc(op)) {
        e.uses |= jcc_uses(op);
    }
    return e;
}

// --- 8086 operands ----------------------------------------------------------

const char *x86_reg(int r) {
    // AX and BP have no msp430 register mapped to them because the emitters use them as scratch. A
    // null result means the register lives in memory or is one of r0, r2 and r3, which have no
    // general counterpart.
    switch (r) {
    case 1:
        return "sp";
    case 9:
        return "di";
    case 10:
        return "si";
    case 12:
        return "bx";
    case 13:
        return "dx";
    case 14:
        return "cx";
    default:
        return nullptr;
    }
}

// SP, SI and DI cannot be addressed by byte on the 8086, so the callers route byte work on them
// through AX.
bool has_byte_half(const std::string &r) {
    return r == "ax" || r == "bx" || r == "cx" || r == "dx";
}

// Turns "bx" into "bl". It is meaningful just for the names has_byte_half accepts.
std::string low_half(const std::string &r) {
    return std::string(1, r[0]) + "l";
}

// Names the memory word that stands in for a register. Code that uses the name must also put it in
// externs_needed.
std::string mem_reg(int r) {
    return "msp_r" + std::to_string(r);
}

// Together with the six registers of x86_reg this covers r0 to r15 except r0, r2 and r3, which
// resolve() refuses.
bool memory_resident(int r) {
    return r == 4 || r == 5 || r == 6 || r == 7 || r == 8 || r == 11 || r == 15;
}

// A resolved 8086 operand.
struct Loc {
    enum K { R, M, I } k = R;
    std::string reg;  // R: 16-bit register
    std::string base; // M: bx/si/di, or what BP must hold ("sp", "cx", "dx", "msp_rN"), or ""
    std::string off;  // M: displacement expression; I: value
    // Kept for a memory-resident register too, whose Loc is otherwise an ordinary memory operand
    // without a base. It tells the emitters that a byte write must clear the high byte and that a
    // BP copy of the register may have gone stale.
    int msp_reg = -1; // register-direct msp430 register, else -1
};

// Folds numbers and leaves symbols to nasm: ("4", -2) gives "2" and ("sym", -2) gives "(sym)-2".
// The parentheses keep an expression with operators of its own intact.
std::string add_offset(const std::string &a, long d) {
    if (d == 0) return a;
    long v;
    if (parse_int(a, v)) return std::to_string(v + d);
    return "(" + a + ")" + (d > 0 ? "+" : "") + std::to_string(d);
}

// live_out and state_in run parallel to items, so items must not be inserted, removed or reordered
// once analyse has run. The private state describes the point that emission has reached and is
// valid in source order only.
class Translator {
  public:
    std::vector<Item> items;
    std::vector<std::string> out;
    std::set<std::string> defined, locals, externs_needed;
    std::vector<int> live_out;
    std::vector<FlagState> state_in;

    void parse(std::istream &is);
    void analyse();
    void emit_all();
    void write(std::ostream &os);

  private:
    // What BP holds: nothing, SP+delta (delta = BP - SP), or a register's value.
    std::string bp_holds;
    // Lets stack slots stay addressable through pushes without reloading BP. After "mov bp, sp" it
    // is 0; one push makes it 2, and the msp430's 4(r1) is then at [bp+2].
    long bp_delta = 0;
    std::string section_type = "progbits";
    // The last ordinary section line emitted, repeated after a file-local .comm has switched to
    // .bss.
    std::string section_line;
    bool section_exec = false;
    // Set inside a section that is dropped from the output. Data or code found there is refused
    // instead of vanishing.
    bool discard_section = false;
    const Item *cur = nullptr;
    size_t cur_index = 0;

    // Appends one instruction. After "mov bx, ax" a "mov ax, bx" is left out; mov sets no flags,
    // so leaving it out does not disturb them.
    void e(const std::string &s) {
        // AX already holds what the instruction just before stored from it
        if (s.rfind("mov ax, ", 0) == 0) {
            // Looks past the echoed source lines, which start with "    ;". A label in between
            // stops the match, as it must, because a jump to it may arrive with another value in
            // AX.
            size_t i = out.size();
            while (i > 0 && out[i - 1].rfind("    ;", 0) == 0)
                --i;
            if (i > 0 && out[i - 1] == "    mov " + s.substr(8) + ", ax") return;
        }
        out.push_back("    " + s);
    }
    // Needs cur, which emit_all sets, so it and x() can be used during emission but not while
    // parsing or analysing.
    [[noreturn]] void fail(const std::string &why) { refuse(cur->line, cur->text, why); }
    std::string x(const std::string &v) { return expr(v, cur->line, cur->text); }

    Loc resolve(const Operand &o, bool byte);
    std::string text(const Loc &l, bool byte);
    void load_bp(const std::string &what);
    void wrote_reg(int msp_reg);
    void emit_insn(const Item &it);
    void emit_two(const Item &it, const std::string &x86op, bool writes, bool keep_flags);
    void emit_directive(const Item &it);
    void post_increment(const Operand &o, bool byte, bool keep_flags);
    std::string imm(const std::string &v, bool byte);
    // True when some path reads a flag after the current instruction before it is set again. The
    // emitters use it to choose between a short form that spoils the flags and one that keeps
    // them.
    bool flags_live_after() const { return live_out[cur_index] != 0; }
    std::string sr_helper(Meaning c);
};

void Translator::parse(std::istream &is) {
    std::string raw;
    int line = 0;
    while (std::getline(is, raw)) {
        ++line;
        std::string s = trim(strip_comment(raw));
        // Peels off the labels in front, since several may share a line with one instruction.
        // Taking them first also keeps ".LBB0_1:" from being read as a directive because of its
        // dot.
        while (!s.empty()) {
            // labels: "name:" at the start
            size_t i = 0;
            if (is_ident_start(s[0])) {
                while (i < s.size() && is_ident_char(s[i]))
                    ++i;
            }
            if (i > 0 && i < s.size() && s[i] == ':') {
                Item it;
                it.kind = LABEL;
                it.line = line;
                it.text = trim(raw);
                it.name = s.substr(0, i);
                items.push_back(it);
                s = trim(s.substr(i + 1));
                continue;
            }
            break;
        }
        if (s.empty()) continue;
        Item it;
        it.kind = s[0] == '.' ? DIRECTIVE : INSN;
        it.line = line;
        it.text = trim(raw);
        size_t sp = s.find_first_of(" \t");
        std::string head = sp == std::string::npos ? s : s.substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : trim(s.substr(sp));
        if (it.kind == DIRECTIVE) {
            it.name = head;
            it.args = split_args(rest);
        } else {
            std::string op = head;
            // Splits "mov.b" into "mov" and the byte flag. A missing suffix and ".w" both mean a
            // word.
            if (op.size() > 2 && op[op.size() - 2] == '.') {
                char w = op.back();
                if (w == 'b')
                    it.insn.byte = true;
                else if (w != 'w')
                    refuse(line, it.text, "unknown operation size");
                op = op.substr(0, op.size() - 2);
            }
            it.insn.op = op;
            for (auto &a : split_args(rest))
                it.insn.ops.push_back(parse_operand(a, line, it.text));
            normalize(it);
        }
        items.push_back(it);
    }
}

// Labels that jumps reach, labels reached from elsewhere (functions, jump
// tables), then liveness of the flags backwards and their meaning forwards.
void Translator::analyse() {
    // Gathers labels and fused pairs first, then builds the edges, runs liveness backwards to its
    // end, and only then runs the meanings forwards, because effect() needs the final live flags
    // to know which 8086 form will be emitted.
    size_t n = items.size();
    std::map<std::string, size_t> label_at;
    std::set<std::string> taken; // labels whose address is used as data
    std::set<std::string> globals;
    for (size_t i = 0; i < n; ++i) {
        Item &it = items[i];
        if (it.kind == LABEL) label_at[it.name] = i;
        if (it.kind == DIRECTIVE) {
            if (it.name == ".globl" || it.name == ".global") globals.insert(it.args.at(0));
            if (it.name == ".short" || it.name == ".byte" || it.name == ".long" ||
                it.name == ".set")
                for (auto &a : it.args)
                    taken.insert(a);
        }
        // A label used as an immediate, an address or an index base can be reached by an indirect
        // branch. Plain numbers land in the set too, but they match no label name.
        if (it.kind == INSN)
            for (auto &o : it.insn.ops)
                if (o.mode == IMMEDIATE || o.mode == INDEXED || o.mode == ABSOLUTE)
                    taken.insert(o.value);
        // The two must be neighbours in the list. A label between them keeps them apart, because a
        // jump to it would reach the rrc with some other carry.
        if (it.kind == INSN && it.insn.op == "clrc" && i + 1 < n && items[i + 1].kind == INSN &&
            items[i + 1].insn.op == "rrc") {
            it.fused_clrc = true;
            items[i + 1].logical_rrc = true;
        }
    }
    // Successors of each item.
    std::vector<std::vector<size_t>> succ(n);
    // An indirect branch gets no edge to its targets. Their labels are in `taken` and start out as
    // BAD, so a flag read there that relied on the branching code is refused.
    for (size_t i = 0; i < n; ++i) {
        Item &it = items[i];
        bool falls = true;
        if (it.kind == INSN) {
            const Insn &in = it.insn;
            std::string target;
            if (in.op == "jmp" || is_jcc(in.op)) {
                if (in.ops.size() != 1) refuse(it.line, it.text, "jump needs one target");
                target = in.ops[0].value;
                falls = in.op != "jmp";
            } else if (in.op == "br") {
                falls = false;
                if (in.ops.at(0).mode == IMMEDIATE) target = in.ops[0].value;
            } else if (in.op == "ret" || in.op == "reti") {
                // Nothing follows a return here, so the flags count as dead at that point and are
                // not handed back to the caller.
                falls = false;
            } else if (in.op == "mov" && in.ops.size() == 2 && in.ops[1].mode == REG &&
                       in.ops[1].reg == 0) {
                falls = false;
            }
            if (!target.empty() && label_at.count(target)) succ[i].push_back(label_at[target]);
        }
        if (falls && i + 1 < n) succ[i].push_back(i + 1);
    }
    live_out.assign(n, 0);
    std::vector<int> live_in(n, 0);
    for (bool changed = true; changed;) {
        changed = false;
        // Goes from the end because liveness flows backwards, so straight code settles in one
        // sweep and loops need more. Bits are only added to the sets, so the iteration ends.
        for (size_t k = n; k-- > 0;) {
            int lo = 0;
            for (size_t s : succ[k])
                lo |= live_in[s];
            int li = lo;
            if (items[k].kind == INSN) {
                Effect ef = effect(items[k], lo);
                // Flags read here are live before the instruction, as are those read later that it
                // does not set. An addc sets all four and reads the carry, so just C is live
                // before it, whatever follows.
                li = ef.uses | (lo & ~ef.defs);
            }
            if (lo != live_out[k] || li != live_in[k]) {
                live_out[k] = lo;
                live_in[k] = li;
                changed = true;
            }
        }
    }
    state_in.assign(n, FlagState{});
    std::vector<FlagState> state_out(n);
    for (size_t i = 0; i < n; ++i) {
        const Item &it = items[i];
        // Points that can be entered from outside the known edges start as BAD: the first item,
        // global labels, labels whose address is taken, and names without the .L prefix. BAD
        // survives every meet, so a path with good flags cannot hide the unknown entry.
        if (i == 0 || (it.kind == LABEL && (globals.count(it.name) || taken.count(it.name) ||
                                            it.name.rfind(".L", 0) != 0)))
            state_in[i] = bad_state;
    }
    std::vector<std::vector<size_t>> pred(n);
    for (size_t i = 0; i < n; ++i)
        for (size_t s : succ[i])
            pred[s].push_back(i);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < n; ++i) {
            // Starts from the stored state and not from TOP, which keeps the BAD of the entry
            // points and lets a state move in one direction only.
            FlagState in = state_in[i];
            for (size_t p : pred[i])
                in = meet(in, state_out[p]);
            FlagState o = in;
            if (items[i].kind == INSN) {
                Effect ef = effect(items[i], live_out[i]);
                if (ef.defs & FC) o.c = ef.out.c;
                if (ef.defs & (FZ | FN)) o.zn = ef.out.zn;
                if (ef.defs & FV) o.v = ef.out.v;
            }
            if (in != state_in[i] || o != state_out[i]) {
                state_in[i] = in;
                state_out[i] = o;
                changed = true;
            }
        }
    }
    // Names given a value or storage in this file. write() leaves them out of the extern lines.
    for (size_t i = 0; i < n; ++i) {
        if (items[i].kind == LABEL) defined.insert(items[i].name);
        if (items[i].kind == DIRECTIVE && items[i].name == ".set")
            defined.insert(items[i].args.at(0));
        if (items[i].kind == DIRECTIVE && items[i].name == ".comm")
            defined.insert(items[i].args.at(0));
    }
}

// Masks a number to the operand size, so #-1 becomes 255 for a byte and 65535 for a word. A symbol
// is left for nasm to resolve.
std::string Translator::imm(const std::string &v, bool byte) {
    long n;
    if (parse_int(v, n)) return std::to_string(n & (byte ? 0xff : 0xffff));
    return x(v);
}

// Emits a load only when BP does not already hold the wanted value. It uses nothing but mov, so it
// may fall between the instruction that sets the flags and the one that reads them.
void Translator::load_bp(const std::string &what) {
    if (what == "sp") {
        // BP is still usable after pushes and pops, because bp_delta records how far SP has moved
        // since the load.
        if (bp_holds == "sp") return;
        e("mov bp, sp");
        bp_holds = "sp";
        bp_delta = 0;
        return;
    }
    if (bp_holds == what) return;
    if (what.rfind("msp_", 0) == 0) {
        e("mov bp, [" + what + "]");
        externs_needed.insert(what);
    } else {
        e("mov bp, " + what);
    }
    bp_holds = what;
}

// Must follow each write to an msp430 register. Without it, a later access through that register
// would use the old address still sitting in BP. A plain memory destination passes -1 and changes
// nothing.
void Translator::wrote_reg(int r) {
    if (r < 0) return;
    std::string name = memory_resident(r) ? mem_reg(r) : (x86_reg(r) ? x86_reg(r) : "");
    if (bp_holds == name) bp_holds.clear();
}

// Only describes the operand and emits nothing; BP is loaded later, when text() is asked for the
// spelling. An immediate keeps its source text, so that the emitters can still test its value or
// invert it.
Loc Translator::resolve(const Operand &o, bool) {
    Loc l;
    switch (o.mode) {
    case REG:
        l.msp_reg = o.reg;
        if (o.reg == 0 || o.reg == 3) fail("register not translatable here");
        if (o.reg == 2) fail("status register not translatable here");
        // A register kept in memory becomes a direct memory operand, so "add r4, r5" counts as
        // memory to memory and has to go through AX.
        if (memory_resident(o.reg)) {
            l.k = Loc::M;
            l.off = mem_reg(o.reg);
            externs_needed.insert(l.off);
        } else {
            l.reg = x86_reg(o.reg);
        }
        return l;
    case IMMEDIATE:
        l.k = Loc::I;
        l.off = o.value;
        return l;
    case ABSOLUTE:
    case SYMBOLIC:
        l.k = Loc::M;
        l.off = x(o.value);
        return l;
    case INDEXED:
    case INDIRECT:
    case AUTOINC: {
        l.k = Loc::M;
        // An autoincrement operand is addressed like an indirect one. The step itself is a
        // separate post_increment call that the emitter has to make.
        l.off = o.mode == INDEXED ? x(o.value) : "0";
        int r = o.reg;
        // BX, SI and DI can address memory themselves. For SP, DX, CX and the memory-resident
        // registers, base names the value that BP must be given first.
        if (r == 12 || r == 10 || r == 9)
            l.base = x86_reg(r);
        else if (r == 1 || r == 13 || r == 14)
            l.base = x86_reg(r);
        else if (memory_resident(r))
            l.base = mem_reg(r);
        else
            fail("register cannot address memory");
        return l;
    }
    }
    fail("operand");
}

// The operand's text, loading BP first where it is the base.
std::string Translator::text(const Loc &l, bool byte) {
    // May emit a load of BP, so it has to be called before the line that uses its result is
    // emitted. There is just one BP, so two operands that both need it cannot be spelled for the
    // same instruction.
    if (l.k == Loc::R) return byte ? low_half(l.reg) : l.reg;
    if (l.k == Loc::I) return imm(l.off, byte);
    std::string size = byte ? "byte " : "word ";
    if (l.base.empty()) return size + "[" + l.off + "]";
    if (l.base == "bx" || l.base == "si" || l.base == "di")
        return size + "[" + l.base + "+" + l.off + "]";
    // Accesses through BP use the stack segment by default, so data reached this way is the
    // intended data only where SS and DS are equal.
    load_bp(l.base);
    std::string off = l.base == "sp" ? add_offset(l.off, -bp_delta) : l.off;
    return size + "[bp+" + off + "]";
}

// Picks the helper by what CF stands for; its result is taken from AX. Anything other than C_SAME
// and C_INV ends at the "notz" helper, so callers must refuse TOP and BAD first.
std::string Translator::sr_helper(Meaning c) {
    std::string name = c == C_SAME  ? "__msp2x86_sr"
                       : c == C_INV ? "__msp2x86_sr_borrow"
                                    : "__msp2x86_sr_notz";
    externs_needed.insert(name);
    return name;
}

// Steps the source register by the access size, 1 or 2, and does nothing for other modes.
// keep_flags is for a step taken while flags are waiting to be read.
void Translator::post_increment(const Operand &o, bool byte, bool keep_flags) {
    if (o.mode != AUTOINC) return;
    int step = byte ? 1 : 2;
    int r = o.reg;
    if (r == 1) fail("autoincrement of the stack pointer outside pop");
    if (r == 12 || r == 10 || r == 9) {
        std::string reg = x86_reg(r);
        // lea adds without touching the flags, and the 8086 can form such an address with BX, SI
        // and DI. The registers in the other branch cannot be used that way and save the flags on
        // the stack instead.
        if (keep_flags)
            e("lea " + reg + ", [" + reg + "+" + std::to_string(step) + "]");
        else
            for (int i = 0; i < step; ++i)
                e("inc " + reg);
    } else {
        if (keep_flags) e("pushf");
        std::string t = memory_resident(r) ? "word [" + mem_reg(r) + "]" : x86_reg(r);
        if (step == 1)
            e("inc " + t);
        else
            e("add " + t + ", 2");
        if (keep_flags) e("popf");
    }
    wrote_reg(r);
}

// Two-operand forms: x86op dst, src. The msp430 has memory-to-memory forms
// and byte access to every register; the 8086 has neither, so the source
// goes through AX where needed.
void Translator::emit_two(const Item &it, const std::string &x86op, bool writes, bool keep_flags) {
    const Insn &in = it.insn;
    if (in.ops.size() != 2) fail("expected two operands");
    const Operand &so = in.ops[0];
    const Operand &dop = in.ops[1];
    bool byte = in.byte;
    if (dop.mode == IMMEDIATE) fail("immediate destination");
    if (dop.mode == AUTOINC || dop.mode == INDIRECT) fail("indirect destination");
    if (dop.mode == REG && (dop.reg == 0 || dop.reg == 2 || dop.reg == 3))
        fail("special register as destination");
    if (byte && dop.mode == REG && dop.reg == 1) fail("byte operation on the stack pointer");
    // The increment and the use of the same register in the destination would depend on their
    // order, so the combination is refused. Destinations without a register hold -1 and do not
    // match.
    if (so.mode == AUTOINC && (dop.reg == so.reg))
        fail("autoincremented register also in the destination");
    Loc d = resolve(dop, byte);
    Loc s;
    bool src_in_ax = false;
    bool sr = so.mode == REG && so.reg == 2;
    if (sr) {
        // The flags can be turned into a status register value only if the meaning of all the
        // groups is known here. TOP, a point not reached by any known path, is refused like BAD.
        Meaning c = state_in[cur_index].c;
        if ((c != C_SAME && c != C_INV && c != C_NOTZ) || state_in[cur_index].zn != OK ||
            state_in[cur_index].v != OK)
            fail("status register read where the flags' meaning is not known");
        e("call " + sr_helper(c));
        src_in_ax = true;
    } else {
        s = resolve(so, byte);
        // AX is needed in three cases: both operands are in memory, the source of a byte operation
        // is a register without a low half, or bic has a source that must be complemented without
        // being changed itself.
        bool need_ax = (s.k == Loc::M && d.k == Loc::M) ||
                       (byte && s.k == Loc::R && !has_byte_half(s.reg)) ||
                       (x86op == "bic" && s.k != Loc::I);
        if (need_ax) {
            if (s.k == Loc::R)
                e("mov ax, " + s.reg);
            else
                e(std::string("mov ") + (byte ? "al" : "ax") + ", " + text(s, byte));
            // The operation has not run yet, and adc or sbb still needs the CF that was prepared
            // before this point, so the step must keep the flags whatever is read later.
            post_increment(so, byte, true);
            src_in_ax = true;
        }
    }
    // From here on the source is AX whatever it was before. For a byte operation text() spells it
    // "al".
    if (src_in_ax) {
        s = Loc{};
        s.reg = "ax";
    }
    std::string op = x86op;
    std::string stext;
    if (op == "bic") {
        op = "and";
        // bic clears the bits set in its source, which is an and with the complement. A number is
        // inverted here: #1 becomes 65534 for a word and 254 for a byte.
        if (s.k == Loc::I) {
            long v;
            if (parse_int(s.off, v))
                stext = std::to_string(~v & (byte ? 0xff : 0xffff));
            else
                stext = "~(" + x(s.off) + ")";
        } else {
            e(byte ? "not al" : "not ax");
            stext = byte ? "al" : "ax";
        }
    }
    if (keep_flags) e("pushf");
    // True for a byte operation on SI or DI. Byte writes to SP were refused above.
    bool via_ax = byte && d.k == Loc::R && !has_byte_half(d.reg);
    if (via_ax) {
        // The destination goes through AX; a source already there waits
        // on the stack (push and pop leave the flags alone).
        bool src_ax = stext == "al" || (stext.empty() && s.k == Loc::R && s.reg == "ax");
        // A mov does not need the old destination value, so its source can stay in AX. Other
        // operations need both values at once.
        bool parked = src_ax && op != "mov";
        if (parked) {
            e("push ax");
            e("mov ax, " + d.reg);
            e("mov bp, sp");
            bp_holds.clear();
            // The low byte of the pushed AX is the source byte. The later "pop bp" drops that word
            // without changing the flags, and bp_holds was cleared because BP ends up with an
            // unrelated value.
            stext = "byte [bp+0]";
        } else if (op != "mov") {
            e("mov ax, " + d.reg);
        }
        if (stext.empty()) stext = text(s, true);
        if (!(op == "mov" && stext == "al")) e(op + " al, " + stext);
        if (parked) e("pop bp");
        if (writes) {
            // A byte write to an msp430 register clears its high byte. mov does this without
            // disturbing the flags that the operation has just set, which an xor would spoil.
            e("mov ah, 0");
            e("mov " + d.reg + ", ax");
        }
    } else {
        // At most one of the two texts can need BP here: if both operands were in memory, the
        // source has already been moved to AX.
        std::string dt = text(d, byte);
        if (stext.empty()) stext = text(s, byte);
        // Peepholes with the same effect on everything read afterwards.
        long v;
        bool zero = s.k == Loc::I && parse_int(s.off, v) && (v & (byte ? 0xff : 0xffff)) == 0;
        if (op == "mov" && zero && d.k == Loc::R && !byte && !flags_live_after()) {
            // xor changes the flags while the msp430's mov does not, so this shorter form is taken
            // only when no flag is read later.
            e("xor " + dt + ", " + dt);
        } else if (op == "cmp" && zero && d.k == Loc::R && !(byte && !has_byte_half(d.reg))) {
            // test clears CF and OF and sets ZF and SF from the value, just as a compare with 0
            // does. CF = 0 still reads as "no borrow", so the C_INV meaning that effect() gives to
            // cmp holds.
            e("test " + dt + ", " + dt);
        } else if ((op == "add" || op == "sub") && s.k == Loc::I &&
                   inc_form(in, live_out[cur_index])) {
            // inc_form has already established that the value is 1 or 2, so this emits one or two
            // steps.
            long n;
            parse_int(s.off, n);
            for (long i = 0; i < n; ++i)
                e((op == "add" ? "inc " : "dec ") + dt);
        } else if (op == "xor" && s.k == Loc::I && parse_int(s.off, v) && (v & 0xffff) == 0xffff &&
                   !byte && !flags_live_after()) {
            // not sets no flags on the 8086, while the msp430's xor sets them, so this form too
            // requires that no flag is read later.
            e("not " + dt);
        } else if (op == "add" && so.mode == REG && dop.mode == REG && so.reg == dop.reg &&
                   d.k == Loc::M) {
            // Shifting left by one gives the result and the flags of x + x: for 0x8000 both leave
            // 0 with CF, OF and ZF set. This is how rla on a memory-resident register ends up.
            e("shl " + dt + ", 1");
        } else if (op == "mov" && byte && s.k == Loc::I && d.msp_reg >= 0) {
            // a byte written to a register clears its high byte
            if (!parse_int(s.off, v)) fail("symbolic byte immediate");
            // The byte value is written as a full word, which clears the high half in the same
            // instruction: "mov.b #-1, r12" becomes "mov bx, 255".
            if ((v & 0xff) == 0 && d.k == Loc::R && !flags_live_after())
                e("xor " + d.reg + ", " + d.reg);
            else
                e("mov " + text(d, false) + ", " + std::to_string(v & 0xff));
            if (keep_flags) e("popf");
            post_increment(so, byte, flags_live_after());
            wrote_reg(d.msp_reg);
            return;
        } else {
            if (op == "mov" && byte && d.k == Loc::M && d.msp_reg >= 0) {
                // a memory-resident register: the byte and its cleared high
                // byte in one word store
                if (stext != "al") e("mov al, " + stext);
                // Returning from this block skips no increment, because an autoincrement source is
                // in memory and was therefore loaded into AX and stepped earlier.
                e("mov ah, 0");
                e("mov " + text(d, false) + ", ax");
                if (keep_flags) e("popf");
                wrote_reg(d.msp_reg);
                return;
            }
            e(op + " " + dt + ", " + stext);
        }
        // Clears the high half with mov so that the result's flags stay. The high byte of a
        // memory-resident register is at offset 1, as the 8086 stores the low byte first.
        if (writes && byte && d.msp_reg >= 0) {
            if (d.k == Loc::R)
                e("mov " + std::string(1, d.reg[0]) + "h, 0");
            else
                e("mov byte [" + d.off + "+1], 0");
        }
    }
    if (keep_flags) e("popf");
    // A source that went through AX was already stepped there, and a second call would advance the
    // register twice. Here the operation has run, so the flags need keeping just where they are
    // read.
    if (!src_in_ax) post_increment(so, byte, flags_live_after());
    if (writes) wrote_reg(d.msp_reg);
}

void Translator::emit_insn(const Item &it) {
    const Insn &in = it.insn;
    const std::string &op = in.op;
    FlagState st = state_in[cur_index];
    // Returns a carry meaning that is at most one cmc away from the msp430's. C_NOTZ is refused,
    // since CF is cleared after and or test and inverting it does not bring the value back.
    auto need_c = [&]() {
        if (st.c != C_SAME && st.c != C_INV) fail("carry read where its meaning is not known");
        return st.c;
    };
    if (op == "mov") {
        if (in.ops.size() == 2 && in.ops[1].mode == REG && in.ops[1].reg == 0)
            fail("write to the program counter");
        emit_two(it, "mov", true, false);
    } else if (op == "add" || op == "sub" || op == "cmp" || op == "and" || op == "bit" ||
               op == "xor" || op == "bis" || op == "bic" || op == "addc" || op == "subc") {
        std::string x86 = op == "bit" ? "test" : op == "bis" ? "or" : op;
        if (op == "addc" || op == "subc") {
            // After a sub, CF is the borrow: a following subc becomes a plain sbb, while an addc
            // needs a cmc first. After an add it is the other way round. The changed CF does not
            // reach later code, because adc and sbb set it anew.
            Meaning c = need_c();
            // adc adds CF, sbb subtracts it: CF must be C for adc, not C for sbb.
            if ((op == "addc") != (c == C_SAME)) e("cmc");
            x86 = op == "addc" ? "adc" : "sbb";
        }
        bool writes = op != "cmp" && op != "bit";
        bool keep = (op == "bis" || op == "bic") && flags_live_after();
        emit_two(it, x86, writes, keep);
    } else if (op == "rra" || op == "rrc" || op == "swpb" || op == "sxt") {
        if (in.ops.size() != 1) fail("expected one operand");
        const Operand &o = in.ops[0];
        if (o.mode == IMMEDIATE || o.mode == AUTOINC) fail("operand");
        Loc d = resolve(o, in.byte);
        bool byte = in.byte;
        if (op == "swpb" || op == "sxt") {
            if (byte) fail("byte form");
            // Exchanging the two halves in place works for BX, CX and DX and touches no flags,
            // which fits swpb leaving the msp430's flags alone. Other operands are swapped in AX.
            if (op == "swpb" && d.k == Loc::R && has_byte_half(d.reg)) {
                e("xchg " + std::string(1, d.reg[0]) + "l, " + std::string(1, d.reg[0]) + "h");
            } else {
                std::string t = text(d, false);
                e("mov ax, " + t);
                if (op == "swpb") {
                    e("xchg al, ah");
                } else {
                    e("cbw");
                    // cbw sets no flags, so the extended value is tested when one is read later.
                    // For 0x80 the result is 0xFF80: negative and not zero, hence carry set on the
                    // msp430. This must stay in step with the sxt entry in effect().
                    if (flags_live_after()) e("test ax, ax");
                }
                e("mov " + text(d, false) + ", ax");
            }
            wrote_reg(d.msp_reg);
            return;
        }
        std::string x86 = "sar";
        if (op == "rrc") {
            if (it.logical_rrc) {
                // With the carry known to be 0, the rotate brings a 0 in at the top, which is what
                // a logical shift does. The clrc before it emits nothing.
                x86 = "shr";
            } else {
                if (need_c() == C_INV) e("cmc");
                x86 = "rcr";
            }
        }
        // SI and DI have no byte half, so the low byte is shifted in AX and written back with a
        // cleared high byte. Only mov follows the shift, so its flags survive.
        bool via_ax = byte && d.k == Loc::R && !has_byte_half(d.reg);
        if (via_ax) {
            e("mov ax, " + d.reg);
            e(x86 + " al, 1");
            e("mov ah, 0");
            e("mov " + d.reg + ", ax");
        } else {
            e(x86 + " " + text(d, byte) + ", 1");
            if (byte && d.msp_reg >= 0) {
                if (d.k == Loc::R)
                    e("mov " + std::string(1, d.reg[0]) + "h, 0");
                else
                    e("mov byte [" + d.off + "+1], 0");
            }
        }
        wrote_reg(d.msp_reg);
    } else if (op == "push") {
        if (in.ops.size() != 1 || in.byte) fail("push form");
        // which SP value lands on the stack differs between processors
        if (in.ops[0].mode == REG && in.ops[0].reg == 1) fail("push of the stack pointer");
        const Operand &o = in.ops[0];
        if (o.mode == REG && o.reg == 2) {
            Meaning c = st.c;
            if ((c != C_SAME && c != C_INV && c != C_NOTZ) || st.zn != OK || st.v != OK)
                fail("status register read where the flags' meaning is not known");
            e("call " + sr_helper(c));
            e("push ax");
        } else {
            Loc l = resolve(o, false);
            // The 8086 has no push of an immediate, so the value goes through AX.
            if (l.k == Loc::I) {
                e("mov ax, " + imm(l.off, false));
                e("push ax");
            } else {
                e("push " + text(l, false));
            }
            post_increment(o, false, flags_live_after());
        }
        // SP has dropped by 2 while BP stayed where it was, so the distance between them grows.
        // Leaving this out would shift later stack accesses by one word.
        if (bp_holds == "sp") bp_delta += 2;
    } else if (op == "pop") {
        if (in.ops.size() != 1 || in.byte || in.ops[0].mode != REG || in.ops[0].reg == 1)
            fail("pop form");
        Loc l = resolve(in.ops[0], false);
        e("pop " + text(l, false));
        // May make the delta negative: after a load and one pop it is -2, and 0(r1) is then found
        // at [bp+2].
        if (bp_holds == "sp") bp_delta -= 2;
        wrote_reg(l.msp_reg);
        if (l.reg == "sp") bp_holds.clear();
    } else if (op == "call") {
        if (in.ops.size() != 1) fail("call form");
        const Operand &o = in.ops[0];
        if (o.mode == IMMEDIATE) {
            e("call " + x(o.value));
        } else {
            Loc l = resolve(o, false);
            e("call " + text(l, false));
            post_increment(o, false, false);
        }
        // A translated callee uses BP as scratch itself, so its value cannot be relied on after
        // the call.
        bp_holds.clear();
    } else if (op == "ret") {
        if (!in.ops.empty()) fail("operands");
        e("ret");
    } else if (op == "br" || op == "jmp") {
        if (in.ops.size() != 1) fail("branch form");
        const Operand &o = in.ops[0];
        // A direct br and a jmp come out the same. The other forms take the target from a register
        // or a memory word, as a jump table branch does.
        if (o.mode == IMMEDIATE || (op == "jmp" && o.mode == SYMBOLIC)) {
            e("jmp " + x(o.value));
        } else {
            Loc l = resolve(o, false);
            e("jmp " + text(l, false));
        }
    } else if (is_jcc(op)) {
        if (in.ops.size() != 1 || in.ops[0].mode != SYMBOLIC) fail("jump target");
        std::string cc;
        // Refuses the jump unless the flags it reads have a known meaning. The tests are by group,
        // so a jeq is still accepted where just the carry is unknown.
        int uses = jcc_uses(op);
        if ((uses & (FZ | FN)) && st.zn != OK)
            fail("zero/negative flag read where its meaning is not known");
        if ((uses & FV) && st.v != OK) fail("overflow flag read where its meaning is not known");
        if (op == "jeq" || op == "jz")
            cc = "jz";
        else if (op == "jne" || op == "jnz")
            cc = "jnz";
        else if (op == "jn")
            cc = "js";
        else if (op == "jge")
            cc = "jge";
        else if (op == "jl")
            cc = "jl";
        else {
            // The same jump needs another condition depending on what set the flags: jhs becomes
            // jnc after a cmp, jc after an add, and jnz after a bit, where the msp430's carry
            // means "result not zero".
            bool set = op == "jc" || op == "jhs";
            if (st.c == C_SAME)
                cc = set ? "jc" : "jnc";
            else if (st.c == C_INV)
                cc = set ? "jnc" : "jc";
            else if (st.c == C_NOTZ)
                cc = set ? "jnz" : "jz";
            else
                fail("carry read where its meaning is not known");
        }
        // nasm, for CPU 8086, turns a conditional jump that does not reach
        // into the inverted short jump over a near jmp.
        e(cc + " " + x(in.ops[0].value));
    } else if (op == "clrc" || op == "setc") {
        if (!it.fused_clrc) e(op == "clrc" ? "clc" : "stc");
    } else if (op == "nop") {
        e("nop");
    } else {
        fail("instruction not translatable");
    }
}

// Decodes the escapes of a quoted literal and writes the bytes as a db line: "a\n" with a closing
// zero becomes db 'a',10,0. Returns "" when there are no bytes at all, so the caller can leave the
// line out.
std::string quote_bytes(const std::string &lit, bool zero, int line, const std::string &text) {
    if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"')
        refuse(line, text, "string expected");
    std::vector<int> bytes;
    for (size_t i = 1; i + 1 < lit.size(); ++i) {
        char c = lit[i];
        if (c != '\\') {
            bytes.push_back((unsigned char)c);
            continue;
        }
        char n = lit[++i];
        switch (n) {
        case 'n':
            bytes.push_back(10);
            break;
        case 't':
            bytes.push_back(9);
            break;
        case 'r':
            bytes.push_back(13);
            break;
        case 'b':
            bytes.push_back(8);
            break;
        case 'f':
            bytes.push_back(12);
            break;
        case '"':
            bytes.push_back('"');
            break;
        case '\\':
            bytes.push_back('\\');
            break;
        case 'x': {
            int v = 0, k = 0;
            // Takes at most two hex digits. The closing quote is not a hex digit, so the look
            // ahead stops there at the latest.
            while (k < 2 && isxdigit((unsigned char)lit[i + 1])) {
                v = v * 16 + std::stoi(std::string(1, lit[++i]), nullptr, 16);
                ++k;
            }
            bytes.push_back(v & 0xff);
            break;
        }
        default:
            if (n >= '0' && n <= '7') {
                // Takes up to three octal digits: \101 gives 1, then 8, then 65. The value is cut
                // to one byte.
                int v = n - '0', k = 1;
                while (k < 3 && lit[i + 1] >= '0' && lit[i + 1] <= '7') {
                    v = v * 8 + (lit[++i] - '0');
                    ++k;
                }
                bytes.push_back(v & 0xff);
            } else {
                refuse(line, text, "unknown escape");
            }
        }
    }
    if (zero) bytes.push_back(0);
    std::string out;
    std::string run;
    auto flush = [&]() {
        if (!run.empty()) {
            out += (out.empty() ? "" : ",") + ("'" + run + "'");
            run.clear();
        }
    };
    for (int b : bytes) {
        // Printable characters are gathered into quoted runs. A single quote would end the run in
        // nasm, so it is written as its number like the control characters and the bytes from 127
        // up.
        if (b >= 32 && b < 127 && b != '\'') {
            run += char(b);
        } else {
            flush();
            out += (out.empty() ? "" : ",") + std::to_string(b);
        }
    }
    flush();
    return out.empty() ? "" : "db " + out;
}

void Translator::emit_directive(const Item &it) {
    const std::string &d = it.name;
    // .local is skipped here because emit_all has already collected its names.
    static const std::set<std::string> ignored = {".type",    ".size",        ".file", ".ident",
                                                  ".addrsig", ".addrsig_sym", ".local"};
    if (ignored.count(d)) return;
    // Emits the nasm section line and records what later directives depend on: whether data may be
    // emitted or merely reserved, and whether padding lies in code.
    auto section = [&](const std::string &name, const std::string &flags, const std::string &type) {
        discard_section = false;
        if (name == ".linker-options" || name == ".llvm_addrsig") {
            discard_section = true;
            return;
        }
        if (name == ".note.GNU-stack") {
            out.push_back("    section .note.GNU-stack noalloc noexec nowrite progbits");
            section_type = "progbits";
            return;
        }
        bool nobits = type == "@nobits" || name == ".bss" || name.rfind(".bss.", 0) == 0;
        bool exec =
            flags.find('x') != std::string::npos || name == ".text" || name.rfind(".text.", 0) == 0;
        bool write = flags.find('w') != std::string::npos || name == ".data" || nobits;
        section_type = nobits ? "nobits" : "progbits";
        section_exec = exec;
        // The section is declared with alignment 1, and stricter alignment comes from the .p2align
        // lines inside it. ".text" gives "section .text progbits alloc exec nowrite align=1".
        section_line = "    section " + name + " " + section_type + " alloc " +
                       (exec ? "exec" : "noexec") + " " + (write ? "write" : "nowrite") +
                       " align=1";
        out.push_back(section_line);
    };
    if (d == ".text" || d == ".data" || d == ".bss" || d == ".rodata") {
        section(d, "", "");
    } else if (d == ".section") {
        std::string name = it.args.at(0);
        if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
        std::string flags = it.args.size() > 1 ? it.args[1] : "";
        std::string type = it.args.size() > 2 ? it.args[2] : "";
        if (flags.find('G') != std::string::npos || flags.find('T') != std::string::npos)
            refuse(it.line, it.text, "section group or TLS");
        section(name, flags, type);
    } else if (d == ".globl" || d == ".global") {
        out.push_back("    global " + nasm_name(it.args.at(0)));
    } else if (d == ".p2align") {
        long n;
        if (!parse_int(it.args.at(0), n) || n > 12) refuse(it.line, it.text, "alignment");
        if (n == 0) return;
        // The argument is a power of two: 1 gives align 2, and 4 gives align 16.
        std::string a = std::to_string(1L << n);
        // A nobits section holds no bytes, so its padding is reserved with alignb. Data is padded
        // with zero bytes, while code keeps nasm's default filler, which is nop.
        if (section_type == "nobits")
            out.push_back("    alignb " + a);
        else if (section_exec)
            out.push_back("    align " + a);
        else
            out.push_back("    align " + a + ", db 0");
    } else if (d == ".set" || d == ".equ") {
        out.push_back(nasm_name(it.args.at(0)) + " equ " + expr(it.args.at(1), it.line, it.text));
    } else if (d == ".comm") {
        long size, align = 1;
        if (it.args.size() < 2 || !parse_int(it.args[1], size) ||
            (it.args.size() > 2 && !parse_int(it.args[2], align)))
            refuse(it.line, it.text, "common symbol");
        // Relies on emit_all having collected the .local names beforehand, so the order of the two
        // directives does not matter.
        if (locals.count(it.args[0])) {
            // a file-local common symbol is a zeroed object of the file's own
            out.push_back("    section .bss nobits alloc noexec write align=1");
            out.push_back("    alignb " + std::to_string(align));
            out.push_back(nasm_name(it.args[0]) + ":");
            out.push_back("    resb " + std::to_string(size));
            // Goes back to the section that was open. section_type was not changed by the detour,
            // so the directives that follow are still handled for that section.
            if (!section_line.empty()) out.push_back(section_line);
        } else {
            out.push_back("    common " + nasm_name(it.args[0]) + " " + std::to_string(size) + ":" +
                          std::to_string(align));
        }
    } else if (discard_section) {
        refuse(it.line, it.text, "data in a section that is not kept");
    } else if (d == ".byte" || d == ".short" || d == ".word" || d == ".long" || d == ".zero" ||
               d == ".ascii" || d == ".asciz" || d == ".string") {
        if (section_type == "nobits") {
            // Zero values in a nobits section become reserved space: ".short 0, 0" is 2 bytes
            // times 2 arguments, so "resb 4". Any other value is refused, as it could not be
            // stored there.
            long n, size = d == ".byte" ? 1 : d == ".long" ? 4 : 2;
            if (d == ".zero") {
                if (!parse_int(it.args.at(0), n)) refuse(it.line, it.text, "size");
                size = n;
            } else {
                for (auto &a : it.args)
                    if (!parse_int(a, n) || n != 0)
                        refuse(it.line, it.text, "data in a zeroed section");
                size *= long(it.args.size());
            }
            if (d == ".ascii" || d == ".asciz" || d == ".string")
                refuse(it.line, it.text, "data in a zeroed section");
            out.push_back("    resb " + std::to_string(size));
            return;
        }
        if (d == ".zero") {
            long n, fill = 0;
            if (!parse_int(it.args.at(0), n) ||
                (it.args.size() > 1 && !parse_int(it.args[1], fill)))
                refuse(it.line, it.text, "size");
            out.push_back("    times " + std::to_string(n) + " db " + std::to_string(fill & 0xff));
            return;
        }
        if (d == ".ascii" || d == ".asciz" || d == ".string") {
            // Each string is converted by itself, so with .asciz and .string each one gets its own
            // closing zero.
            for (auto &a : it.args) {
                std::string s = quote_bytes(a, d != ".ascii", it.line, it.text);
                if (!s.empty()) out.push_back("    " + s);
            }
            return;
        }
        // .short and .word are both 16-bit words here, .long is 32 bits.
        std::string kw = d == ".byte" ? "db " : d == ".long" ? "dd " : "dw ";
        std::string list;
        for (auto &a : it.args)
            list += (list.empty() ? "" : ", ") + expr(a, it.line, it.text);
        out.push_back("    " + kw + list);
    } else {
        refuse(it.line, it.text, "directive not translatable");
    }
}

void Translator::emit_all() {
    for (auto &it : items)
        if (it.kind == DIRECTIVE && it.name == ".local") locals.insert(it.args.at(0));
    // The index is a member because the emitters look up live_out and state_in through it. cur and
    // cur_index must refer to the same item.
    for (cur_index = 0; cur_index < items.size(); ++cur_index) {
        const Item &it = items[cur_index];
        cur = &it;
        if (it.kind == LABEL) {
            out.push_back(nasm_name(it.name) + ":");
            // Control may arrive here from several places with different values in BP, so nothing
            // is assumed about it after a label.
            bp_holds.clear();
        } else if (it.kind == DIRECTIVE) {
            emit_directive(it);
        } else {
            if (discard_section) refuse(it.line, it.text, "code in a section that is not kept");
            // Echoes the source instruction above its translation. e() has to recognise these
            // lines by their prefix to look past them.
            out.push_back("    ; " + trim(strip_comment(it.text)));
            emit_insn(it);
        }
    }
}

// Must come last, since the names that need an extern are gathered while instructions and data are
// emitted. The sets are sorted, so the order of the declarations does not depend on the order of
// use.
void Translator::write(std::ostream &os) {
    os << "; translated from " << file_name << " by msp2x86\n";
    os << "    BITS 16\n    CPU 8086\n";
    for (auto &s : referenced)
        if (!defined.count(s)) externs_needed.insert(s);
    // The defined names are checked again because the helpers and the register words were put in
    // externs_needed directly, and the input may define one of them.
    for (auto &s : externs_needed)
        if (!defined.count(s)) os << "    extern " << nasm_name(s) << "\n";
    for (auto &l : out)
        os << l << "\n";
}

} // namespace

// Exit status 2 means wrong usage, and 1 an unreadable input, a refused translation or a failed
// write.
int main(int argc, char **argv) {
    const char *usage = "usage: msp2x86 IN.s OUT.asm\n"
                        "Translates clang's msp430 assembly into nasm source for the 8086.\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (argc != 3) {
        std::cerr << usage;
        return 2;
    }
    file_name = argv[1];
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "msp2x86: cannot read " << argv[1] << "\n";
        return 1;
    }
    Translator t;
    t.parse(in);
    t.analyse();
    t.emit_all();
    // Collects the complete text before the output file is opened, since opening it empties
    // whatever it held.
    std::ostringstream os;
    t.write(os);
    std::ofstream out(argv[2]);
    out << os.str();
    // Closing flushes the buffer, so a full disk shows up in the test below and not unnoticed at
    // destruction.
    out.close();
    if (!out) {
        std::cerr << "msp2x86: cannot write " << argv[2] << "\n";
        // Removes the incomplete file, so that a later build step does not take it for a finished
        // translation.
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
