#!/bin/sh
# Benchmark, not a test: the instructions the floppy as users get it
# executes for its census under QEMU, from the boot sector on, counted one by
# one at QEMU's fixed pace of one instruction per 1024 ns (so the count
# repeats exactly, waits included), and how many of them are not the 8086's.
# Only the boot sector's and the program's own instructions count, not the
# BIOS's.
#
#   bench/qemu_instructions.sh [BUILD_DIR] [MACHINE.toml]
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
machine=${2:-$here/../machines/qemu-ne300.toml}
printf '%s on %s: ' "$build/vantorel.img" "$(basename "$machine" .toml)"
sh "$here/../tests/emulators/qemu_8086.sh" count "$build/vantorel.img" "$machine" \
    "$build/bench-qemu-instructions" "$build/vantorel"
