#!/usr/bin/env bash
# Builds every fuzz target (fuzz/fuzz_*.cpp, one fuzzer each) with clang's
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and runs them
# side by side, each for a bounded time. A failing input is left in
# build/fuzz/<target>.crashes/; once the fault is fixed it belongs in
# fuzz/corpus/<target>/ as regress-<what>, where the unit tests replay it.
#   fuzz/run.sh [seconds per target] [target ...]
#   FUZZ_RUNS=n        also stop each target after n executions
#   FUZZ_OPTIONS=...   more libFuzzer options for every target (-fork=4 ...)
# Each target's output goes to build/fuzz/<target>.log; the last lines of
# each (executions, speed, coverage) are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
out=$root/build/fuzz

cmake -S . -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DZOLT_TESTS=OFF -DZOLT_BENCH=OFF -DZOLT_FUZZ=ON >/dev/null
cmake --build "$out" --target fuzzers -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

runs=()
[ -n "${FUZZ_RUNS:-}" ] && runs=(-runs="$FUZZ_RUNS")
pids=()
for name in "${targets[@]}"; do
    mkdir -p "$out/$name.corpus" "$out/$name.crashes"
    # The real help file is the best seed the help reader can have.
    if [ "$name" = fuzz_helpfile ] && [ -f build/ZOLT.HLP ]; then
        cp build/ZOLT.HLP "$out/$name.corpus/seed-zolt-hlp"
    fi
    # A target may need options of its own (fuzz/<target>.options, one line).
    options=()
    [ -f "fuzz/$name.options" ] && read -r -a options <"fuzz/$name.options"
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
    (cd "$out/$name.crashes" && exec "$out/fuzz/$name" -max_total_time="$seconds" -timeout=10 \
        -print_final_stats=1 "${runs[@]}" "${options[@]}" ${FUZZ_OPTIONS:-} -artifact_prefix="$out/$name.crashes/" \
        "$out/$name.corpus" "${seeds[@]}") >"$out/$name.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    name=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "== $name: $(grep -E '^#[0-9]+' "$out/$name.log" | tail -1)"
        grep -E 'stat::(number_of_executed_units|average_exec_per_sec)' "$out/$name.log" || true
    else
        echo "== $name found a failing input: see $out/$name.log and $out/$name.crashes" >&2
        status=1
    fi
done
exit $status
