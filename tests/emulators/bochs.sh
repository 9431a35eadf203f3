#!/bin/sh
# Boots the floppy on Bochs with the hardware of a machine file (see
# run_bochs in lib.sh), and checks what the census printed on the debug
# console.
#
#   bochs.sh report    TEST-IMAGE MACHINE.toml WORKDIR HOST-VANTOREL EXPECTED
#   bochs.sh machine   TEST-IMAGE MACHINE.toml WORKDIR HOST-VANTOREL
#   bochs.sh agreement TEST-IMAGE MACHINE.toml WORKDIR HOST-VANTOREL
#
# The host program describes the machine to Bochs (its --emulator bochs).
# "report" checks the whole census against the expected one (see lib.sh);
# "machine" checks that the IRQ vectors and masks are left as they were
# found; "agreement" checks that the host program's census of the machine
# file is the same as the one printed under Bochs.
set -u
. "$(dirname "$0")/lib.sh"

mode=$1 image=$2 machine=$3 work=$4 host=$5 expected=${6:-}
case $mode in report | machine | agreement) ;; *) fail "unknown mode $mode" ;; esac
# Bochs, its text display (a plugin) and the BIOSes the configuration names.
set -- /usr/lib/*/bochs/plugins/libbx_term_gui.so*
command -v bochs >/dev/null 2>&1 && [ -e "$1" ] && [ -f /usr/share/bochs/BIOS-bochs-latest ] &&
    [ -f /usr/share/vgabios/vgabios.bin ] ||
    skip "Bochs is not installed (apt-get install bochs bochs-term bochsbios vgabios)"
[ -f "$image" ] || fail "$image has not been built"
[ -f "$machine" ] || fail "no machine file $machine"

run_bochs "$image" "$machine" "$work" "$host"
show_debug_console "$work"
case $mode in
report)
    check_crlf "$work/debugcon.txt" || fail "the census was not written with CR LF"
    check_report "$work/report.txt" "$expected" || fail "the census differs from $expected"
    ;;
machine)
    check_machine_restored "$work/debugcon.txt" "at each line" || fail "the machine was not left as found, or the engine failed its checks"
    ;;
agreement)
    check_agreement "$machine" "$host" "$work" Bochs
    ;;
esac
