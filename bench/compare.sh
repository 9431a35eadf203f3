#!/bin/sh
# Benchmark, not a test: wall time of whole processes side by side, in one
# run of Debian's hyperfine, and their ratios:
#   - vantorel on the default machine;
#   - vantorel --version, the floor: a process of the same program that
#     takes no census;
#   - vantorel on machines/qemu-ne300.toml;
#   - QEMU booting the floppy on that machine until the census says it is
#     complete (the command line is the one vantorel --emulator qemu gives).
#
#   bench/compare.sh [BUILD_DIR] [RUNS]
set -u
here=$(cd "$(dirname "$0")" && pwd)
machine=$here/../machines/qemu-ne300.toml

# Boots the floppy on QEMU with the machine's hardware and ends QEMU once
# the census is complete; hyperfine runs this script so.
if [ "${1:-}" = --qemu-census ]; then
    build=$2
    work=$(mktemp -d)
    qemu=
    trap '[ -n "$qemu" ] && kill $qemu 2>/dev/null; rm -rf "$work"' EXIT
    command=$("$build/vantorel" --emulator qemu -m "$machine" |
        sed "s|file=vantorel.img|file=$build/vantorel.img|; s|-debugcon file:debugcon.txt|-debugcon file:$work/debugcon.txt|")
    # exec: the background job is QEMU itself, so that its id is QEMU's.
    eval "exec $command -display none -no-reboot" >/dev/null 2>&1 &
    qemu=$!
    until grep -q "^vantorel: census complete" "$work/debugcon.txt" 2>/dev/null; do
        kill -0 $qemu 2>/dev/null || exit 1
        sleep 0.01
    done
    kill $qemu
    wait $qemu 2>/dev/null
    qemu=
    exit 0
fi

build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-30}

command -v hyperfine >/dev/null 2>&1 || {
    echo "hyperfine is not installed. Install it with:" >&2
    echo "  sudo apt-get install hyperfine" >&2
    exit 2
}
[ -x "$build/vantorel" ] || {
    echo "$build/vantorel has not been built" >&2
    exit 2
}

set -- "$build/vantorel" "$build/vantorel --version" "$build/vantorel -m $machine"
if command -v qemu-system-i386 >/dev/null 2>&1 && [ -f "$build/vantorel.img" ]; then
    set -- "$@" "$here/compare.sh --qemu-census $build"
else
    echo "QEMU or $build/vantorel.img is missing: QEMU is left out" >&2
fi

csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
hyperfine --shell=none --warmup 5 --runs "$runs" --style basic --export-csv "$csv" \
    --command-name "vantorel (default machine)" \
    --command-name "vantorel --version (the floor)" \
    --command-name "vantorel -m qemu-ne300.toml" \
    --command-name "QEMU on qemu-ne300 until the census is complete" \
    "$@" >&2 || exit 1

# The ratios: each to the floor, and QEMU to the simulator on one machine.
echo
awk -F, 'NR > 1 {
        name[NR] = $1; mean[NR] = $2 * 1000
        if ($1 ~ /floor/) floor = mean[NR]
        if ($1 ~ /^vantorel -m/) sim = mean[NR]
        if ($1 ~ /^QEMU/) qemu = mean[NR]
    }
    END {
        printf "%-48s %10s %10s\n", "process", "mean ms", "x floor"
        for (i = 2; i <= NR; i++)
            printf "%-48s %10.2f %10.2f\n", name[i], mean[i], mean[i] / floor
        if (qemu && sim) printf "\nQEMU takes %.0f times as long as vantorel on the same machine.\n", qemu / sim
    }' "$csv"
