#!/bin/sh
# The aligner, vantorel-align, on two traces of vantorel itself: a machine
# file with a real NE2000 at 0x2E0 (National's DP8390) and the same file
# with QEMU's chip (Realtek's RTL8029AS). Its output must be EXPECTED, the
# one the guide's walk-through shows, with status 1; the same trace twice
# agrees with status 0; a trace that cannot be read is status 2.
#
#   align_models.sh HOST-VANTOREL ALIGNER WORKDIR MACHINE.toml EXPECTED GUIDE
set -u
. "$(dirname "$0")/lib.sh"

host=$1 align=$2 work=$3 machine=$4 expected=$5 guide=$6
rm -rf "$work"
mkdir -p "$work"
cd "$work" || fail "no $work"
cp "$machine" real-ne2e0.toml
sed 's/^mac = .*/&\ncontroller = "rtl8029as"/' real-ne2e0.toml >real-rtl.toml
"$host" -m real-ne2e0.toml --trace real.trace >real.txt || fail "vantorel failed"
"$host" -m real-rtl.toml --trace rtl.trace >rtl.txt || fail "vantorel failed on the altered file"

"$align" --name rtl8029as --host-report real.txt --emulator-report rtl.txt real.trace rtl.trace >out
status=$?
cat out
[ $status -eq 1 ] || fail "status $status, not 1"
diff -u "$expected" out || fail "the output is not the one expected"
# The guide shows the same output, indented as a code block.
sed 's/^/    /; s/^ *$//' "$expected" >indented
awk 'NR == FNR { want[++n] = $0; next }
    { line[++m] = $0 }
    END {
        for (i = 1; i + n - 1 <= m; i++) {
            for (j = 1; j <= n && line[i + j - 1] == want[j]; j++) ;
            if (j > n) exit 0
        }
        exit 1
    }' indented "$guide" || fail "the guide does not show this output"
echo "ok: the first differing access and the serial line's, as the guide shows them"

# The RTL8029AS's side as the tracing floppy writes it to port 0xE9 and the
# check passes it on: BIOS ticks for the time, CR LF, the banner before the
# events and the device list after them, the closing line taken off.
awk '{ t = $1; sub(/^ *[0-9.]+/, ""); printf "%14d%s\r\n", int(t / 54925), $0 }' rtl.trace >ticks
{ sed -n '1,6s/$/\r/p' rtl.txt; cat ticks; sed '1,6d; s/$/\r/' rtl.txt
  printf '\r\nvantorel: census complete; press a key to restart\r\n'; } >debugcon.txt
program_output debugcon.txt >emulator.txt
"$align" --name rtl8029as --host-report real.txt real.trace emulator.txt >e9
status=$?
cat e9
[ $status -eq 1 ] || fail "the floppy's form: status $status, not 1"
sed -n '/^Report lines/,$p' e9 | sed 's/  *[0-9][0-9.]* in8 / in8 /' >e9.lines
sed -n '/^Report lines/,$p' "$expected" | sed 's/  *[0-9][0-9.]* in8 / in8 /' | diff -u - e9.lines ||
    fail "the floppy's form: the report lines are not traced as from vantorel's own"
echo "ok: the floppy's form of the trace, its report among the events, gives the same lines"

"$align" --host-report real.txt --emulator-report real.txt real.trace real.trace >same
status=$?
[ $status -eq 0 ] || { cat same; fail "the same trace twice: status $status, not 0"; }
echo "ok: the same trace twice agrees"

# A trace that cannot be read, one with no events (the report of a program
# that was not the tracing build), and bad usage.
for item in "no-such.trace:no-such.trace: No such file or directory" "real.txt:real.txt: no trace events" \
    "--name:option '--name' needs an argument"; do
    args=${item%%:*} message=${item#*:}
    [ "$args" = --name ] || args="real.trace $args"
    # shellcheck disable=SC2086 # the words of the case
    "$align" $args >out 2>err
    status=$?
    [ $status -eq 2 ] && [ ! -s out ] && [ "$(head -1 err)" = "vantorel-align: $message" ] ||
        fail "$args: status $status, $(cat err)"
done
echo "ok: a missing trace, a trace without events and bad usage are refused with status 2"
"$align" --help >out || fail "--help: status $?"
grep -q '^usage: vantorel-align \[OPTION\]... HOST-TRACE EMULATOR-TRACE$' out || fail "--help: $(head -1 out)"
