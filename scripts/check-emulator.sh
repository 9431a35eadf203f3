#!/bin/sh
# The emulator check: runs the real program in an emulator built as a
# machine file describes (vantorel --emulator EMULATOR), and shows how the
# census printed there differs from the simulator's census of the same
# file. QEMU and Bochs boot the floppy, DOSBox runs VANTOREL.COM. With
# --trace it runs the tracing build (vantorel-trace.img, VTRACE.COM) and
# vantorel --trace, and shows the first port access at which the two
# traces part and the access behind each report line that differs.
#
# Run from the source tree as scripts/check-emulator.sh; installed as
# vantorel-check-emulator (docs/vantorel-check-emulator.1 is its manual).
set -u

# Where an installed copy finds its files, relative to its own directory;
# filled in when it is installed, left as they are in the source tree.
datadir_rel='@CHECK_DATADIR@'
libexecdir_rel='@CHECK_LIBEXECDIR@'

here=$(cd "$(dirname "$0")" && pwd)
case $datadir_rel in
@*) # the source tree: its build/, else what is installed on the PATH
    top=$(dirname "$here")
    lib=$top/tests/emulators/lib.sh
    self=check-emulator.sh
    built=$top/build
    ;;
*)
    lib=$here/$datadir_rel/emulator-lib.sh
    self=vantorel-check-emulator
    built=
    ;;
esac

usage() {
    cat <<USAGE
usage: $self [--trace] qemu|bochs|dosbox FILE
Runs the census in the emulator, built as the machine file FILE describes,
and shows how it differs from vantorel's census of FILE (as a unified diff,
vantorel's lines marked -, the emulator's +).

      --trace    run the tracing build and vantorel --trace, and show the
                 first port access at which the two traces part, and for
                 each report line that differs the access behind it
  -h, --help     print this help and exit

Exit status: 0 when the two are the same, 1 when they differ, 2 when the
check could not be made. VANTOREL names the vantorel program to use;
VANTOREL_IMG, VANTOREL_COM, VANTOREL_TRACE_IMG and VANTOREL_TRACE_COM the
floppy, the DOS program and their tracing builds.
USAGE
}

# Every failure of the check itself ends with status 2; 1 means a difference.
fail() {
    echo "$self: $*" >&2
    exit 2
}
usage_error() {
    echo "$self: $*" >&2
    echo "Try '$self --help'." >&2
    exit 2
}

# Options may stand anywhere; after "--" every word is an operand.
trace='' emulator='' machine='' operands=0 options=1
for arg; do
    case $options:$arg in
    1:--trace) trace=1; continue ;;
    1:-h | 1:--help) usage; exit 0 ;;
    1:--) options=0; continue ;;
    1:-?*) usage_error "unknown option '$arg'" ;;
    esac
    operands=$((operands + 1))
    case $operands in
    1) emulator=$arg ;;
    2) machine=$arg ;;
    esac
done
[ $operands -eq 2 ] || usage_error "an emulator and a machine file are needed"
case $emulator in qemu | bochs | dosbox) ;; *) usage_error "unknown emulator '$emulator'; the emulators are qemu, bochs and dosbox" ;; esac
[ -f "$machine" ] || fail "$machine: no such file"
[ -f "$lib" ] || fail "$lib is missing"
. "$lib"
# lib.sh's own fail and skip end a test; here they end the check.
fail() {
    echo "$self: $*" >&2
    exit 2
}
skip() {
    fail "$*"
}

host=${VANTOREL:-}
if [ -z "$host" ]; then
    if [ -n "$built" ] && [ -x "$built/vantorel" ]; then
        host=$built/vantorel
    elif [ -z "$built" ]; then
        host=$here/vantorel
    else
        host=$(command -v vantorel) || fail "no vantorel: build it or set VANTOREL"
    fi
