# Shared parts of the emulator runs (POSIX sh): how DOSBox, QEMU and Bochs
# are started on the machine of a machine file, ended and read. Sourced by
# the emulator tests here (dosbox.sh, qemu.sh, bochs.sh, check_emulator.sh,
# check_differs.sh, peek.sh), by the emulator check scripts/check-emulator.sh
# and by the benchmark bench/emulators.sh; installed with the check as
# share/vantorel/emulator-lib.sh.

# ctest marks a test that exits with this status as skipped.
SKIP_STATUS=77

skip() {
    echo "SKIPPED: $*"
    exit $SKIP_STATUS
}

fail() {
    echo "FAILED: $*"
    exit 1
}

# Skips the test unless emulator $1 (qemu, bochs or dosbox) is installed.
skip_without() {
    case $1 in
    dosbox) command -v dosbox >/dev/null 2>&1 ||
        skip "DOSBox is not installed (apt-get install dosbox)" ;;
    qemu) command -v qemu-system-i386 >/dev/null 2>&1 ||
        skip "QEMU is not installed (apt-get install qemu-system-x86)" ;;
    bochs) command -v bochs >/dev/null 2>&1 ||
        skip "Bochs is not installed (apt-get install bochs bochsbios vgabios)" ;;
    *) fail "unknown emulator $1" ;;
    esac
}

# The program's standard output from what an emulator captured: carriage
# returns dropped, the test build's report lines and the boot floppy's
# closing line left out.
program_output() {
    awk '
        { sub(/\r$/, "") }
        /^vantorel-test: / { next }
        { line[++n] = $0 }
        END {
            if (n >= 2 && line[n] == "vantorel: census complete; press a key to restart" && line[n - 1] == "")
                n -= 2
            for (i = 1; i <= n; i++) print line[i]
        }' "$1"
}

# Shows the debug console of a run in WORK, and keeps the program's output
# from it in WORK/report.txt.
show_debug_console() {
    echo "--- the debug console:"
    cat "$1/debugcon.txt"
    echo "---"
    program_output "$1/debugcon.txt" >"$1/report.txt"
}

# Checks that every line of what an emulator captured ends in CR LF, as
# DOS text files and the BIOS teletype need.
check_crlf() {
    awk '!/\r$/ { printf "line %d does not end in CR LF: %s\n", NR, $0; bad = 1 }
        END { exit bad }' "$1"
}

# Checks a report against an expectation file: the whole report as the
# program printed it, line for line, from its first (empty) line to the DMA
# line, behind the file's leading comment lines ('#').
check_report() {
    report=$1 expect=$2
    awk 'body || !/^#/ { body = 1; print }' "$expect" >"$report.expected"
    if diff -u "$report.expected" "$report" >"$report.diff"; then
        echo "ok: the census is the one expected"
    else
        cat "$report.diff"
        return 1
    fi
}

# Checks that HOST's census of a machine file is WORK/report.txt, the one
# the program printed under EMULATOR, line endings aside: the machine file
# is the one description of the hardware for both.
check_agreement() {
    machine=$1 host=$2 work=$3 emulator=$4
    [ -x "$host" ] || fail "no host program $host"
    "$host" --machine "$machine" >"$work/host.txt" 2>"$work/host.err" ||
        fail "the host program failed on $machine: $(cat "$work/host.err")"
    if diff -u "$work/host.txt" "$work/report.txt" >"$work/diff.txt"; then
        echo "ok: the simulator and $emulator agree"
    else
        cat "$work/diff.txt"
        fail "the simulator's census (-) and $emulator's (+) differ"
    fi
}

