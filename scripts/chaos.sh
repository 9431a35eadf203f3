#!/bin/sh
# Censuses of random machines with fault-injecting boards, spread over the
# processors: scripts/chaos.sh [BUILD_DIR] [COUNT] [FIRST_SEED] [JOBS]
# (defaults: build, 10000, 0, the number of processors). Prints every seed
# that fails, what a crashed run said, and one line of totals; exits 1 when
# any seed failed or any run crashed.
set -eu
build=${1:-build}
count=${2:-10000}
first=${3:-0}
jobs=${4:-$(nproc)}
[ "$jobs" -gt "$count" ] && jobs=$count
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
per=$(( (count + jobs - 1) / jobs ))
i=0
while [ $(( i * per )) -lt "$count" ]; do
    n=$(( count - i * per < per ? count - i * per : per ))
    "$build/vantorel-chaos" --first $(( first + i * per )) --count "$n" >"$out/$i" 2>&1 &
    i=$(( i + 1 ))
done
wait
# Each run ends with "N censuses, seeds A to B: F failed; longest T ms of
# virtual time (seed S)"; a run without that line crashed.
ok=0
for f in "$out"/*; do
    if grep -q ' censuses, seeds ' "$f"; then
        grep '^seed ' "$f" || true
    else
        echo "a run crashed:"; cat "$f"; ok=1
    fi
done
awk -v first="$first" '/ censuses, seeds / { n += $1; f += $7; if ($10 + 0 > t) t = $10 + 0 }
    END { printf "%d censuses from seed %d: %d failed; longest census %.1f ms of virtual time\n", n, first, f, t
          exit f > 0 }' "$out"/* || ok=1
exit $ok
