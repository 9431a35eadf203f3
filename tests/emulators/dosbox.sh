#!/bin/sh
# Runs a DOS build of the program in DOSBox, headless, and checks what it
# printed.
#
#   dosbox.sh report  PROGRAM.COM WORKDIR SOURCEDIR EXPECTATIONS
#   dosbox.sh machine PROGRAM.COM WORKDIR SOURCEDIR
#
# "report" checks the census against the expectation file (see lib.sh);
# "machine" runs a test build and checks that the IRQ vectors and masks are
# left as they were found. The emulated PC has a Hercules card, two serial
# ports and DOSBox's Disney Sound Source, which is a data latch on the
# parallel port at 0x378; no sound card, so nothing else sits on the ports
# the network probes visit.
set -u
here=$(dirname "$0")
. "$here/lib.sh"

mode=$1 program=$2 work=$3 srcdir=$4
command -v dosbox >/dev/null 2>&1 || skip "DOSBox is not installed (apt-get install dosbox)"
[ -f "$program" ] || fail "$program has not been built"

rm -rf "$work"
mkdir -p "$work/c" "$work/home"
cp "$program" "$work/c/"
name=$(basename "$program")

cat > "$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=hercules
memsize=16
captures=$work/capture
[render]
frameskip=0
[cpu]
core=normal
cputype=auto
cycles=max
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=true
[joystick]
joysticktype=none
[serial]
serial1=dummy
serial2=dummy
serial3=disabled
serial4=disabled
[dos]
xms=true
ems=true
umb=true
[ipx]
ipx=false
[autoexec]
mount c "$work/c"
c:
$name > OUT.TXT
exit
CONF

# DOSBox keeps its own files under HOME; the watchdog ends a run that hangs.
HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout -k 5 60 dosbox -conf "$work/dosbox.conf" -noconsole >"$work/dosbox.log" 2>&1
status=$?
[ $status -eq 124 ] || [ $status -eq 137 ] && fail "watchdog: DOSBox did not end within 60 s"
[ -f "$work/c/OUT.TXT" ] || fail "DOSBox wrote no OUT.TXT (status $status); see $work/dosbox.log"

echo "--- what $name printed:"
cat "$work/c/OUT.TXT"
echo "---"
case $mode in
report)
    program_output "$work/c/OUT.TXT" >"$work/report.txt"
    check_expectations "$work/report.txt" "$5" "$srcdir" || fail "the census differs from $5"
    ;;
machine)
    check_machine_restored "$work/c/OUT.TXT" || fail "the machine was not left as found"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