# Checks the test build's report on the machine: the sixteen IRQ vectors and
# both masks after the census as before it, nothing left in service on
# either controller, the engine's check of the timer interrupt (its callback
# saw line 0, and the BIOS tick count the chained handler keeps still
# advanced), the check of its sixteen entry points one by one (each reports
# its own line, chains to its own handler and leaves the registers as it
# found them), of an interrupt storm (nesting stops, registers whole) and
# of an empty old vector (nothing chained), and that standard output was
# written as OUTPUT says ("at each line" or "in blocks").
check_machine_restored() {
    awk -v output="$2" '
        { sub(/\r$/, "") }
        /^vantorel-test: irq in service after: / { isa = substr($0, index($0, "after: ") + 7) }
        /^vantorel-test: irq storm: / { storm = substr($0, index($0, "storm: ") + 7) }
        /^vantorel-test: standard output written / { written = substr($0, index($0, "written ") + 8) }
        /^vantorel-test: irq vectors before: / { vb = substr($0, index($0, ":") + 1) }
        /^vantorel-test: irq vectors after: / { va = substr($0, index($0, ":") + 1) }
        /^vantorel-test: irq masks before: / { mb = substr($0, index($0, ":") + 1) }
        /^vantorel-test: irq masks after: / { ma = substr($0, index($0, ":") + 1) }
        /^vantorel-test: engine timer calls / { calls = $5 + 0; ticks = $8 + 0; engine = 1 }
        /^vantorel-test: irq entries right: / { entries = $0; sub(/^[^:]*: irq entries right: /, "", entries) }
        END {
            bad = 0
            sub(/^[^:]*: /, "", vb); sub(/^[^:]*: /, "", va)
            sub(/^[^:]*: /, "", mb); sub(/^[^:]*: /, "", ma)
            if (split(vb, v, " ") != 16) { print "no report of the 16 vectors before the census"; bad = 1 }
            else if (vb != va) { print "vectors before: " vb; print "vectors after:  " va; bad = 1 }
            else print "ok: vectors after the census as before: " va
            if (mb == "") { print "no report of the masks before the census"; bad = 1 }
            else if (mb != ma) { print "masks before: " mb "; after: " ma; bad = 1 }
            else print "ok: masks after the census as before: " ma
            if (!engine) { print "no report of the engine check"; bad = 1 }
            else if (calls < 3 || ticks < 3 || calls - ticks > 1 || ticks - calls > 1) {
                printf "engine check: %d timer calls, %d BIOS ticks in 300 ms\n", calls, ticks; bad = 1
            } else printf "ok: engine saw %d timer interrupts, the BIOS counted %d ticks\n", calls, ticks
            if (entries == "") { print "no report of the entry points check"; bad = 1 }
            else if (entries != "16 of 16; nested: right") { print "entry points: " entries; bad = 1 }
            else print "ok: all 16 entry points report their line and chain to their own handler, nested too"
            if (isa == "") { print "no report of the in-service registers after the census"; bad = 1 }
            else if (isa != "00 00") { print "in service after the census: " isa; bad = 1 }
            else print "ok: nothing in service after the census"
            if (storm != "right; empty vector: right") { print "storm and empty vector: " storm; bad = 1 }
            else print "ok: a storm nests only so deep; an empty vector is not chained to"
            if (written != output) { print "standard output written " written ", not " output; bad = 1 }
            else print "ok: standard output written " output
            exit bad
        }' "$1"
}

# Makes WORK afresh and sets qemu_command to the QEMU command line that
# HOST (the host vantorel) prints for a machine file: QEMU's ISA PC with the
# file's devices, booting WORK/vantorel.img and writing the debug console
# to WORK/debugcon.txt.
prepare_qemu() {
    machine=$1 work=$2 host=$3
    [ -x "$host" ] || fail "no host program $host"
    # The floppy is the one qemu_boot puts into WORK.
    qemu_command=$(VANTOREL_IMG=vantorel.img "$host" --emulator qemu --machine "$machine") ||
        fail "$machine cannot be built in QEMU"
    rm -rf "$work"
    mkdir -p "$work"
}

