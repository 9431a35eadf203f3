#!/bin/sh
# Builds the program and runs the census of the embedded default machine
# (or of the machine file and options given).
. "$(dirname "$0")/scripts/common.sh"
build
exec "$top/build/vantorel" "$@"
