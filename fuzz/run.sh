#!/usr/bin/env bash
# Builds every fuzz target in fuzz/ with clang's libFuzzer (and ASan, UBSan)
# and runs each for a bounded time. Inputs that crash are left in
# build/fuzz/<target>/ as crash-*; they belong in the unit tests once fixed.
#   fuzz/run.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build/fuzz
mkdir -p "$out"
sources=(lib/screen/*.cpp lib/input/*.cpp platform/*.cpp platform/headless/*.cpp)
status=0
for target in fuzz/fuzz_*.cpp; do
    [ -e "$target" ] || continue
    name=$(basename "$target" .cpp)
    echo "== $name"
    clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        -I. "$target" "${sources[@]}" -o "$out/$name"
    mkdir -p "$out/$name.corpus" "$out/$name.crashes"
    # The real help file is the best seed the help reader can have.
    if [ "$name" = fuzz_helpfile ] && [ -f build/ZOLT.HLP ]; then
        cp build/ZOLT.HLP "$out/$name.corpus/seed-zolt-hlp"
    fi
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    if ! (cd "$out/$name.crashes" && "../$name" -max_total_time="$seconds" -timeout=10 \
            "../$name.corpus" "${seeds[@]/#/../../../}"); then
        echo "$name found a failing input: see $out/$name.crashes" >&2
        status=1
    fi
done
exit $status
