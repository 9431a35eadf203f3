#!/bin/sh
# Boots the test build of the floppy on QEMU's ISA PC with the hardware of a
# machine file, and checks what the census printed on the debug console.
#
#   qemu.sh report    IMAGE MACHINE.toml WORKDIR SOURCEDIR EXPECTATIONS
#   qemu.sh machine   IMAGE MACHINE.toml WORKDIR SOURCEDIR
#   qemu.sh agreement IMAGE MACHINE.toml WORKDIR SOURCEDIR HOST-VANTOREL
#
# "report" checks the census against the expectation file (see lib.sh);
# "machine" checks that the IRQ vectors and masks are left as they were
# found; "agreement" checks that the host program's census of the machine
# file is the same as the one printed under QEMU.
#
# The machine file is the one description of the hardware: its devices
# become QEMU devices here, and the simulator reads the same file. QEMU's
# isapc board always has its keyboard controller, and the floppy controller
# and IDE ports the simulator does not model. The network card is on a hub
# of its own, so nothing leaves the machine. The test build ends the run
# through QEMU's exit device; the watchdog ends a run that hangs.
set -u
here=$(dirname "$0")
. "$here/lib.sh"

mode=$1 image=$2 machine=$3 work=$4 srcdir=$5
QEMU=qemu-system-i386
command -v $QEMU >/dev/null 2>&1 || skip "QEMU is not installed (apt-get install qemu-system-x86)"
[ -f "$image" ] || fail "$image has not been built"
[ -f "$machine" ] || fail "no machine file $machine"

# The QEMU arguments for the devices of the machine file, one per line. The
# machine files are plain: one [[device]] table per device, key = value.
devices=$(awk '
    function flush() {
        if (type == "") return
        if (type == "vga") { print "-vga"; print "std"; vga = 1 }
        else if (type == "keyboard") {
            if ((irq != "" && irq + 0 != 1) || d["echo"] == "false") die("QEMU has only a standard keyboard on IRQ 1")
            keyboard = 1
        } else if (type == "uart") {
            if (d["model"] != "" && d["model"] != "16550A") die("QEMU has only 16550A UARTs")
            if (d["loopback"] == "false") die("QEMU UARTs always echo in loopback")
            n_serial++
            print "-chardev"; print "null,id=serial" n_serial
            print "-device"; print "isa-serial,chardev=serial" n_serial ",iobase=" port ",irq=" irq
        } else if (type == "parallel") {
            if (d["stuck_high"] + 0 != 0 || d["stuck_low"] + 0 != 0) die("QEMU parallel ports have no stuck lines")
            n_parallel++
            print "-chardev"; print "null,id=parallel" n_parallel
            print "-device"; print "isa-parallel,chardev=parallel" n_parallel ",iobase=" port
        } else if (type == "ne2000") {
            if (d["signature"] == "false") die("QEMU NE2000 PROMs always have the signature")
            n_net++
            print "-netdev"; print "hubport,id=net" n_net ",hubid=" n_net
            print "-device"; print "ne2k_isa,netdev=net" n_net ",iobase=" port ",irq=" irq ",mac=" d["mac"]
        } else die("no QEMU device for type \"" type "\"")
        type = ""; port = ""; irq = ""; split("", d)
    }
    function die(msg) { printf "%s:%d: %s\n", FILENAME, FNR, msg > "/dev/stderr"; failed = 1; exit 1 }
    { sub(/[ \t]*#.*$/, "") }
    /^[ \t]*\[\[device\]\][ \t]*$/ { flush(); indevice = 1; next }
    indevice && /=/ {
        key = $0; sub(/[ \t]*=.*/, "", key); sub(/^[ \t]*/, "", key)
        value = $0; sub(/^[^=]*=[ \t]*/, "", value); sub(/[ \t]*$/, "", value); gsub(/"/, "", value)
        if (value ~ /^0[xX][0-9a-fA-F]+$/) value = sprintf("0x%x", strtonum_hex(value))
        d[key] = value
        if (key == "type") type = value
        if (key == "port") port = value
        if (key == "irq") irq = value
    }
    function strtonum_hex(s,   i, c, v) {
        v = 0; s = tolower(substr(s, 3))
        for (i = 1; i <= length(s); i++) { c = index("0123456789abcdef", substr(s, i, 1)) - 1; v = v * 16 + c }
        return v
    }
    END {
        if (failed) exit 1
        flush()
        if (!keyboard) die("QEMU always has its keyboard controller: the file must list it")
        if (!vga) { print "-vga"; print "none" }
    }' "$machine") || fail "$machine cannot be built in QEMU"

run_qemu() {
    rm -rf "$work"
    mkdir -p "$work"
    # shellcheck disable=SC2086 # one argument per line, none with blanks
    timeout -k 5 60 $QEMU -M isapc -m 4 -nodefaults -display none -no-reboot \
        -drive file="$image",format=raw,if=floppy,readonly=on -boot a \
        -debugcon file:"$work/debugcon.txt" \
        -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
        $devices >"$work/qemu.log" 2>&1
    status=$?
    [ $status -eq 124 ] || [ $status -eq 137 ] && fail "watchdog: QEMU did not end within 60 s"
    # The exit device makes QEMU leave with status 1 for the value 0.
    [ $status -eq 1 ] || fail "QEMU ended with status $status; see $work/qemu.log"
    grep -q "^vantorel: census complete" "$work/debugcon.txt" || fail "the census did not complete"
    echo "--- the debug console:"
    cat "$work/debugcon.txt"
    echo "---"
    program_output "$work/debugcon.txt" >"$work/report.txt"
}

case $mode in
report)
    run_qemu
    check_expectations "$work/report.txt" "$6" "$srcdir" || fail "the census differs from $6"
    ;;
machine)
    run_qemu
    check_machine_restored "$work/debugcon.txt" || fail "the machine was not left as found"
    ;;
agreement)
    host=$6
    [ -x "$host" ] || fail "no host program $host"
    "$host" --help 2>&1 | grep -q -- --machine || skip "the host program has no --machine option yet"
    models=$("$host" --models 2>&1)
    for type in $(sed -n 's/^[ \t]*type[ \t]*=[ \t]*"\([^"]*\)".*/\1/p' "$machine" | sort -u); do
        echo "$models" | grep -Eq "(^|[^a-z0-9-])$type([^a-z0-9-]|\$)" ||
            skip "the simulator has no model of type \"$type\" yet"
    done
    run_qemu
    "$host" --machine "$machine" >"$work/host.txt" 2>"$work/host.err" ||
        fail "the host program failed on $machine: $(cat "$work/host.err")"
    diff -u "$work/host.txt" "$work/report.txt" >"$work/diff.txt" && { echo "ok: the simulator and QEMU agree"; exit 0; }
    cat "$work/diff.txt"
    fail "the simulator's census (-) and QEMU's (+) differ"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
