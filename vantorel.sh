#!/bin/sh
# Builds the program and runs the census of the embedded default machine
# (or of the machine file and options given).
. "$(dirname "$0")/scripts/common.sh"
configure
# Only the program is built, and of the build only what is done shows, on
# standard error: the lines for targets that are up to date are left out,
# so a build with nothing to do prints nothing.
status=$( { { cmake --build "$top/build" -j "$jobs" --target vantorel 2>&1 3>&-
              echo $? >&3; } |
            grep -v -e '^\[ *[0-9]*%\] Built target ' -e '^Consolidate compiler generated' >&2 ||
            :; } 3>&1)
[ "$status" = 0 ] || exit "$status"
exec "$top/build/vantorel" "$@"
