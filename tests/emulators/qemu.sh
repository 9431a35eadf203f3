#!/bin/sh
# Boots the floppy on QEMU's ISA PC with the hardware of a machine file (see
# run_qemu in lib.sh), and checks what the census printed on the debug
# console.
#
#   qemu.sh report    TEST-IMAGE MACHINE.toml WORKDIR HOST-VANTOREL EXPECTED
#   qemu.sh machine   TEST-IMAGE MACHINE.toml WORKDIR HOST-VANTOREL
#   qemu.sh agreement TEST-IMAGE MACHINE.toml WORKDIR HOST-VANTOREL
#   qemu.sh restart   IMAGE MACHINE.toml WORKDIR HOST-VANTOREL
#   qemu.sh shipped   IMAGE MACHINE.toml WORKDIR HOST-VANTOREL EXPECTED
#
# The host program describes the machine to QEMU (its --emulator qemu).
# "report" checks the whole census against the expected one (see lib.sh);
# "machine" checks that the IRQ vectors and masks are left as they were
# found; "agreement" checks that the host program's census of the machine
# file is the same as the one printed under QEMU, so the machine file is the
# one description of the hardware for both. These three boot the test build.
# "restart" boots the floppy as users get it and checks that a key press
# restarts the machine once the census is complete; "shipped" does the same
# and checks the whole census as "report" does, so that the floppy users get
# is run on every machine the test build is.
set -u
. "$(dirname "$0")/lib.sh"

mode=$1 image=$2 machine=$3 work=$4 host=$5
command -v qemu-system-i386 >/dev/null 2>&1 ||
    skip "QEMU is not installed (apt-get install qemu-system-x86)"
[ -f "$image" ] || fail "$image has not been built"
[ -f "$machine" ] || fail "no machine file $machine"

case $mode in
report)
    run_qemu "$image" "$machine" "$work" "$host"
    show_debug_console "$work"
    check_crlf "$work/debugcon.txt" || fail "the census was not written with CR LF"
    check_report "$work/report.txt" "$6" || fail "the census differs from $6"
    ;;
machine)
    run_qemu "$image" "$machine" "$work" "$host"
    show_debug_console "$work"
    check_machine_restored "$work/debugcon.txt" "at each line" || fail "the machine was not left as found, or the engine failed its checks"
    ;;
agreement)
    run_qemu "$image" "$machine" "$work" "$host"
    show_debug_console "$work"
    check_agreement "$machine" "$host" "$work" QEMU
    ;;
restart)
    run_qemu_restart "$image" "$machine" "$work" "$host"
    show_debug_console "$work"
    ;;
shipped)
    run_qemu_restart "$image" "$machine" "$work" "$host"
    show_debug_console "$work"
    check_crlf "$work/debugcon.txt" || fail "the census was not written with CR LF"
    check_report "$work/report.txt" "$6" || fail "the census differs from $6"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
