#!/bin/sh
# Boots the test build of the floppy on QEMU's ISA PC with the hardware of a
# machine file (see run_qemu in lib.sh), and checks what the census printed
# on the debug console.
#
#   qemu.sh report    IMAGE MACHINE.toml WORKDIR SOURCEDIR EXPECTATIONS
#   qemu.sh machine   IMAGE MACHINE.toml WORKDIR SOURCEDIR
#   qemu.sh agreement IMAGE MACHINE.toml WORKDIR SOURCEDIR HOST-VANTOREL
#
# "report" checks the census against the expectation file (see lib.sh);
# "machine" checks that the IRQ vectors and masks are left as they were
# found; "agreement" checks that the host program's census of the machine
# file is the same as the one printed under QEMU. The machine file is the
# one description of the hardware for both.
set -u
. "$(dirname "$0")/lib.sh"

mode=$1 image=$2 machine=$3 work=$4 srcdir=$5
command -v qemu-system-i386 >/dev/null 2>&1 ||
    skip "QEMU is not installed (apt-get install qemu-system-x86)"
[ -f "$image" ] || fail "$image has not been built"
[ -f "$machine" ] || fail "no machine file $machine"

show() {
    echo "--- the debug console:"
    cat "$work/debugcon.txt"
    echo "---"
    program_output "$work/debugcon.txt" >"$work/report.txt"
}

case $mode in
report)
    run_qemu "$image" "$machine" "$work"
    show
    check_expectations "$work/report.txt" "$6" "$srcdir" || fail "the census differs from $6"
    ;;
machine)
    run_qemu "$image" "$machine" "$work"
    show
    check_machine_restored "$work/debugcon.txt" || fail "the machine was not left as found"
    ;;
agreement)
    host=$6
    [ -x "$host" ] || fail "no host program $host"
    "$host" --help 2>&1 | grep -q -- --machine || skip "the host program has no --machine option yet"
    # --models lists every type of the machine files, one a line, with
    # "(no model yet)" where the simulator cannot build it yet.
    models=$("$host" --models 2>&1)
    for type in $(sed -n 's/^[ \t]*type[ \t]*=[ \t]*"\([^"]*\)".*/\1/p' "$machine" | sort -u); do
        line=$(echo "$models" | grep -E "^$type( |\$)")
        case $line in
        "" | *"(no model yet)"*) skip "the simulator has no model of type \"$type\" yet" ;;
        esac
    done
    run_qemu "$image" "$machine" "$work"
    show
    "$host" --machine "$machine" >"$work/host.txt" 2>"$work/host.err" ||
        fail "the host program failed on $machine: $(cat "$work/host.err")"
    if diff -u "$work/host.txt" "$work/report.txt" >"$work/diff.txt"; then
        echo "ok: the simulator and QEMU agree"
    else
        cat "$work/diff.txt"
        fail "the simulator's census (-) and QEMU's (+) differ"
    fi
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
