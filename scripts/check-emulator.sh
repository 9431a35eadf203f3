#!/bin/sh
# The emulator check: boots the floppy in an emulator built as a machine
# file describes (vantorel --emulator EMULATOR), and shows how the census
# printed there differs from the simulator's census of the same file.
#
#   scripts/check-emulator.sh qemu|bochs FILE
#
# Exit status: 0 when the two censuses are the same, 1 when they differ
# (the difference is shown as a unified diff, the simulator's lines marked
# -, the emulator's +), 2 when the check could not be made (bad usage, a
# machine the emulator cannot build, the emulator missing or failing).
#
# VANTOREL names the host program (default: build/vantorel of this source
# tree, else vantorel on the PATH); VANTOREL_IMG the floppy (default:
# build/vantorel.img, else the installed share/vantorel/vantorel.img).
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
. "$top/tests/emulators/lib.sh"

# Every failure of the check itself ends with status 2; 1 means a difference.
fail() {
    echo "check-emulator: $*" >&2
    exit 2
}
skip() {
    fail "$*"
}

usage() {
    echo "usage: check-emulator.sh qemu|bochs FILE" >&2
    exit 2
}
[ $# -eq 2 ] || usage
emulator=$1 machine=$2
case $emulator in qemu | bochs) ;; *) usage ;; esac
[ -f "$machine" ] || fail "$machine: no such file"

host=${VANTOREL:-}
if [ -z "$host" ]; then
    if [ -x "$top/build/vantorel" ]; then host=$top/build/vantorel; else host=$(command -v vantorel) || fail "no vantorel: build it or set VANTOREL"; fi
fi
image=${VANTOREL_IMG:-}
if [ -z "$image" ]; then
    image=$top/build/vantorel.img
    [ -f "$image" ] || image=$(dirname "$(command -v "$host")")/../share/vantorel/vantorel.img
fi
[ -f "$image" ] || fail "no floppy image $image: build it or set VANTOREL_IMG"

# lib.sh's functions set variables of their own (work, image, machine...):
# this script's scratch directory has a name they do not use.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-emulator.XXXXXX") || fail "cannot make a scratch directory"
trap 'rm -rf "$scratch"' EXIT
trap 'exit 2' HUP INT TERM

# The machine file's own faults, and what the emulator cannot build, are
# the host program's to report.
"$host" --emulator "$emulator" --machine "$machine" >/dev/null || exit 2

case $emulator in
qemu)
    command -v qemu-system-i386 >/dev/null 2>&1 ||
        fail "QEMU is not installed (apt-get install qemu-system-x86)"
    run_qemu_restart "$image" "$machine" "$scratch/run" "$host" >/dev/null
    captured=$scratch/run/debugcon.txt
    ;;
bochs)
    command -v bochs >/dev/null 2>&1 || fail "Bochs is not installed (apt-get install bochs bochsbios vgabios)"
    run_bochs "$image" "$machine" "$scratch/run" "$host" >/dev/null
    captured=$scratch/run/debugcon.txt
    ;;
esac

program_output "$captured" >"$scratch/emulator.txt"
"$host" --machine "$machine" >"$scratch/host.txt" || fail "vantorel failed on $machine"
diff -u --label "vantorel -m $machine" --label "$emulator" "$scratch/host.txt" "$scratch/emulator.txt"
case $? in
0) exit 0 ;;
1) exit 1 ;;
*) fail "diff failed" ;;
esac
