#!/usr/bin/env bash
# How much processor time the terminal host uses while the program waits for
# a key, and how often it wakes. Two measurements, each for SECONDS (default
# 10) in a tmux session of its own with TERM=tmux-256color:
#
#  1. bench/idle/idle_wait waits the way the key reader does (kb_wait_input,
#     with an idle hook that shows the time) and reports its own CPU time
#     (getrusage) and the passes of its loop, one a wake-up.
#  2. zolt itself waits at its main bar on a directory made by mkbbs; its CPU
#     time and its voluntary context switches (each sleep it wakes from) are
#     read from /proc before and after.
#
# Prints the figures; fails when either uses 0.5 % of one core or more, or
# wakes more than twice a second.
#
#   bench/idle_cpu.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
build="$root/build/idle"

command -v tmux >/dev/null || { echo "idle_cpu: tmux is needed" >&2; exit 2; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLT_TESTS=OFF -DZOLT_BENCH=ON >/dev/null
cmake --build "$build" --target idle_wait zolt mkbbs -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

work=$(mktemp -d)
socket="zolt-idle-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
status=0

check() { # name cpu_ms elapsed_ms wakes
    local share per_s
    share=$(awk -v c="$2" -v e="$3" 'BEGIN { printf "%.3f", (e > 0 ? 100 * c / e : 100) }')
    per_s=$(awk -v w="$4" -v e="$3" 'BEGIN { printf "%.2f", (e > 0 ? 1000 * w / e : 1000) }')
    echo "$1: waited $3 ms, woke $4 times ($per_s a second): $2 ms of CPU, $share % of one core"
    awk -v s="$share" -v w="$per_s" 'BEGIN { exit !(s < 0.5 && w <= 2) }' \
        || { echo "idle_cpu: $1 uses too much processor time or wakes too often" >&2; status=1; }
}

# 1. The key reader's wait.
report="$work/report"
: >"$report"
tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
    "env TERM=tmux-256color LANG=C.UTF-8 '$build/bench/idle/idle_wait' '$seconds' '$report'"
for _ in $(seq 1 $(( (seconds + 20) * 10 ))); do
    grep -q '^clicks' "$report" 2>/dev/null && break
    sleep 0.1
done
if ! grep -q '^cpu_ms' "$report"; then
    echo "idle_cpu: idle_wait gave no report" >&2
    exit 1
fi
read -r _ cpu _ elapsed _ passes _ _ < <(grep '^cpu_ms' "$report")
check "idle_wait (kb_wait_input)" "$cpu" "$elapsed" "$passes"
tmux -L "$socket" kill-server 2>/dev/null || true

# 2. zolt at its main bar.
"$build/tools/mkbbs" "$work/bbs" --users 20 >/dev/null
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "cd '$work/bbs' && exec env TERM=tmux-256color LANG=C.UTF-8 '$build/zolt'"
sleep 1
pid=$(pgrep -f "^$build/zolt\$" | head -1 || true)
[ -n "$pid" ] || { echo "idle_cpu: zolt did not start" >&2; exit 1; }
ticks=$(getconf CLK_TCK)
sample() { # cpu_ms voluntary_switches
    local stat
    stat=$(cut -d')' -f2 "/proc/$pid/stat")
    echo "$(awk -v t="$ticks" '{ print int(($12 + $13) * 1000 / t) }' <<<"$stat")" \
        "$(awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$pid/status")"
}
read -r cpu0 sw0 < <(sample)
start=$(date +%s%N)
sleep "$seconds"
read -r cpu1 sw1 < <(sample)
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
check "zolt at the main bar" $((cpu1 - cpu0)) "$elapsed" $((sw1 - sw0))
tmux -L "$socket" send-keys -t 0 M-x
sleep 0.3
tmux -L "$socket" send-keys -t 0 y
exit $status
