#!/bin/sh
# The emulator check, scripts/check-emulator.sh, on one emulator: no
# difference and exit 0 for a machine file on which the simulator and the
# emulator agree; the difference and exit 1 where they do not (here a host
# program whose census gives the machine's NE2000, or under DOSBox its
# serial port, another IRQ); exit 2 and the host program's refusal for a
# machine the emulator cannot build.
#
#   check_emulator.sh qemu|bochs|dosbox PROGRAM HOST-VANTOREL WORKDIR MACHINE.toml
#
# PROGRAM is the floppy (the DOS program under DOSBox); MACHINE.toml is one
# of the emulator's machine files, with an NE2000 (a serial port).
set -u
. "$(dirname "$0")/lib.sh"

emulator=$1 program=$2 host=$3 work=$4 agreeing=$5
skip_without "$emulator"
# The board whose IRQ the altered host program changes, and a machine the
# emulator cannot build, with the words of its refusal.
case $emulator in
dosbox) board='Serial port 16550A' refused=ne2000 lacks='has no NE2000 Ethernet card' ;;
*) board='NE2000  ' refused=hercules lacks='has no Hercules graphics card' ;;
esac
top=$(cd "$(dirname "$0")/../.." && pwd)
check=$top/scripts/check-emulator.sh
rm -rf "$work"
mkdir -p "$work"

# Runs the check in a directory of its own, which it must leave empty (the
# emulators' files, Bochs's log and packet logs among them, stay in its
# scratch directory); sets status, and leaves its output in WORK/out and
# WORK/err.
run_check() {
    mkdir -p "$work/cwd"
    (cd "$work/cwd" && VANTOREL_IMG=$program VANTOREL_COM=$program sh "$check" "$@") >"$work/out" 2>"$work/err"
    status=$?
    [ -z "$(ls -A "$work/cwd")" ] || fail "the check left files in its directory: $(ls -A "$work/cwd")"
}

VANTOREL=$host run_check "$emulator" "$agreeing"
[ $status -eq 0 ] || { cat "$work/out" "$work/err"; fail "agreeing machine: status $status, not 0"; }
[ -s "$work/out" ] && { cat "$work/out"; fail "agreeing machine: a difference was shown"; }
echo "ok: no difference, status 0"

# A host program whose census gives the board IRQ 99.
cat >"$work/altered" <<ALTERED
#!/bin/sh
case " \$* " in *" --emulator "*) exec "$host" "\$@" ;; esac
"$host" "\$@" | sed 's/^\($board .*\)IRQ=[0-9]*;/\1IRQ=99;/'
ALTERED
chmod +x "$work/altered"
VANTOREL=$work/altered run_check "$emulator" "$agreeing"
cat "$work/out"
[ $status -eq 1 ] || { cat "$work/err"; fail "differing censuses: status $status, not 1"; }
grep -q "^-$board .*IRQ=99;" "$work/out" && grep -q "^+$board .*IRQ=[0-9][0-9]*;" "$work/out" ||
    fail "the difference does not show the simulator's line (-) and the emulator's (+)"
echo "ok: the difference shown, status 1"

VANTOREL=$host run_check "$emulator" "$top/machines/$refused.toml"
cat "$work/err"
[ $status -eq 2 ] || fail "machine the emulator cannot build: status $status, not 2"
grep -q "^vantorel: $top/machines/$refused.toml:[0-9]*: $refused: .* $lacks" "$work/err" ||
    fail "the refusal does not name the board and its line"
[ -s "$work/out" ] && fail "a refused machine printed a difference"
echo "ok: refused with the board's line, status 2"
