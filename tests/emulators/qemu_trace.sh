#!/bin/sh
# Boots the tracing floppy (vantorel-trace.img) on QEMU's ISA PC with the
# hardware of a machine file and checks what it writes to the debug
# console: the census, once the trace's lines are taken out, is the one
# expected; every trace line has the host's format with the BIOS tick count
# in the first column; and the probe calls are the host's for that machine
# file, in its order.
#
#   qemu_trace.sh IMAGE MACHINE.toml WORKDIR HOST-VANTOREL EXPECTED
set -u
. "$(dirname "$0")/lib.sh"

image=$1 machine=$2 work=$3 host=$4 expect=$5
command -v qemu-system-i386 >/dev/null 2>&1 ||
    skip "QEMU is not installed (apt-get install qemu-system-x86)"
[ -f "$image" ] || fail "$image has not been built"

prepare_qemu "$machine" "$work" "$host"
qemu_boot "$image" "$work" >"$work/qemu.log" 2>&1 &
pid=$!
# The floppy as users get it waits for a key once the census is complete.
until grep -q "^vantorel: census complete" "$work/debugcon.txt" 2>/dev/null; do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
kill $pid 2>/dev/null
wait $pid 2>/dev/null
grep -q "^vantorel: census complete" "$work/debugcon.txt" || fail "the census did not complete"

trace='^[ 0-9]{13}[0-9] (in8  0x[0-9A-F]{4} 0x[0-9A-F]{2}|out8 0x[0-9A-F]{4} 0x[0-9A-F]{2}|in16 0x[0-9A-F]{4} 0x[0-9A-F]{4}|out16 0x[0-9A-F]{4} 0x[0-9A-F]{4}|int  0x[0-9A-F]{2}|delay [0-9]+|probe [a-z0-9_]+( 0x[0-9A-F]+)?)'"$(printf '\r')"'$'
grep -aE "^ +[0-9]+ " "$work/debugcon.txt" >"$work/trace.txt"
grep -avE "^ +[0-9]+ " "$work/debugcon.txt" >"$work/output.txt"
bad=$(grep -avcE "$trace" "$work/trace.txt")
[ "$bad" -eq 0 ] || fail "$bad trace lines not in the host's format, e.g. $(grep -avE "$trace" "$work/trace.txt" | head -1)"
grep -c "" "$work/trace.txt" | sed 's/^/ok: trace lines: /'
program_output "$work/output.txt" >"$work/report.txt"
check_report "$work/report.txt" "$expect" || fail "the census differs from $expect"

"$host" --machine "$machine" --trace "$work/host.trace" >/dev/null ||
    fail "the host program failed on $machine"
grep " probe " "$work/host.trace" | cut -c16- >"$work/host.probes"
tr -d '\r' <"$work/trace.txt" | grep " probe " | cut -c16- >"$work/probes"
if diff -u "$work/host.probes" "$work/probes"; then
    echo "ok: the probe calls are the host's"
else
    fail "the probe calls differ from the host's"
fi