fi
host=$(command -v "$host") || fail "no vantorel at ${VANTOREL:-$host}"
case $host in /*) ;; *) host=$(pwd)/$host ;; esac

# A file the check needs besides vantorel: installed, it is where this
# command's own files are; from the source tree, it is beside the vantorel
# in use (in its build directory), else installed beside it.
# KIND is share or libexec.
beside_host() {
    file=$1 kind=$2
    if [ -z "$built" ]; then
        case $kind in
        share) found=$here/$datadir_rel/$file ;;
        *) found=$here/$libexecdir_rel/$file ;;
        esac
    else
        found=$(dirname "$host")/$file
        [ -e "$found" ] || [ ! -e "$(dirname "$host")/../$kind/vantorel/$file" ] ||
            found=$(dirname "$host")/../$kind/vantorel/$file
    fi
    printf '%s\n' "$found"
}

# A file of the real-mode builds: the variable's, else found as above.
program_file() {
    variable=$1 file=$2
    found=$(eval "printf %s \"\${$variable:-}\"")
    [ -n "$found" ] || found=$(beside_host "$file" share)
    [ -f "$found" ] || fail "no $file ($found): build it or set $variable"
    case $found in /*) ;; *) found=$(pwd)/$found ;; esac
    printf '%s\n' "$found"
}

case $emulator:$trace in
dosbox:) program=$(program_file VANTOREL_COM VANTOREL.COM) || exit 2 ;;
dosbox:1) program=$(program_file VANTOREL_TRACE_COM VTRACE.COM) || exit 2 ;;
*:) program=$(program_file VANTOREL_IMG vantorel.img) || exit 2 ;;
*:1) program=$(program_file VANTOREL_TRACE_IMG vantorel-trace.img) || exit 2 ;;
esac
if [ -n "$trace" ]; then
    align=$(beside_host vantorel-align libexec)
    [ -x "$align" ] || fail "no vantorel-align ($align): build it"
fi

# Every file of the run (and those the emulators leave behind: Bochs's log
# and its network cards' packet logs) stays in a scratch directory.
# lib.sh's functions set variables of their own (work, image, machine,
# name...): this script's scratch directory and its own name have names
# they do not use.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-emulator.XXXXXX") || fail "cannot make a scratch directory"
trap 'stop_bochs "$scratch/run"; rm -rf "$scratch"' EXIT
trap 'exit 2' HUP INT TERM

# The machine file's own faults, and what the emulator cannot build, are
# the host program's to report.
"$host" --emulator "$emulator" --machine "$machine" >/dev/null || exit 2

case $emulator in
qemu)
    command -v qemu-system-i386 >/dev/null 2>&1 ||
        fail "QEMU is not installed (apt-get install qemu-system-x86)"
    run_qemu_restart "$program" "$machine" "$scratch/run" "$host" >/dev/null
    program_output "$scratch/run/debugcon.txt" >"$scratch/emulator.txt"
    ;;
bochs)
    command -v bochs >/dev/null 2>&1 || fail "Bochs is not installed (apt-get install bochs bochs-term bochsbios vgabios)"
    run_bochs "$program" "$machine" "$scratch/run" "$host" >/dev/null
    program_output "$scratch/run/debugcon.txt" >"$scratch/emulator.txt"
    ;;
dosbox)
    command -v dosbox >/dev/null 2>&1 || fail "DOSBox is not installed (apt-get install dosbox)"
    run_dosbox "$program" "$machine" "$scratch/run" "$host"
    program_output "$scratch/run/c/OUT.TXT" >"$scratch/emulator.txt"
    ;;
esac

if [ -z "$trace" ]; then
    "$host" --machine "$machine" >"$scratch/host.txt" || fail "vantorel failed on $machine"
    diff -u --label "vantorel -m $machine" --label "$emulator" "$scratch/host.txt" "$scratch/emulator.txt"
else
    "$host" --machine "$machine" --trace "$scratch/host.trace" >"$scratch/host.txt" ||
        fail "vantorel --trace failed on $machine"
    # Under DOS the trace is a file of its own and the report standard
    # output; the floppy writes both to port 0xE9.
    if [ "$emulator" = dosbox ]; then
        [ -f "$scratch/run/c/VTRACE.LOG" ] || fail "$(basename "$program") wrote no VTRACE.LOG"
        "$align" --name "$emulator" --host-report "$scratch/host.txt" \
            --emulator-report "$scratch/emulator.txt" "$scratch/host.trace" "$scratch/run/c/VTRACE.LOG"
    else
        "$align" --name "$emulator" --host-report "$scratch/host.txt" \
            "$scratch/host.trace" "$scratch/emulator.txt"
    fi
fi
case $? in
0) exit 0 ;;
1) exit 1 ;;
*) fail "the comparison failed" ;;
esac
