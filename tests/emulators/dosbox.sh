#!/bin/sh
# Runs a DOS build of the program in DOSBox (see run_dosbox in lib.sh) and
# checks what it printed.
#
#   dosbox.sh report  PROGRAM.COM WORKDIR EXPECTED
#   dosbox.sh machine PROGRAM.COM WORKDIR
#
# "report" checks the whole census against the expected one (see lib.sh);
# "machine" runs a test build and checks that the IRQ vectors and masks are
# left as they were found.
set -u
. "$(dirname "$0")/lib.sh"

mode=$1 program=$2 work=$3
command -v dosbox >/dev/null 2>&1 || skip "DOSBox is not installed (apt-get install dosbox)"
[ -f "$program" ] || fail "$program has not been built"

run_dosbox "$program" "$work"
echo "--- what $(basename "$program") printed:"
cat "$work/c/OUT.TXT"
echo "---"
case $mode in
report)
    program_output "$work/c/OUT.TXT" >"$work/report.txt"
    check_crlf "$work/c/OUT.TXT" || fail "the census was not written with CR LF"
    check_report "$work/report.txt" "$4" || fail "the census differs from $4"
    ;;
machine)
    check_machine_restored "$work/c/OUT.TXT" || fail "the machine was not left as found, or the engine failed its checks"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
