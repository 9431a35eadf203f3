# Shared parts of the emulator tests (POSIX sh). Sourced by dosbox.sh and
# qemu.sh.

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

# Checks a report against an expectation file. Each line of that file is
#   KIND MODULE TEXT
# where KIND is
#   line    some line of the report is exactly TEXT
#   starts  some line of the report starts with TEXT
#   none    no line of the report starts with TEXT
#   last    the last non-empty line of the report is exactly TEXT
# and MODULE names the source module (src/MODULE.cpp) whose probe prints the
# line, so that the check only applies once that probe is part of the
# program; "-" makes it apply always. '#' starts a comment line.
check_expectations() {
    report=$1 expect=$2 srcdir=$3
    awk -v report="$report" -v srcdir="$srcdir" '
        BEGIN {
            while ((getline l < report) > 0) {
                lines[++n] = l
                if (l != "") last = l
            }
            bad = 0
        }
        /^#/ || /^[ \t]*$/ { next }
        {
            kind = $1; module = $2; text = $0
            sub(/^[^ ]+ [^ ]+ /, "", text)
            if (module != "-" && system("test -f \"" srcdir "/src/" module ".cpp\"") != 0) {
                printf "not yet checked (no src/%s.cpp): %s \"%s\"\n", module, kind, text
                next
            }
            found = 0
            for (i = 1; i <= n; i++) {
                if (kind == "line" && lines[i] == text) found = 1
                if ((kind == "starts" || kind == "none") && substr(lines[i], 1, length(text)) == text) found = 1
            }
            if (kind == "last") found = (last == text)
            ok = (kind == "none") ? !found : found
            if (kind != "line" && kind != "starts" && kind != "none" && kind != "last") {
                printf "%s:%d: unknown kind \"%s\"\n", FILENAME, FNR, kind
                ok = 0
            }
            printf "%s: %s \"%s\"\n", ok ? "ok" : "MISSING", kind, text
            if (!ok) bad = 1
        }
        END { exit bad }' "$expect"
}

# Checks the test build's report on the machine: the sixteen IRQ vectors and
# both masks after the census as before it, and the engine's check of the
# timer interrupt (its callback saw line 0, and the BIOS tick count the
# chained handler keeps still advanced).
check_machine_restored() {
    awk '
        { sub(/\r$/, "") }
        /^vantorel-test: irq vectors before: / { vb = substr($0, index($0, ":") + 1) }
        /^vantorel-test: irq vectors after: / { va = substr($0, index($0, ":") + 1) }
        /^vantorel-test: irq masks before: / { mb = substr($0, index($0, ":") + 1) }
        /^vantorel-test: irq masks after: / { ma = substr($0, index($0, ":") + 1) }
        /^vantorel-test: engine timer calls / { calls = $5 + 0; ticks = $8 + 0; engine = 1 }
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
            exit bad
        }' "$1"
}
