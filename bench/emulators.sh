#!/bin/sh
# Benchmark, not a test: how long the census takes on the emulators (QEMU,
# Bochs, DOSBox), beside
# the waits it asks for with delay() on that machine (the test builds
# measure both on the emulated timer), how long each emulator runs from
# start to exit, and the size of VANTOREL.COM.
#
#   bench/emulators.sh [BUILD_DIR] [RUNS]
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-3}
. "$here/../tests/emulators/lib.sh"

work=$build/bench-emulators
printf '%-28s %12s %12s %12s\n' "machine" "census ms" "delays ms" "wall ms"

timed() {
    label=$1 file=$2
    line=$(grep -a "^vantorel-test: census took" "$file" | tr -d '\r')
    census=$(echo "$line" | sed 's/.*took \([0-9.]*\) ms.*/\1/')
    delays=$(echo "$line" | sed 's/.*asked \([0-9]*\) ms.*/\1/')
    printf '%-28s %12s %12s %12s\n' "$label" "$census" "$delays" "$wall"
}

if command -v qemu-system-i386 >/dev/null 2>&1; then
    for machine in "$here"/../machines/qemu-*.toml; do
        name=$(basename "$machine" .toml)
        i=0
        while [ $i -lt "$runs" ]; do
            t0=$(date +%s%N)
            (run_qemu "$build/vantorel-test.img" "$machine" "$work/$name" "$build/vantorel") >/dev/null
            wall=$((($(date +%s%N) - t0) / 1000000))
            timed "QEMU $name" "$work/$name/debugcon.txt"
            i=$((i + 1))
        done
    done
else
    echo "QEMU is not installed"
fi

if command -v bochs >/dev/null 2>&1; then
    for machine in "$here"/../machines/bochs-*.toml; do
        name=$(basename "$machine" .toml)
        i=0
        while [ $i -lt "$runs" ]; do
            t0=$(date +%s%N)
            (run_bochs "$build/vantorel-test.img" "$machine" "$work/$name" "$build/vantorel") >/dev/null
            wall=$((($(date +%s%N) - t0) / 1000000))
            timed "Bochs $name" "$work/$name/debugcon.txt"
            i=$((i + 1))
        done
    done
else
    echo "Bochs is not installed"
fi

if command -v dosbox >/dev/null 2>&1; then
    for machine in "$here"/../machines/dosbox-*.toml; do
        name=$(basename "$machine" .toml)
        i=0
        while [ $i -lt "$runs" ]; do
            t0=$(date +%s%N)
            (run_dosbox "$build/VTTEST.COM" "$work/$name" "$here/../tests/emulators/$name.conf") >/dev/null
            wall=$((($(date +%s%N) - t0) / 1000000))
            timed "DOSBox $name" "$work/$name/c/OUT.TXT"
            i=$((i + 1))
        done
    done
else
    echo "DOSBox is not installed"
fi

size=$(wc -c <"$build/VANTOREL.COM")
echo "VANTOREL.COM: $size bytes ($(((size + 1023) / 1024)) KiB of the 40 KiB budget)"
