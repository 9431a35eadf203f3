#!/bin/sh
# Runs a DOS program on DOSBox-X's core (the npm package "emulators",
# installed under NPM-PREFIX) with one of its processor models, and checks
# the census it writes to a file against the expected one.
#
#   dosboxx.sh PROGRAM CPUTYPE EXPECTED WORKDIR NPM-PREFIX INT6.COM
#
# CPUTYPE is DOSBox-X's: 286 raises the invalid-opcode interrupt for an
# instruction the 80286 does not have, 8086 executes only what the 8086
# has (the rest wrongly). INT6.COM, run before the program, stays resident
# with a handler of that interrupt that writes the instruction's address to
# INT6.LOG and ends the program. The core now and then fails as a program
# ends; a run that does not reach its end is tried again, three times in
# all.
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)

program=$1 cputype=$2 expect=$3 work=$4 npm=$5 int6=$6
command -v node >/dev/null 2>&1 || skip "node is not installed"
command -v python3 >/dev/null 2>&1 || skip "python3 is not installed"
[ -d "$npm/node_modules/emulators" ] ||
    skip "DOSBox-X's core is not installed (npm install --prefix $npm emulators@8.4.2)"
[ -f "$program" ] || fail "$program has not been built"
[ -f "$int6" ] || fail "$int6 has not been built"

rm -rf "$work"
mkdir -p "$work/bundle"
cp "$program" "$work/bundle/VANTOREL.COM"
cp "$int6" "$work/bundle/INT6.COM"
printf 'INT6.COM\r\nVANTOREL.COM > OUT.TXT\r\necho vantorel-run-done\r\n' >"$work/bundle/RUN.BAT"
python3 - "$work/bundle" "$work/bundle.zip" <<'PY' || fail "the bundle cannot be written"
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w") as z:
    for name in sorted(os.listdir(sys.argv[1])):
        z.write(os.path.join(sys.argv[1], name), name)
PY

for try in 1 2 3; do
    rm -f "$work/OUT.TXT" "$work/INT6.LOG" "$work/console.txt"
    timeout -k 5 120 node "$here/dosboxx.js" "$npm" "$cputype" "$work/bundle.zip" "$work" \
        OUT.TXT INT6.LOG 2>"$work/node.err" && break
    # What the core says as it fails holds the whole of its script.
    echo "run $try did not end: $(tail -1 "$work/node.err" | cut -c1-200); the console showed:"
    tail -5 "$work/console.txt" 2>/dev/null
done
[ -f "$work/INT6.LOG" ] && fail "the program ran into an $(cat "$work/INT6.LOG")"
[ -f "$work/OUT.TXT" ] || fail "no census written; the console showed: $(tail -5 "$work/console.txt")"
echo "--- the census:"
cat "$work/OUT.TXT"
echo "---"
program_output "$work/OUT.TXT" >"$work/report.txt"
check_crlf "$work/OUT.TXT" || fail "the census was not written with CR LF"
check_report "$work/report.txt" "$expect" || fail "the census differs from $expect"
