#!/bin/sh
# The emulator check, scripts/check-emulator.sh, on one emulator: no
# difference and exit 0 for a machine file on which the simulator and the
# emulator agree; the difference and exit 1 where they do not (here a host
# program whose census gives the machine's NE2000 another IRQ); exit 2 and
# the host program's refusal for a machine the emulator cannot build.
#
#   check_emulator.sh qemu|bochs IMAGE HOST-VANTOREL WORKDIR MACHINE.toml
#
# MACHINE.toml is one of the emulator's machine files, with an NE2000.
set -u
. "$(dirname "$0")/lib.sh"

emulator=$1 image=$2 host=$3 work=$4 agreeing=$5
skip_without "$emulator"
top=$(cd "$(dirname "$0")/../.." && pwd)
check=$top/scripts/check-emulator.sh
rm -rf "$work"
mkdir -p "$work"

# Runs the check; sets status, and leaves its output in WORK/out and WORK/err.
run_check() {
    VANTOREL_IMG=$image sh "$check" "$@" >"$work/out" 2>"$work/err"
    status=$?
}

VANTOREL=$host run_check "$emulator" "$agreeing"
[ $status -eq 0 ] || { cat "$work/out" "$work/err"; fail "agreeing machine: status $status, not 0"; }
[ -s "$work/out" ] && { cat "$work/out"; fail "agreeing machine: a difference was shown"; }
echo "ok: no difference, status 0"

# A host program whose census gives the NE2000 IRQ 99.
cat >"$work/altered" <<ALTERED
#!/bin/sh
case " \$* " in *" --emulator "*) exec "$host" "\$@" ;; esac
"$host" "\$@" | sed 's/^\(NE2000   .*\)IRQ=[0-9]*;/\1IRQ=99;/'
ALTERED
chmod +x "$work/altered"
VANTOREL=$work/altered run_check "$emulator" "$agreeing"
cat "$work/out"
[ $status -eq 1 ] || { cat "$work/err"; fail "differing censuses: status $status, not 1"; }
grep -q '^-NE2000 .*IRQ=99;' "$work/out" && grep -q '^+NE2000 .*IRQ=[0-9][0-9]*;' "$work/out" ||
    fail "the difference does not show the simulator's line (-) and the emulator's (+)"
echo "ok: the difference shown, status 1"

# Neither emulator has a Hercules card.
VANTOREL=$host run_check "$emulator" "$top/machines/hercules.toml"
cat "$work/err"
[ $status -eq 2 ] || fail "machine the emulator cannot build: status $status, not 2"
grep -q "^vantorel: $top/machines/hercules.toml:[0-9]*: hercules: .* has no Hercules graphics card" "$work/err" ||
    fail "the refusal does not name the board and its line"
[ -s "$work/out" ] && fail "a refused machine printed a difference"
echo "ok: refused with the board's line, status 2"
