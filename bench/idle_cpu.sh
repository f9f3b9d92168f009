#!/usr/bin/env bash
# How much processor time the terminal host uses while the program waits for
# a key: bench/idle/idle_wait runs in a tmux session for SECONDS (default 10)
# waiting through plat_wait_input with a 200 ms time-out, as the key reader
# does, and reports its own CPU time (getrusage). Prints the figures and the
# share of one core; fails when that share is 0.5 % or more.
#
#   bench/idle_cpu.sh [SECONDS]
#
# idle_wait links the terminal host, which the benchmark programs of this
# directory do not, so it is built here from the terminal host's libraries
# in a build directory of its own (build/idle).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
build="$root/build/idle"

command -v tmux >/dev/null || { echo "idle_cpu: tmux is needed" >&2; exit 2; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLT_TESTS=OFF -DZOLT_BENCH=OFF >/dev/null
cmake --build "$build" --target zolt_terminal zolt_platform -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
c++ -std=c++20 -O2 -Wall -Wextra -I"$root" "$root/bench/idle/idle_wait.cpp" \
    "$build/libzolt_terminal.a" "$build/libzolt_platform.a" \
    $(pkg-config --libs ncursesw 2>/dev/null || echo -lncursesw -ltinfo) -o "$build/idle_wait"

report=$(mktemp)
socket="zolt-idle-$$"
socket_path="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -f "$report" "$socket_path"' EXIT
: >"$report"
tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
    "env TERM=tmux-256color LANG=C.UTF-8 '$build/idle_wait' '$seconds' '$report'"
# Bounded wait for the program to end by itself.
for _ in $(seq 1 $(( (seconds + 20) * 10 ))); do
    grep -q '^clicks' "$report" 2>/dev/null && break
    sleep 0.1
done
if ! grep -q '^cpu_ms' "$report"; then
    echo "idle_cpu: idle_wait gave no report" >&2
    exit 1
fi
read -r _ cpu _ elapsed _ passes _ wakes < <(grep '^cpu_ms' "$report")
share=$(awk -v c="$cpu" -v e="$elapsed" 'BEGIN { printf "%.3f", (e > 0 ? 100 * c / e : 100) }')
echo "waited ${elapsed} ms in ${passes} passes (${wakes} woken by input): ${cpu} ms of CPU, ${share} % of one core"
awk -v s="$share" 'BEGIN { exit !(s < 0.5) }' || { echo "idle_cpu: waiting uses too much processor time" >&2; exit 1; }
