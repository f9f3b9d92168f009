#!/usr/bin/env bash
# The group transactions over the largest user file with their dialogs on a
# terminal: bench/bench_group_tty/bench_group_tty runs a group update of
# every record, a report of every record to a file and a pack of a
# 65,535-record USERS.BBS (a third deleted, LASTREAD.BBS kept in step) in a
# tmux session, and times `cp` of the same files in the same run. Prints the
# figures and each command's time as a multiple of cp's.
#
#   bench/bench_group.sh
#
# BENCH_GROUP_WRAP, when set, goes before the program's command line (a
# profiler: BENCH_GROUP_WRAP="perf record -o /tmp/perf.data").
#
# The program links the terminal host, which the benchmark programs run by
# bench/run.sh do not, so it is built in a directory of its own
# (build/bench-group/bench/bench_group_tty).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench-group"

command -v tmux >/dev/null || { echo "bench_group: tmux is needed" >&2; exit 2; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLT_TESTS=OFF -DZOLT_BENCH=ON >/dev/null
cmake --build "$build" --target bench_group_tty mkbbs -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
program="$build/bench/bench_group_tty/bench_group_tty"

work=$(mktemp -d /tmp/zolt-bench-group-XXXXXX)
report="$work/report"
socket="zolt-bench-group-$$"
socket_path="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work" "$socket_path"' EXIT
mkbbs=$(find "$build" -name mkbbs -type f -perm -u+x | head -1)
"$mkbbs" "$work/bbs" --users 65535 --seed 1 --lastread-flag 1 >/dev/null

tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "env TERM=tmux-256color LANG=C.UTF-8 ${BENCH_GROUP_WRAP:-} '$program' '$work/bbs' '$report'; sleep 1"
for _ in $(seq 1 1200); do
    grep -q '^done' "$report" 2>/dev/null && break
    sleep 0.1
done
grep -q '^done' "$report" 2>/dev/null || { echo "bench_group: no report" >&2; exit 1; }
cat "$report"
awk '
    /^cp_users/ { cpu = $2 } /^cp_lastread/ { cpl = $2 } /^cp_both_synced/ { cps = $2 }
    /^update / { up = $2; upok = $3 } /^report / { rp = $2; rpok = $3 } /^pack / { pk = $2; pkok = $3 }
    END {
        printf "update: %.1f x cp of USERS.BBS (goal 10) %s\n", up / cpu, upok
        printf "report: %.1f x cp of USERS.BBS (goal 10) %s\n", rp / cpu, rpok
        printf "pack:   %.1f x cp of USERS.BBS, %.1f x cp of both files, %.1f x cp of both and sync (goal 3) %s\n", pk / cpu, pk / (cpu + cpl), pk / cps, pkok
        exit (upok == "ok" && rpok == "ok" && pkok == "ok") ? 0 : 1
    }' "$report"
