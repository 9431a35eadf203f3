#!/bin/sh
# Benchmark, not a test: how much code the program's portable sources make
# for the msp430 (clang's own object code) and for the 8086 (through
# msp2x86 and nasm), section by section, and the 8086's bytes per msp430
# byte. The translator is the build's.
#
#   bench/msp2x86_size.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$here/../src
build=${1:-$here/../build}
xlat=$build/msp2x86
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags="--target=msp430 -std=c++20 -Os -ffreestanding -fno-exceptions -fno-rtti -I$src"
for f in "$src"/*.cpp "$src"/lib/*.cpp "$src"/net/*.cpp \
         "$src"/machine/realmode/format.cpp "$src"/machine/realmode/heap.cpp \
         "$src"/machine/realmode/output.cpp "$src"/machine/realmode/timer.cpp \
         "$src"/machine/realmode/stdio.cpp "$src"/machine/realmode/string.cpp; do
    n=$(echo "${f#$src/}" | tr / _)
    clang++-14 $flags -S -o "$work/$n.s" "$f"
    clang++-14 $flags -c -o "$work/$n.msp.o" "$f"
    "$xlat" "$work/$n.s" "$work/$n.asm"
    nasm -f elf32 -o "$work/$n.x86.o" "$work/$n.asm"
done
# Sums the sizes of the sections whose names start with $2 over objects $1.
sum() {
    for o in $1; do size -A "$o"; done |
        awk -v p="$2" 'index($1, p) == 1 { s += $2 } END { print s + 0 }'
}
mt=$(sum "$work/*.msp.o" .text)
xt=$(sum "$work/*.x86.o" .text)
printf 'text:   msp430 %6d bytes, 8086 %6d bytes (%s per msp430 byte)\n' "$mt" "$xt" \
    "$(awk -v a="$xt" -v b="$mt" 'BEGIN { printf "%.2f", a / b }')"
printf 'rodata: msp430 %6d bytes, 8086 %6d bytes\n' "$(sum "$work/*.msp.o" .rodata)" \
    "$(sum "$work/*.x86.o" .rodata)"
printf 'bss:    msp430 %6d bytes, 8086 %6d bytes\n' "$(sum "$work/*.msp.o" .bss)" \
    "$(sum "$work/*.x86.o" .bss)"
