#!/bin/bash
# The agreement check: the DOS program's census of each machine file on the
# simulated processor against the host program's census of the same machine.
#
#   dos_agreement.sh census VANTOREL COM MACHINE...
#       standard output (DOS's CR LF as LF), exit status and final screen
#       must be byte-identical; where they differ, the first differing port
#       access of the two traces is printed. A machine with a chaos board
#       answers by time, which instructions now take: for it only that the
#       census ends and the machine never faults.
#   dos_agreement.sh proof VANTOREL COM MACHINE...
#       for a stand-in program (until the DOS program is an 8086 build):
#       it must end with status 0 on every machine, print its line, and its
#       trace must carry the CS:IP of each port access.
set -u
mode=$1 vantorel=$2 com=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# The port accesses of a trace, without their times and addresses.
accesses() {
    sed -n -E 's/^ *[0-9]+\.[0-9]+ ((in|out)(8|16) +0x[0-9A-F]+ 0x[0-9A-F]+).*/\1/p' "$1"
}

for machine in "$@"; do
    name=$(basename "$machine")
    timeout -k 5 300 "$vantorel" --dos="$com" -m "$machine" --screen --trace "$work/dos.trace" \
        >"$work/dos.out" 2>"$work/dos.err"
    dos_rc=$?
    if [ "$dos_rc" = 124 ] || [ "$dos_rc" = 137 ]; then
        echo "$name: the DOS program's census did not end within 300 s"
        failed=1
        continue
    fi
    if [ "$dos_rc" = 3 ]; then
        echo "$name: the machine faulted: $(cat "$work/dos.err")"
        failed=1
        continue
    fi
    if [ "$mode" = proof ]; then
        if [ "$dos_rc" != 0 ] || ! grep -q '^agreement check: ' "$work/dos.out" ||
            ! grep -q -E '  @[0-9A-F]{4}:[0-9A-F]{4}$' "$work/dos.trace"; then
            echo "$name: the stand-in program: status $dos_rc"
            cat "$work/dos.out" "$work/dos.err"
            failed=1
        fi
        continue
    fi
    if grep -q '^type *= *"chaos"' "$machine"; then
        continue # it ended, and did not fault
    fi
    "$vantorel" -m "$machine" --screen --trace "$work/host.trace" >"$work/host.out" 2>/dev/null
    host_rc=$?
    tr -d '\r' <"$work/dos.out" >"$work/dos.lf"
    if [ "$dos_rc" != "$host_rc" ] || ! cmp -s "$work/dos.lf" "$work/host.out"; then
        echo "$name: the DOS program's census differs from the host program's" \
            "(status $dos_rc, host $host_rc)"
        diff "$work/host.out" "$work/dos.lf" | head -20
        accesses "$work/host.trace" >"$work/host.acc"
        accesses "$work/dos.trace" >"$work/dos.acc"
        first=$(cmp "$work/host.acc" "$work/dos.acc" 2>/dev/null | sed -n 's/.* line \([0-9]*\).*/\1/p')
        if [ -n "$first" ]; then
            echo "first differing port access, number $first:"
            echo "  host: $(sed -n "${first}p" "$work/host.acc")"
            echo "  DOS:  $(grep -E '(in|out)(8|16) ' "$work/dos.trace" | sed -n "${first}p")"
        fi
        failed=1
    fi
done
exit $failed
