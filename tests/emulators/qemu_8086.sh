#!/bin/sh
# Boots a floppy on QEMU's ISA PC with the hardware of a machine file, one
# instruction at a time and at a fixed pace of one instruction per 1024 ns
# of the machine's time (-icount shift=10,sleep=off: the run repeats
# exactly), and looks at every instruction executed in the boot sector and
# in the program's segment (scripts/cpu8086.py).
#
#   qemu_8086.sh check IMAGE MACHINE.toml WORKDIR HOST-VANTOREL
#   qemu_8086.sh count IMAGE MACHINE.toml WORKDIR HOST-VANTOREL
#
# "check" fails, naming their addresses and bytes, when any of them is not
# an 8086 instruction; "count" prints how many ran and how many of them are
# not the 8086's. A test build ends the run through QEMU's exit device; the
# floppy as users get it waits for a key once the census is complete, and
# the run is ended there, where nothing of the program runs any more.
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)

mode=$1 image=$2 machine=$3 work=$4 host=$5
command -v qemu-system-i386 >/dev/null 2>&1 ||
    skip "QEMU is not installed (apt-get install qemu-system-x86)"
command -v python3 >/dev/null 2>&1 || skip "python3 is not installed"
[ -f "$image" ] || fail "$image has not been built"
[ -f "$machine" ] || fail "no machine file $machine"

prepare_qemu "$machine" "$work" "$host"
# The boot sector at 0000:7C00 and the program's segment 1000:0100 on.
qemu_boot "$image" "$work" -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
    -singlestep -icount shift=10,sleep=off -d in_asm,exec,nochain \
    -dfilter 0x7c00..0x7dff,0x10100..0x1ffff -D exec.log >"$work/qemu.log" 2>&1 &
pid=$!
until grep -q "^vantorel: census complete" "$work/debugcon.txt" 2>/dev/null; do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
# What the program does after its last line: at most the exit device's
# write, or the wait for a key inside the BIOS.
sleep 1
kill $pid 2>/dev/null
wait $pid 2>/dev/null
grep -q "^vantorel: census complete" "$work/debugcon.txt" ||
    fail "the census did not complete; see $work/qemu.log"

case $mode in
check)
    python3 "$here/../../scripts/cpu8086.py" log "$work/exec.log" --list 40 ||
        fail "instructions the 8086 does not have were executed"
    echo "ok: every instruction executed is the 8086's"
    ;;
count)
    python3 "$here/../../scripts/cpu8086.py" log "$work/exec.log" --count
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
