#!/bin/sh
# The installed tree: cmake --install of BUILD_DIR into a scratch root, then
# the installed vantorel run from there on an installed machine file, and
# the installed manual page rendered (where man is installed). Each FILE,
# a real-mode build of BUILD_DIR, must be installed in share/vantorel as
# built; with none given, the build has no real-mode targets and none may be
# installed.
#   check.sh BUILD_DIR WORK_DIR [FILE...]
set -eu
build=$1 work=$2
shift 2
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/usr" >"$work/install.log"
root=$work/usr
fail() { echo "installed tree: $*" >&2; exit 1; }

for f in bin/vantorel share/man/man1/vantorel.1.gz share/vantorel/machines/default.toml \
         share/doc/vantorel/guide.md share/doc/vantorel/copyright \
         bin/vantorel-check-emulator share/man/man1/vantorel-check-emulator.1.gz \
         share/vantorel/emulator-lib.sh libexec/vantorel/vantorel-align; do
    [ -e "$root/$f" ] || fail "$f is missing"
done
if [ $# -eq 0 ]; then
    for f in VANTOREL.COM vantorel.img; do
        [ ! -e "$root/share/vantorel/$f" ] || fail "share/vantorel/$f is installed from a build without it"
    done
fi
for built in "$@"; do
    f=share/vantorel/$(basename "$built")
    [ -s "$root/$f" ] || fail "$f is missing"
    cmp -s "$built" "$root/$f" || fail "$f is not the build's $(basename "$built")"
done

"$root/bin/vantorel" -m "$root/share/vantorel/machines/parallel.toml" >"$work/census.txt" ||
    fail "the installed vantorel failed"
grep -q '^PC Parallel port     port=0x378;IRQ=7;Mode=IRQ;$' "$work/census.txt" ||
    fail "the installed vantorel's census lacks the parallel port"

# The QEMU command of the installed program names the installed floppy,
# wherever it is run from.
command=$(cd / && env -u VANTOREL_IMG "$root/bin/vantorel" --emulator qemu \
    -m "$root/share/vantorel/machines/qemu-ne300.toml") || fail "the installed --emulator qemu failed"
case $command in
*" -drive file=$root/share/vantorel/vantorel.img,"*) ;;
*) fail "the QEMU command does not name the installed floppy: $command" ;;
esac

# The installed check, away from the source tree: its help, and runs on
# DOSBox with the installed DOS program (and its tracing build), the
# vantorel and the aligner it finds beside itself, and an installed
# machine file on which the two censuses agree.
(cd "$work" && env -u VANTOREL "$root/bin/vantorel-check-emulator" --help) >"$work/check-help.txt" ||
    fail "vantorel-check-emulator --help failed"
grep -q '^usage: vantorel-check-emulator \[--trace\] qemu|bochs|dosbox FILE$' "$work/check-help.txt" ||
    fail "vantorel-check-emulator --help: $(head -1 "$work/check-help.txt")"
set +e
"$root/bin/vantorel-check-emulator" --frobnicate qemu x.toml >/dev/null 2>"$work/check-usage.txt"
status=$?
set -e
[ $status -eq 2 ] && grep -q "^vantorel-check-emulator: unknown option '--frobnicate'$" "$work/check-usage.txt" ||
    fail "vantorel-check-emulator with an unknown option: status $status, $(cat "$work/check-usage.txt")"
if command -v dosbox >/dev/null 2>&1 && [ -f "$root/share/vantorel/VANTOREL.COM" ]; then
    (cd "$work" && env -u VANTOREL PATH=/usr/bin:/bin \
        "$root/bin/vantorel-check-emulator" dosbox "$root/share/vantorel/machines/dosbox-irq11.toml") \
        >"$work/check.txt" 2>&1 || fail "the installed check on DOSBox: $(cat "$work/check.txt")"
    set +e
    (cd "$work" && env -u VANTOREL PATH=/usr/bin:/bin "$root/bin/vantorel-check-emulator" --trace \
        dosbox "$root/share/vantorel/machines/dosbox-irq11.toml") >"$work/check-trace.txt" 2>&1
    status=$?
    set -e
    [ $status -le 1 ] && grep -q '^The first differing access\|^Every probe call' "$work/check-trace.txt" &&
        ! grep -q '^Report lines that differ' "$work/check-trace.txt" ||
        fail "the installed check --trace on DOSBox: status $status, $(cat "$work/check-trace.txt")"
fi

if command -v man >/dev/null 2>&1; then
    for page in vantorel vantorel-check-emulator; do
        MANWIDTH=80 man -l "$root/share/man/man1/$page.1.gz" 2>"$work/man.err" >"$work/man.txt" </dev/null ||
            fail "man -l $page failed: $(cat "$work/man.err")"
        grep -q 'EXIT STATUS' "$work/man.txt" || fail "the manual page of $page does not render"
        [ -s "$work/man.err" ] && fail "man -l $page warns: $(cat "$work/man.err")"
    done
fi
echo "installed tree: ok"
