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
         share/doc/vantorel/guide.md share/doc/vantorel/copyright; do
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

if command -v man >/dev/null 2>&1; then
    MANWIDTH=80 man -l "$root/share/man/man1/vantorel.1.gz" 2>"$work/man.err" >"$work/man.txt" </dev/null ||
        fail "man -l failed: $(cat "$work/man.err")"
    grep -q 'EXIT STATUS' "$work/man.txt" || fail "the manual page does not render"
fi
echo "installed tree: ok"