# Boots IMAGE on the machine of prepare_qemu with the further arguments,
# without a display; the command runs in WORK. A restart of the machine
# ends QEMU; the watchdog ends a run that hangs.
qemu_boot() {
    image=$1 work=$2
    shift 2
    case $image in /*) ;; *) image=$(pwd)/$image ;; esac
    ln -sf "$image" "$work/vantorel.img"
    (
        cd "$work" || exit 1
        # The command line is shell-quoted; the further arguments follow it.
        eval "set -- $qemu_command \"\$@\""
        exec timeout -k 5 60 "$@" -no-reboot
    )
}

watchdog_fired() {
    [ "$1" -eq 124 ] || [ "$1" -eq 137 ]
}

# Boots IMAGE, a test build of the floppy, with the hardware of a machine
# file as HOST describes it to QEMU. The test build ends the run through
# QEMU's exit device.
run_qemu() {
    image=$1 machine=$2 work=$3 host=$4
    prepare_qemu "$machine" "$work" "$host"
    qemu_boot "$image" "$work" -device isa-debug-exit,iobase=0xf4,iosize=0x04 >"$work/qemu.log" 2>&1
    status=$?
    watchdog_fired $status && fail "watchdog: QEMU did not end within 60 s"
    # The exit device makes QEMU leave with status 1 for the value 0.
    [ $status -eq 1 ] || fail "QEMU ended with status $status; see $work/qemu.log"
    grep -q "^vantorel: census complete" "$work/debugcon.txt" || fail "the census did not complete"
}

# Boots IMAGE, the floppy as users get it, with the hardware of a machine
# file as HOST describes it to QEMU; once it says the census is complete, presses a key through QEMU's
# monitor, and checks that the machine restarts, which ends QEMU.
run_qemu_restart() {
    image=$1 machine=$2 work=$3 host=$4
    prepare_qemu "$machine" "$work" "$host"
    # The monitor reads its commands from a pipe that this shell holds open
    # for reading and writing, so neither side waits for the other to open it.
    mkfifo "$work/monitor"
    exec 3<>"$work/monitor"
    qemu_boot "$image" "$work" -monitor stdio <"$work/monitor" >"$work/qemu.log" 2>&1 &
    pid=$!
    until grep -q "^vantorel: census complete" "$work/debugcon.txt" 2>/dev/null; do
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    kill -0 $pid 2>/dev/null || {
        wait $pid
        status=$?
        watchdog_fired $status && fail "watchdog: the census did not complete within 60 s"
        grep -q "^vantorel: census complete" "$work/debugcon.txt" ||
            fail "QEMU ended with status $status before the census completed; see $work/qemu.log"
        fail "the machine restarted before a key was pressed"
    }
    echo "sendkey ret" >&3
    wait $pid
    status=$?
    exec 3>&-
    watchdog_fired $status && fail "watchdog: no restart within 60 s of the key press"
    [ $status -eq 0 ] || fail "QEMU ended with status $status; see $work/qemu.log"
    echo "ok: the census completed, a key was pressed, and the machine restarted"
}

# Runs PROGRAM in DOSBox, headless, as "PROGRAM > OUT.TXT" on drive C,
# which is WORK/c, with the hardware of a machine file as HOST describes it
# to DOSBox (its --emulator dosbox, which also switches off every sound,
# MIDI, joystick and network device, so nothing else sits on the ports the
# probes visit), and checks that it ended with exit status 0. STDOUT, when
# given, is where standard output goes in place of OUT.TXT: a DOS device
# (NUL, CON) or "console" for no redirection at all. A test build writes its
# reports to WORK/c/VTTEST.LOG whatever standard output is. The settings of
# the run itself (no window, no sound, the fastest processor) are here. The
# watchdog ends a run that hangs.
run_dosbox() {
    program=$1 machine=$2 work=$3 host=$4 stdout=${5:-OUT.TXT}
    [ -x "$host" ] || fail "no host program $host"
    rm -rf "$work"
    mkdir -p "$work/c" "$work/home"
    "$host" --emulator dosbox --machine "$machine" >"$work/machine.conf" ||
        fail "$machine cannot be built in DOSBox"
    cp "$program" "$work/c/"
    name=$(basename "$program")
    case $stdout in
    console) command=$name ;;
    *) command="$name > $stdout" ;;
    esac

    cat > "$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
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
[dos]
xms=true
ems=true
umb=true
CONF
    cat > "$work/autoexec.conf" <<CONF
[autoexec]
mount c "$work/c"
c:
$command
if errorlevel 1 echo failed> STATUS.TXT
if not errorlevel 1 echo 0> STATUS.TXT
exit
CONF

    # DOSBox keeps its own files under HOME; the watchdog ends a run that hangs.
    HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout -k 5 60 dosbox -conf "$work/dosbox.conf" -conf "$work/machine.conf" -conf "$work/autoexec.conf" \
        -noconsole >"$work/dosbox.log" 2>&1
    status=$?
    [ $status -eq 124 ] || [ $status -eq 137 ] && fail "watchdog: DOSBox did not end within 60 s"
    [ "$stdout" != OUT.TXT ] || [ -f "$work/c/OUT.TXT" ] ||
        fail "DOSBox wrote no OUT.TXT (status $status); see $work/dosbox.log"
    # The program's exit status, as DOS's errorlevel.
    [ "$(tr -d '\r\n ' <"$work/c/STATUS.TXT" 2>/dev/null)" = 0 ] ||
        fail "$name did not end with exit status 0"
}

# True once FILE holds a line that begins with CLOSING (by default the
# census's closing line), written to its end.
census_closed() {
    grep -q "^${2:-vantorel: census complete}" "$1" 2>/dev/null &&
        [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ]
}

# Ends the Bochs of a run in WORK, if it still runs: Bochs takes SIGHUP as
# the end of the simulation (SIGTERM it ignores); one that lingers is
# killed.
stop_bochs() {
    bochs_pid=$(cat "$1/bochs.pid" 2>/dev/null) || return 0
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
        # Debian's bochs is a shell script that becomes bochs-bin.
        case $(cat "/proc/$bochs_pid/comm" 2>/dev/null) in bochs | bochs-bin) ;; *) return 0 ;; esac
        kill -HUP "$bochs_pid" 2>/dev/null
        sleep 0.1
    done
    kill -KILL "$bochs_pid" 2>/dev/null
}

# Boots IMAGE on Bochs with the hardware of a machine file as HOST describes
# it to Bochs (its --emulator bochs), in WORK; WORK/debugcon.txt gets what
# the program wrote to port 0xE9. Debian's Bochs has its debugger compiled
# in and no display without a window or a terminal: the debugger is told to
# continue by an -rc file, and Bochs runs on a pseudo-terminal of its own
# that script(1) makes, so the run needs neither standard input nor a
# terminal. (Bochs 2.7's text display draws the screen on a further
# pseudo-terminal that it opens itself and nobody reads; a census writes
# far too little to the screen to fill its buffer.) Bochs writes port 0xE9 to its standard output, behind its own
# banner and the debugger's first lines, none of which end in CR LF as every
# line of the program does. Bochs has no exit device, and the floppy waits
# for a key once the census is complete: Bochs is stopped once the closing
# line is there (or the line that begins with CLOSING, for another program
# than the census), or by the watchdog after 60 s.
run_bochs() {
    image=$1 machine=$2 work=$3 host=$4 closing=${5:-vantorel: census complete}
    [ -x "$host" ] || fail "no host program $host"
    command -v script >/dev/null 2>&1 || fail "script(1) is not installed (apt-get install bsdutils)"
    rm -rf "$work"
    mkdir -p "$work"
    VANTOREL_IMG=vantorel.img "$host" --emulator bochs --machine "$machine" >"$work/bochsrc" ||
        fail "$machine cannot be built in Bochs"
    case $image in /*) ;; *) image=$(pwd)/$image ;; esac
    ln -sf "$image" "$work/vantorel.img"
    echo c >"$work/debugger.rc"
    (
        cd "$work" || exit 1
        # shellcheck disable=SC2016 # $$ is the inner shell's, which becomes Bochs
        exec timeout -k 5 70 script -qfc \
            'echo $$ >bochs.pid; exec bochs -q -f bochsrc -rc debugger.rc >bochs.out 2>bochs.err' \
            /dev/null </dev/null >script.log 2>&1
    ) &
    runner=$!
    deadline=$(($(date +%s) + 60))
    watchdog=
    until census_closed "$work/bochs.out" "$closing"; do
        kill -0 $runner 2>/dev/null || break
        [ "$(date +%s)" -lt $deadline ] || { watchdog=1; break; }
        sleep 0.05
    done
    stop_bochs "$work"
    wait $runner
    status=$?
    awk -v closing="$closing" 'started || /\r$/ { started = 1; print } index($0, closing) == 1 { exit }' \
        "$work/bochs.out" >"$work/debugcon.txt" 2>/dev/null
    census_closed "$work/debugcon.txt" "$closing" && return 0
    [ -n "$watchdog" ] && fail "watchdog: the census did not complete within 60 s"
    [ -s "$work/bochs.pid" ] ||
        fail "script(1) did not start Bochs on a pseudo-terminal: $(cat "$work/script.log")"
    grep -a ">>PANIC<<" "$work/bochs.log" 2>/dev/null
    fail "Bochs ended with status $status before the census completed; see $work/bochs.log and $work/bochs.err"
}
