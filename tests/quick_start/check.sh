#!/bin/sh
# vantorel.sh on a fresh tree: builds the program and nothing else (no test
# suite, no real-mode program), takes the census it is asked for, and on a
# second run, with nothing to rebuild, prints nothing but the census.
# Usage: check.sh SOURCE_DIR VANTOREL SCRATCH_DIR
set -eu
src=$1 vantorel=$2 scratch=$3

# A tree of its own, the sources linked in, so that its build/ is fresh.
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
for f in "$src"/* "$src"/.clang-format; do
    case ${f##*/} in build*) continue ;; esac
    ln -s "$f" "$scratch/"
done

fail() { echo "FAIL: $*" >&2; exit 1; }
machine=$src/machines/parallel.toml
"$vantorel" -m "$machine" >"$scratch/expected"

"$scratch/vantorel.sh" -m "$machine" >"$scratch/out" 2>"$scratch/err" ||
    { cat "$scratch/err" >&2; fail "the first run failed"; }
cmp -s "$scratch/out" "$scratch/expected" || fail "the first run's census differs"
[ -x "$scratch/build/vantorel" ] || fail "no build/vantorel"
for f in vantorel_tests vantorel-chaos VANTOREL.COM vantorel.img; do
    [ ! -e "$scratch/build/$f" ] || fail "built $f, which the census does not need"
done

"$scratch/vantorel.sh" -m "$machine" >"$scratch/out" 2>"$scratch/err" || fail "the second run failed"
cmp -s "$scratch/out" "$scratch/expected" || fail "the second run's census differs"
[ ! -s "$scratch/err" ] || { cat "$scratch/err" >&2; fail "the second run printed the above"; }

# A failed build is the script's failure, with the compiler's message.
printf '#error broken on purpose\n' >"$scratch/broken.cpp"
rm "$scratch/host" && mkdir "$scratch/host" && cp -R "$src/host/." "$scratch/host/"
cat "$scratch/broken.cpp" >>"$scratch/host/main.cpp"
if "$scratch/vantorel.sh" --version >"$scratch/out" 2>"$scratch/err"; then
    fail "a build that fails ran the program"
fi
grep -q 'broken on purpose' "$scratch/err" || fail "the build's error is not shown"
[ ! -s "$scratch/out" ] || fail "a build that fails printed on standard output"
echo "vantorel.sh: fresh build, quiet rebuild and failed build as expected"
