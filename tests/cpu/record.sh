#!/bin/sh
# Records what QEMU, DOSBox and Bochs make of the processor's test programs
# (tests/cpu/*.asm) into the table tests/cpu/table.txt, which the unit
# tests compare the simulated processor with:
#
#   tests/cpu/record.sh [WORKDIR]
#   tests/cpu/record.sh --check [WORKDIR]
#
# --check records into WORKDIR only and fails where the emulators' columns
# differ from the table's (a test: the table is what the emulators do).
#
# Each emulator runs every program once, through runner.asm: QEMU and Bochs
# boot a floppy made of boot.asm and the runner, DOSBox runs the runner as
# a .COM. A row of the table is one result word of one program: its name,
# then the word under QEMU, DOSBox and Bochs. The last two columns and the
# note after them are not recorded but kept from the table as it was: the
# value expected of the 8086/8088 and of the 80286 where the emulators (all
# of them 386-class processors) disagree with each other, or where the
# 8086 or the 80286 differs from a 386; "-" for the emulators' common value,
# "*" for a word that is not compared on that processor.
set -u
dir=$(cd "$(dirname "$0")" && pwd)
. "$dir/../emulators/lib.sh"
check=
[ "${1:-}" = --check ] && check=1 && shift
rec=${1:-/tmp/vantorel-cpu-record}
skip_without qemu
skip_without bochs
command -v dosbox >/dev/null 2>&1 || skip "DOSBox is not installed (apt-get install dosbox)"
command -v nasm >/dev/null 2>&1 || skip "nasm is not installed (apt-get install nasm)"
table=$dir/table.txt
rm -rf "$rec"
mkdir -p "$rec/bin"

