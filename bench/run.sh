#!/usr/bin/env bash
# Runs every benchmark program built in the build directory given (the one
# `make` uses is build/), one after the other, and prints their figures.
set -euo pipefail
if [ $# -ne 1 ] || [ ! -d "$1/bench" ]; then
    echo "usage: bench/run.sh BUILD_DIR   (with the benchmarks built in BUILD_DIR/bench)" >&2
    exit 2
fi
status=0
ran=0
for program in "$1"/bench/*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program" || { echo "$(basename "$program") failed" >&2; status=1; }
    ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
    echo "no benchmark programs in $1/bench" >&2
    exit 1
fi
exit $status
