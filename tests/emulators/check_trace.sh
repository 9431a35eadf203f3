#!/bin/sh
# The emulator check with --trace on one emulator, with the tracing build of
# the program (the floppy, or the DOS program under DOSBox):
# - on a machine file on which the two censuses agree, no report line
#   differs;
# - with a host program whose report gives the serial port at 0x3F8 IRQ 99
#   and whose trace has the serial probe's first read there answer 0x5A,
#   the line is traced to that access (status 1);
# - under QEMU, on the files of real boards whose census QEMU's own boards
#   change (an NE2000 at 0x2E0 with National's DP8390, a parallel port at
#   0x3BC), each differing line is traced to the read where QEMU answers
#   otherwise.
#
#   check_trace.sh qemu|bochs|dosbox TRACE-PROGRAM HOST-VANTOREL ALIGNER WORKDIR AGREEING.toml
set -u
. "$(dirname "$0")/lib.sh"

emulator=$1 program=$2 host=$3 align=$4 work=$5 agreeing=$6
skip_without "$emulator"
# The altered host program below runs elsewhere.
host=$(cd "$(dirname "$host")" && pwd)/$(basename "$host")
align=$(cd "$(dirname "$align")" && pwd)/$(basename "$align")
top=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work/host"

run_check() {
    VANTOREL_TRACE_IMG=$program VANTOREL_TRACE_COM=$program \
        sh "$top/scripts/check-emulator.sh" --trace "$emulator" "$1" >"$work/out" 2>"$work/err"
    status=$?
    cat "$work/out" "$work/err"
    [ $status -le 1 ] || fail "$1: status $status"
}

# Lines of the output, one after the other (each a fixed string).
in_order() {
    awk 'BEGIN { n = ARGC - 2; for (i = 1; i <= n; i++) want[i] = ARGV[i + 1]; ARGC = 2; k = 1 }
        k <= n && index($0, want[k]) == 1 { k++ }
        END { exit k <= n }' "$work/out" "$@"
}

VANTOREL=$host run_check "$agreeing"
grep -q '^Report lines that differ' "$work/out" && fail "agreeing machine: a report line differs"
echo "ok: no report line differs (status $status)"

# The altered host program sits beside the aligner, where the check looks
# for it.
ln -s "$align" "$work/host/vantorel-align"
cat >"$work/host/vantorel" <<ALTERED
#!/bin/sh
case " \$* " in *" --emulator "*) exec "$host" "\$@" ;; esac
trace= previous=
for a; do [ "\$previous" = --trace ] && trace=\$a; previous=\$a; done
"$host" "\$@" >"\$trace.report" || exit
sed 's/^\(Serial port .*port=0x3F8;\)IRQ=[0-9]*;/\1IRQ=99;/' "\$trace.report"
awk 'found && \$2 == "in8" {
        i = index(\$0, \$3) + length(\$3); rest = substr(\$0, i)
        sub(/0x[0-9A-F]+/, "0x5A", rest); \$0 = substr(\$0, 1, i - 1) rest; found = 0
    }
    / probe serial_probe 0x3F8\$/ { found = 1 }
    { print }' "\$trace" >"\$trace.altered" && mv "\$trace.altered" "\$trace"
ALTERED
chmod +x "$work/host/vantorel"
VANTOREL=$work/host/vantorel run_check "$agreeing"
[ $status -eq 1 ] || fail "altered host program: status $status, not 1"
in_order "-Serial port 16550A   port=0x3F8;IRQ=99;" "+Serial port 16550A   port=0x3F8;IRQ=" \
    "    filed by serial_probe 0x3F8 " && grep -q '^    vantorel: .* in8  0x03F9 0x5A' "$work/out" ||
    fail "the serial line is not traced to the altered read"
echo "ok: the altered line traced to the altered read, status 1"

[ "$emulator" = qemu ] || exit 0
VANTOREL=$host run_check "$top/tests/emulators/real-ne2e0.toml"
[ $status -eq 1 ] || fail "real NE2000 at 0x2E0: status $status, not 1"
in_order "-Serial port 16550A   port=0x2E8;" "    filed by serial_probe 0x2E8 " "    vantorel: " \
    "    qemu: " && grep -q '^    qemu: .* in8  0x02EB 0x43' "$work/out" ||
    fail "the phantom serial port is not traced to the RTL8029AS's identification byte"
echo "ok: the missing serial port traced to Realtek's identification byte at 0x2EB"

VANTOREL=$host run_check "$top/tests/emulators/real-lpt3bc.toml"
[ $status -eq 1 ] || fail "real parallel port at 0x3BC: status $status, not 1"
in_order "-PC Parallel port     port=0x3BC;" "    filed by lpt_probe 0x3BC " &&
    grep -q '^    qemu: .* in8  0x03BC 0xFF' "$work/out" ||
    fail "the missing parallel port is not traced to the data latch that reads 0xFF"
echo "ok: the missing parallel port traced to its data latch at 0x3BC"
