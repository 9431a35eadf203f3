#!/usr/bin/env python3
"""Finds instructions the 8086 does not have, in a run or in objects.

    cpu8086.py log LOG [--list N | --count]
    cpu8086.py objects OBJECT...

"log" reads the log of a QEMU run made one instruction per translation
block (-singlestep -d in_asm,exec,nochain), counts the instructions executed
at the addresses the log was filtered to, and prints "executed E, not 8086
M" and, for each address whose instruction is not the 8086's, its linear
address, bytes and the times it ran (the first N, 20 by default; all with
N = 0). With --count only the first line is printed, and the exit status is
0.

"objects" disassembles the code sections of ELF objects (objdump) and
names every instruction in them that is not the 8086's.

Both exit 1 when there is such an instruction, 0 otherwise. The decoding
is a table of what the 8086 lacks, read from the instructions' bytes: the
80186's and later opcodes, the 386's prefixes and two-byte opcodes, and the
segment registers FS and GS.
"""
import re
import subprocess
import sys

SEGMENT_PREFIXES = {0x26, 0x2E, 0x36, 0x3E}
REPEAT_LOCK_PREFIXES = {0xF0, 0xF2, 0xF3}
# Opcodes the 8086 does not have: 0F (two-byte opcodes; POP CS on the 8086,
# which no assembler for it emits), 60-6F (PUSHA, POPA, BOUND, ARPL, the
# FS/GS and operand/address size prefixes, PUSH imm, IMUL imm, INS, OUTS),
# C0/C1 (shifts by an immediate), C8/C9 (ENTER, LEAVE), D6 (SALC), F1
# (ICEBP), and the escapes to a coprocessor (D8-DF), which the 8086 does not
# execute without an 8087.
NOT_8086 = {0x0F, 0xC0, 0xC1, 0xC8, 0xC9, 0xD6, 0xF1} | set(range(0x60, 0x70)) | set(range(0xD8, 0xE0))


def why_not_8086(code):
    """Why the instruction whose bytes are CODE is not the 8086's, or None."""
    i = 0
    while i < len(code) and (code[i] in SEGMENT_PREFIXES or code[i] in REPEAT_LOCK_PREFIXES):
        i += 1
    if i == len(code):
        return "prefixes only"
    op = code[i]
    if op in NOT_8086:
        return "opcode %02X" % op
    reg = (code[i + 1] >> 3) & 7 if i + 1 < len(code) else None
    if op in (0x8C, 0x8E) and reg is not None and reg >= 4:
        return "segment register %d" % reg  # FS, GS and beyond
    if op in (0xD0, 0xD1, 0xD2, 0xD3) and reg == 6:
        return "shift /6"
    if op in (0xF6, 0xF7) and reg == 1:
        return "TEST /1"
    if op == 0x8F and reg not in (0, None):
        return "POP /%d" % reg
    if op in (0xC6, 0xC7) and reg not in (0, None):
        return "MOV /%d" % reg
    if op == 0xFE and reg not in (0, 1, None):
        return "INC/DEC /%d" % reg
    if op == 0xFF and reg == 7:
        return "FF /7"
    return None


IN_LINE = re.compile(r"^0x([0-9a-f]+):\s+((?:[0-9a-f]{2} )+)")
TRACE_LINE = re.compile(r"^Trace \d+: \S+ \[[0-9a-f]+/([0-9a-f]+)/")


def check_log(args):
    log = args[0]
    limit = int(args[args.index("--list") + 1]) if "--list" in args else 20
    code_at = {}
    runs = {}
    with open(log, errors="replace") as f:
        for line in f:
            m = TRACE_LINE.match(line)
            if m:
                address = int(m.group(1), 16)
                runs[address] = runs.get(address, 0) + 1
                continue
            m = IN_LINE.match(line)
            if m:
                address = int(m.group(1), 16)
                code = bytes(int(b, 16) for b in m.group(2).split())
                # One instruction per block: the first is the block's.
                code_at.setdefault(address, code)
    executed = sum(runs.values())
    wrong = []
    for address in sorted(runs):
        code = code_at.get(address)
        if code is None:
            print("no bytes in the log for 0x%05X" % address)
            return 2
        why = why_not_8086(code)
        if why:
            wrong.append((address, code, runs[address], why))
    print("executed %d, not 8086 %d" % (executed, sum(w[2] for w in wrong)))
    if "--count" in args:
        return 0
    for address, code, count, why in wrong[: limit or len(wrong)]:
        print("  %05X  %-24s %7d times  (%s)" % (address, code.hex(" "), count, why))
    if limit and len(wrong) > limit:
        print("  ... and %d addresses more" % (len(wrong) - limit))
    return 1 if wrong else 0


OBJDUMP_LINE = re.compile(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$")


def check_objects(objects):
    bad = 0
    for obj in objects:
        out = subprocess.run(["objdump", "-d", "-M", "i8086", "--insn-width=16", obj],
                             check=True, capture_output=True, text=True).stdout
        section = "?"
        for line in out.splitlines():
            if line.startswith("Disassembly of section "):
                section = line[len("Disassembly of section "):].rstrip(":")
                continue
            m = OBJDUMP_LINE.match(line)
            if not m:
                continue
            code = bytes(int(b, 16) for b in m.group(2).split())
            why = why_not_8086(code)
            if why:
                print("%s: %s+0x%s: %s  %s  (%s)" % (obj, section, m.group(1), code.hex(" "),
                                                   m.group(3).strip(), why))
                bad = 1
    return bad


def main():
    args = sys.argv[1:]
    if len(args) < 2 or args[0] not in ("log", "objects"):
        sys.exit(__doc__)
    sys.exit(check_log(args[1:]) if args[0] == "log" else check_objects(args[1:]))


if __name__ == "__main__":
    main()
