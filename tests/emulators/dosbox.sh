#!/bin/sh
# Runs a DOS build of the program in DOSBox (see run_dosbox in lib.sh) with
# one configuration: a machine file machines/dosbox-X.toml describes what
# the DOSBox settings tests/emulators/dosbox-X.conf build.
#
#   dosbox.sh report    PROGRAM.COM MACHINE.toml WORKDIR HOST-VANTOREL EXPECTED
#   dosbox.sh machine   TEST.COM    MACHINE.toml WORKDIR HOST-VANTOREL
#   dosbox.sh agreement PROGRAM.COM MACHINE.toml WORKDIR HOST-VANTOREL
#
# "report" checks the whole census against the expected one (see lib.sh);
# "machine" runs a test build and checks that the IRQ vectors and masks are
# left as they were found; "agreement" checks that the host program's
# census of the machine file is the one the program printed in DOSBox.
set -u
. "$(dirname "$0")/lib.sh"

mode=$1 program=$2 machine=$3 work=$4 host=$5
command -v dosbox >/dev/null 2>&1 || skip "DOSBox is not installed (apt-get install dosbox)"
[ -f "$program" ] || fail "$program has not been built"
[ -f "$machine" ] || fail "no machine file $machine"

run_dosbox "$program" "$work" "$(dirname "$0")/$(basename "$machine" .toml).conf"
echo "--- what $(basename "$program") printed:"
cat "$work/c/OUT.TXT"
echo "---"
program_output "$work/c/OUT.TXT" >"$work/report.txt"
case $mode in
report)
    check_crlf "$work/c/OUT.TXT" || fail "the census was not written with CR LF"
    check_report "$work/report.txt" "$6" || fail "the census differs from $6"
    ;;
machine)
    check_machine_restored "$work/c/OUT.TXT" "in blocks" || fail "the machine was not left as found, or the engine failed its checks"
    ;;
agreement)
    check_agreement "$machine" "$host" "$work" DOSBox
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
