#!/bin/sh
# The installed tree: cmake --install of BUILD_DIR into a scratch root, then
# the installed vantorel run from there on an installed machine file, and
# the installed manual page rendered (where man is installed).
#   check.sh BUILD_DIR WORK_DIR
set -eu
build=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/usr" >"$work/install.log"
root=$work/usr
fail() { echo "installed tree: $*" >&2; exit 1; }

for f in bin/vantorel share/man/man1/vantorel.1.gz share/vantorel/machines/default.toml \
         share/doc/vantorel/guide.md share/doc/vantorel/copyright; do
    [ -e "$root/$f" ] || fail "$f is missing"
done
if grep -q 'VANTOREL.COM' "$work/install.log"; then
    for f in VANTOREL.COM vantorel.img; do
        [ -s "$root/share/vantorel/$f" ] || fail "share/vantorel/$f is missing"
    done
fi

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

if command -v man >/dev/null 2>&1; then
    MANWIDTH=80 man -l "$root/share/man/man1/vantorel.1.gz" 2>"$work/man.err" >"$work/man.txt" </dev/null ||
        fail "man -l failed: $(cat "$work/man.err")"
    grep -q 'EXIT STATUS' "$work/man.txt" || fail "the manual page does not render"
fi
echo "installed tree: ok"
