#!/usr/bin/env bash
# The albedo tables beside the numpy reference, alternating so that both see the same machine:
# round by round, the C++ benchmark (this build, and optionally another build's benchmark given
# as TODAY, for a before-and-after) then the numpy Gauss-Legendre reference, on every core and
# on two (taskset -c 0,1). numpy's elementwise work runs on one thread whatever the cores.
# Usage: bench/albedo_compare.sh BUILD_DIR [TODAY_ALBEDO_BENCH] [ROUNDS]
set -euo pipefail

build=$1
today=${2:-}
rounds=${3:-2}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
filter='phongDefault|phongReference|cookDefault|cookSharp|cookRough|orenSharp|lambertDefault|orenDefault|phongSharp|phongAllSpecular|cookAllSpecular|measuredCook|measuredRandom'

for cores in all 2; do
    pin=()
    [[ $cores == 2 ]] && pin=(taskset -c 0,1)
    for round in $(seq "$rounds"); do
        echo "== cores: $cores, round $round"
        "${pin[@]}" "$build/bench/albedo_bench" --benchmark_filter="$filter" \
            --benchmark_min_time=0.3 2>/dev/null | sed -n 's/^\([a-zA-Z]*\)\/real_time */now   \1 /p'
        if [[ -n $today ]]; then
            "${pin[@]}" "$today" --benchmark_filter="$filter" --benchmark_min_time=0.3 \
                2>/dev/null | sed -n 's/^\([a-zA-Z]*\)\/real_time */today \1 /p'
        fi
        "${pin[@]}" /usr/bin/python3 "$here/albedo_reference.py" --repetitions 1
    done
done
