#!/bin/sh
# Runs a DOS build of the program in DOSBox (see run_dosbox in lib.sh) with
# the hardware of a machine file machines/dosbox-X.toml, which the host
# program turns into DOSBox's settings (its --emulator dosbox).
#
#   dosbox.sh report    PROGRAM.COM MACHINE.toml WORKDIR HOST-VANTOREL EXPECTED
#   dosbox.sh machine   TEST.COM    MACHINE.toml WORKDIR HOST-VANTOREL
#   dosbox.sh device    TEST.COM    MACHINE.toml WORKDIR HOST-VANTOREL STDOUT
#   dosbox.sh agreement PROGRAM.COM MACHINE.toml WORKDIR HOST-VANTOREL
#
# "report" checks the whole census against the expected one (see lib.sh);
# "machine" runs a test build with its standard output in a file and checks
# that the IRQ vectors and masks are left as they were found, and that
# the output was written in blocks; "device" does the same with standard
# output on a character device, STDOUT (NUL, or "console" for none at all),
# where it must be written at each line; "agreement" checks that the host
# program's census of the machine file is the one the program printed in
# DOSBox.
set -u
. "$(dirname "$0")/lib.sh"

mode=$1 program=$2 machine=$3 work=$4 host=$5
command -v dosbox >/dev/null 2>&1 || skip "DOSBox is not installed (apt-get install dosbox)"
[ -f "$program" ] || fail "$program has not been built"
[ -f "$machine" ] || fail "no machine file $machine"

# The test build's reports: where standard output went, the machine left as
# found, and a write DOS refuses taken for no bytes at all.
check_test_reports() {
    echo "--- what $(basename "$program") reported:"
    cat "$work/c/VTTEST.LOG"
    echo "---"
    check_machine_restored "$work/c/VTTEST.LOG" "$1" ||
        fail "the machine was not left as found, the engine failed its checks, or standard output was not written $1"
    refused=$(tr -d '\r' <"$work/c/VTTEST.LOG" | sed -n 's/^vantorel-test: refused write: //p')
    [ "$refused" = "0 of 100 bytes taken" ] || fail "a write DOS refused: ${refused:-not reported}"
    echo "ok: a write DOS refuses takes no bytes"
}

case $mode in
device)
    run_dosbox "$program" "$machine" "$work" "$host" "$6"
    check_test_reports "at each line"
    exit 0
    ;;
esac

run_dosbox "$program" "$machine" "$work" "$host"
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
    check_test_reports "in blocks"
    ;;
agreement)
    check_agreement "$machine" "$host" "$work" DOSBox
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