programs=
for src in "$dir"/*.asm; do
    prog=$(basename "$src" .asm)
    case $prog in runner | boot) continue ;; esac
    nasm -f bin -I "$dir/" -o "$rec/bin/$prog.bin" "$src" || fail "cannot assemble $src"
    programs="$programs $prog"
done
for prog in $programs; do
    echo "prog \"$prog\", \"$rec/bin/$prog.bin\""
done >"$rec/suite.inc"

nasm -f bin -I "$rec/" -o "$rec/RUNCPU.COM" "$dir/runner.asm" || fail "cannot assemble the runner"
nasm -f bin -I "$rec/" -DBOOT -o "$rec/runner.bin" "$dir/runner.asm" || fail "cannot assemble the runner"
size=$(wc -c <"$rec/runner.bin")
sectors=$(((size + 511) / 512))
nasm -f bin -DSECTORS=$sectors -o "$rec/boot.bin" "$dir/boot.asm" || fail "cannot assemble boot.asm"
dd if=/dev/zero of="$rec/cpu.img" bs=512 count=2880 status=none
dd if="$rec/boot.bin" of="$rec/cpu.img" conv=notrunc status=none
dd if="$rec/runner.bin" of="$rec/cpu.img" bs=512 seek=1 conv=notrunc status=none

# The result lines of a run: "cpu: NAME WORD..." for each program.
results() {
    tr -d '\r' <"$1" | grep '^cpu: ' | grep -v '^cpu: end$' | sed 's/^cpu: //'
}

echo "QEMU"
(
    cd "$rec" && timeout -k 5 60 qemu-system-i386 -display none -no-reboot \
        -drive if=floppy,index=0,format=raw,file=cpu.img -debugcon file:qemu.txt \
        -device isa-debug-exit,iobase=0xf4,iosize=0x04 >qemu.log 2>&1
)
grep -q '^cpu: end' "$rec/qemu.txt" || fail "QEMU did not run the programs; see $rec/qemu.log"
results "$rec/qemu.txt" >"$rec/qemu.res"

echo "DOSBox"
# run_dosbox asks a host program for the machine's settings; this one gives
# DOSBox's own SVGA machine.
printf '#!/bin/sh\nprintf "[dosbox]\\nmachine=svga_s3\\n"\n' >"$rec/dosbox-cpu.sh"
chmod +x "$rec/dosbox-cpu.sh"
run_dosbox "$rec/RUNCPU.COM" none "$rec/dosbox" "$rec/dosbox-cpu.sh"
results "$rec/dosbox/c/OUT.TXT" >"$rec/dosbox.res"

echo "Bochs"
# run_bochs asks a host program for the configuration; this one gives a
# plain AT with the floppy.
cat >"$rec/bochsrc.sh" <<CONF
#!/bin/sh
cat <<'RC'
megs: 4
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/vgabios/vgabios.bin
pci: enabled=0
vga: extension=none
ata0: enabled=0
ata1: enabled=0
plugin_ctrl: gameport=0, speaker=0
floppya: 1_44="$rec/cpu.img", status=inserted
boot: floppy
display_library: term
port_e9_hack: enabled=1
clock: sync=none, time0=946684800
log: bochs.log
debugger_log: /dev/null
panic: action=fatal
error: action=report
info: action=report
com1: enabled=0
parport1: enabled=0
RC
CONF
chmod +x "$rec/bochsrc.sh"
run_bochs "$rec/cpu.img" none "$rec/bochs" "$rec/bochsrc.sh" "cpu: end"
results "$rec/bochs/debugcon.txt" >"$rec/bochs.res"

# One row per result word: program, name, the three emulators' words, and
# what the old table had in its last columns.
versions="QEMU $(qemu-system-i386 --version | sed -n '1s/.*version \([^ ]*\).*/\1/p')"
versions="$versions, DOSBox $(dosbox -version 2>/dev/null | sed -n 's/.*version \([^ ,]*\).*/\1/p' | head -1)"
versions="$versions, Bochs $(dpkg-query -W -f '${Version}' bochs 2>/dev/null)"
{
    echo "# The processor's test programs (tests/cpu/*.asm) on three emulators."
    echo "# Recorded with: tests/cpu/record.sh   ($versions)"
    echo "# Columns: program, result, its word under QEMU, DOSBox and Bochs, then what"
    echo "# the 8086/8088 and the 80286 give where that is not what all three"
    echo "# emulators give (\"-\": their value; \"*\": not compared), and why."
    echo "# The last two columns and the notes are kept when the table is recorded again."
    for prog in $programs; do
        names=$(dd if="$rec/bin/$prog.bin" bs=1 skip=$(( $(od -An -tu2 -j7 -N2 "$rec/bin/$prog.bin") - 4096 )) status=none |
            tr '\0' '\n')
        for emu in qemu dosbox bochs; do
            grep "^$prog " "$rec/$emu.res" | head -1 | cut -d' ' -f2- | tr ' ' '\n' >"$rec/$prog.$emu"
        done
        echo "$names" | paste -d' ' - "$rec/$prog.qemu" "$rec/$prog.dosbox" "$rec/$prog.bochs" |
            sed "s/^/$prog /"
    done
} >"$rec/table.new"
touch "$table"
awk '
    FILENAME == old { if ($0 !~ /^#/ && NF >= 7) { k = $1 " " $2; rest = $6; for (i = 7; i <= NF; i++) rest = rest " " $i; kept[k] = rest }; next }
    /^#/ { print; next }
    { k = $1 " " $2; printf "%-8s %-26s %s %s %s %s\n", $1, $2, $3, $4, $5, (k in kept) ? kept[k] : "- -" }
' old="$table" "$table" "$rec/table.new" >"$rec/table.txt"
if [ -n "$check" ]; then
    columns() { awk '!/^#/ { print $1, $2, $3, $4, $5 }' "$1"; }
    columns "$table" >"$rec/expected.txt"
    columns "$rec/table.txt" >"$rec/recorded.txt"
    diff -u "$rec/expected.txt" "$rec/recorded.txt" ||
        fail "the emulators (+) no longer give what $table (-) has; record it again"
    echo "ok: QEMU, DOSBox and Bochs give the $(wc -l <"$rec/recorded.txt") results of the table"
    exit 0
fi
cp "$rec/table.txt" "$table"
echo "recorded $(grep -vc '^#' "$table") rows into $table"
