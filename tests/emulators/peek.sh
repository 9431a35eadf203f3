#!/bin/sh
# Experiments on an emulator's boards: runs a few port accesses on the PC a
# machine file describes and prints what each read answered, one "PORT
# VALUE" line each (in hex). For finding out how an emulator's board answers
# where its census and the simulator's differ.
#
#   peek.sh qemu|bochs|dosbox MACHINE.toml HOST-VANTOREL WORKDIR OP...
#
# OP is r:PORT (read a byte), w:PORT=VALUE (write one) or d:MS (wait), in
# C notation: r:0x2EA w:0x2E0=0x61 d:10. QEMU and Bochs boot a one-sector
# floppy on the machine that the host vantorel describes for the file; DOSBox runs
# PEEK.COM with the settings the host vantorel writes for it.
set -u
dir=$(cd "$(dirname "$0")" && pwd)
. "$dir/lib.sh"

emulator=$1 machine=$2
shift 2
case $emulator in
qemu | bochs | dosbox) host=$1 work=$2; shift 2 ;;
*) fail "unknown emulator $emulator" ;;
esac
build=$work.build
rm -rf "$build"
mkdir -p "$build"

for op in "$@"; do
    case $op in
    r:*) printf '.byte 0\n.word %s\n.byte 0\n' "${op#r:}" ;;
    w:*=*) port=${op#w:} && printf '.byte 1\n.word %s\n.byte %s\n' "${port%%=*}" "${op#*=}" ;;
    d:*) printf '.byte 2\n.word 0\n.byte %s\n' "${op#d:}" ;;
    *) fail "not an operation: $op" ;;
    esac
done >"$build/ops.inc"

# Assembles peek.S as a boot sector (BOOT) or a .COM, linked at ORIGIN.
assemble() {
    origin=$1 out=$2
    shift 2
    g++ -m16 -c -x assembler-with-cpp -I "$build" "$@" "$dir/peek.S" -o "$build/peek.o" &&
        ld -m elf_i386 -nostdlib -Ttext "$origin" -e _start "$build/peek.o" -o "$build/peek.elf" &&
        objcopy -O binary -j .text "$build/peek.elf" "$out" || fail "cannot assemble peek.S"
}

case $emulator in
qemu | bochs)
    assemble 0x7C00 "$build/boot.bin" -DBOOT
    # A whole 1.44 MB floppy, so that the BIOS knows its geometry.
    dd if=/dev/zero of="$build/peek.img" bs=512 count=2880 status=none
    dd if="$build/boot.bin" of="$build/peek.img" conv=notrunc status=none
    ;;
esac
case $emulator in
qemu)
    prepare_qemu "$machine" "$work" "$host"
    qemu_boot "$build/peek.img" "$work" -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
        >"$work/qemu.log" 2>&1
    status=$?
    watchdog_fired $status && fail "watchdog: QEMU did not end within 60 s"
    tr -d '\r' <"$work/debugcon.txt" | grep -v '^peek: end$'
    ;;
bochs)
    run_bochs "$build/peek.img" "$machine" "$work" "$host" "peek: end"
    tr -d '\r' <"$work/debugcon.txt" | grep -v '^peek: end$'
    ;;
dosbox)
    assemble 0x100 "$build/PEEK.COM"
    run_dosbox "$build/PEEK.COM" "$machine" "$work" "$host"
    tr -d '\r' <"$work/c/OUT.TXT"
    ;;
esac
