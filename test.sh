#!/bin/sh
# Builds everything and runs every test. Tests that need an emulator that is
# not installed are reported as skipped.
. "$(dirname "$0")/scripts/common.sh"
build
cd "$top/build"
ctest --output-on-failure -j "$(nproc)"
