#!/bin/sh
# The emulator check, scripts/check-emulator.sh, on a machine file that
# describes real boards, which the emulator builds with its own nearest
# devices: the check must accept the file, show how the emulator's census
# differs, and exit 1. The changed lines of the diff (those marked - and +,
# headers aside) must be EXPECTED's.
#
#   check_differs.sh qemu|bochs IMAGE HOST-VANTOREL WORKDIR MACHINE.toml EXPECTED
set -u
. "$(dirname "$0")/lib.sh"

emulator=$1 image=$2 host=$3 work=$4 machine=$5 expected=$6
skip_without "$emulator"
top=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work"

VANTOREL=$host VANTOREL_IMG=$image sh "$top/scripts/check-emulator.sh" "$emulator" "$machine" \
    >"$work/out" 2>"$work/err"
status=$?
cat "$work/out" "$work/err"
[ $status -eq 1 ] || fail "status $status, not 1 (a difference)"
grep '^[-+]' "$work/out" | grep -v '^\(---\|+++\) ' >"$work/changed"
diff -u "$expected" "$work/changed" || fail "the difference shown is not the one expected"
echo "ok: the difference shown, status 1"
