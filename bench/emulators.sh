#!/bin/sh
# Benchmark, not a test: how long the census takes on the emulators (QEMU,
# Bochs, DOSBox), beside the waits it asks for with delay() on that machine
# (the test builds measure both on the emulated timer), how long each
# emulator runs from start to exit, and the size of VANTOREL.COM.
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

# Each configuration of one emulator, RUNS times: EMULATOR names it,
# PREFIX its machine files machines/PREFIX-*.toml, RUN the function that
# runs one (given the file and a work directory), OUT the file in the work
# directory where the test build reports its times.
bench() {
    emulator=$1 prefix=$2 run=$3 out=$4
    for machine in "$here"/../machines/"$prefix"-*.toml; do
        name=$(basename "$machine" .toml)
        i=0
        while [ $i -lt "$runs" ]; do
            t0=$(date +%s%N)
            ("$run" "$machine" "$work/$name") >/dev/null
            wall=$((($(date +%s%N) - t0) / 1000000))
            timed "$emulator $name" "$work/$name/$out"
            i=$((i + 1))
        done
    done
}

qemu_run() { run_qemu "$build/vantorel-test.img" "$1" "$2" "$build/vantorel"; }
bochs_run() { run_bochs "$build/vantorel-test.img" "$1" "$2" "$build/vantorel"; }
dosbox_run() {
    run_dosbox "$build/VTTEST.COM" "$2" "$here/../tests/emulators/$(basename "$1" .toml).conf"
}

if command -v qemu-system-i386 >/dev/null 2>&1; then
    bench QEMU qemu qemu_run debugcon.txt
else
    echo "QEMU is not installed"
fi
if command -v bochs >/dev/null 2>&1; then
    bench Bochs bochs bochs_run debugcon.txt
else
    echo "Bochs is not installed"
fi
if command -v dosbox >/dev/null 2>&1; then
    bench DOSBox dosbox dosbox_run c/VTTEST.LOG
else
    echo "DOSBox is not installed"
fi

size=$(wc -c <"$build/VANTOREL.COM")
echo "VANTOREL.COM: $size bytes ($(((size + 1023) / 1024)) KiB of the 40 KiB budget)"
