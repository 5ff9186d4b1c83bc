#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the overview strip and the timeline cost a filter run in the window: the same run with
# them on and off, in pairs whose order alternates, timed from Apply to the progress window's
# close by the bench itself. Prints every pair, the medians of the times and of the pairs'
# ratios (on / off), and the fastest run of each: on a machine whose speed jumps (a shared or
# virtual one), the fastest runs are the ones nothing else slowed down.
#
#   bench/run-overview-cost.sh [PAIRS] [BUILD_DIR] [LITERAL]   defaults: 9, build, WARN
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-9}
build=${2:-build}
literal=${3:-WARN}
bench="$build/bench/ostrel-filter-gui-bench"
generator="$build/bench/ostrel-loggen"
[ -x "$bench" ] && [ -x "$generator" ] || { echo "build first: cmake --build $build" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
mkdir -p bench-data
log="bench-data/bench-1G.log"
[ -s "$log" ] || "$generator" 1G > "$log"
cat "$log" > /dev/null

# The "window closed" figure of the literal's row, in ms.
closed() {
    "$bench" "$log" --overview "$1" "$literal" 2>/dev/null |
        awk -v want="$literal" '$1 == want { print $4; exit }'
}
fastest() { sort -n | head -1; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

on_times=() off_times=() ratios=()
printf '%-6s %10s %10s %8s\n' pair "on ms" "off ms" on/off
for ((i = 1; i <= pairs; i++)); do
    if ((i % 2)); then on=$(closed on); off=$(closed off); else off=$(closed off); on=$(closed on); fi
    ratio=$(echo "scale=4; $on / $off" | bc -l)
    on_times+=("$on") off_times+=("$off") ratios+=("$ratio")
    printf '%-6s %10s %10s %8s\n' "$i" "$on" "$off" "$ratio"
done
printf 'median %10s %10s %8s\n' "$(printf '%s\n' "${on_times[@]}" | median)" \
    "$(printf '%s\n' "${off_times[@]}" | median)" "$(printf '%s\n' "${ratios[@]}" | median)"
printf 'fastest %9s %10s %8s\n' "$(printf '%s\n' "${on_times[@]}" | fastest)" \
    "$(printf '%s\n' "${off_times[@]}" | fastest)" \
    "$(echo "scale=4; $(printf '%s\n' "${on_times[@]}" | fastest) / $(printf '%s\n' "${off_times[@]}" | fastest)" | bc -l)"
