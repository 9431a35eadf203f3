#!/bin/bash
# Records the processor test programs' result words on QEMU, Bochs and
# DOSBox, run as black boxes: QEMU and Bochs boot each program from a
# floppy image behind boot.inc and write the results to the debug port;
# DOSBox runs each as a .COM (-DDOS) that prints them. Writes what
# test_cpu8086.cpp compares with the processor model; to record again,
# from the source tree with a build in build/ (Bochs's configuration comes
# from vantorel --emulator bochs):
#
#   tests/cpu8086/record.sh > tests/cpu8086/recorded.txt
#
# The three emulate a 386 or later: their results are the 80286's in real
# mode wherever the two agree, and differ where the test says.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/tests/emulators/lib.sh"
vantorel=${VANTOREL:-$root/build/vantorel}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
programs="alu shifts muldiv bcd string control wrap"

echo "# The processor test programs' result words on each emulator; made by record.sh."
echo "# $(qemu-system-i386 --version | head -1)"
echo "# $(bochs --help 2>&1 | grep -m1 -o 'Bochs x86 Emulator [0-9.]*')"
echo "# $(dosbox --version 2>/dev/null | grep -m1 -i 'dosbox version')"
nasm -f bin -o "$work/boot.bin" "$here/boot.inc" || exit 1
for name in $programs; do
    nasm -f bin -DEMULATOR -I "$here/" -o "$work/$name.bin" "$here/$name.asm" || exit 1
    nasm -f bin -DDOS -I "$here/" -o "$work/${name^^}.COM" "$here/$name.asm" || exit 1
    cat "$work/boot.bin" "$work/$name.bin" >"$work/$name.img"
    truncate -s 1474560 "$work/$name.img"

    timeout -k 5 30 qemu-system-i386 -M isapc -nodefaults -display none -no-reboot \
        -drive if=floppy,format=raw,file="$work/$name.img" \
        -debugcon file:"$work/qemu-$name.txt" -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
        >/dev/null 2>&1
    echo "qemu $name $(sed -n 's/^results: //p' "$work/qemu-$name.txt" | tr -d '\r')"

    (run_bochs "$work/$name.img" "$root/machines/bochs-ne300.toml" "$work/bochs-$name" \
        "$vantorel" "results: " >/dev/null)
    echo "bochs $name $(sed -n 's/^results: //p' "$work/bochs-$name/debugcon.txt" | tr -d '\r')"

    (run_dosbox "$work/${name^^}.COM" "$work/dosbox-$name" \
        "$root/tests/emulators/dosbox-irq11.conf" >/dev/null)
    echo "dosbox $name $(tr -d '\r' <"$work/dosbox-$name/c/OUT.TXT")"
done
