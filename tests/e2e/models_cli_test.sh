#!/usr/bin/env bash
# Every model the companion offers through every subcommand, with DISPLAY unset: a picture, the
# cut plot's rows, a lobe mesh, the albedo, a healthy check and a comparison, each at the
# model's start state; and check reporting Blinn-Phong's energy gain near n = 10.
# Usage: models_cli_test.sh PATH/TO/lobescope-cli
set -uo pipefail

bin=$1
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"

models=(lambert phong cook-torrance oren-nayar ggx blinn-phong ward ashikhmin-shirley principled)
for m in "${models[@]}"; do
    run render --model "$m" -o "$tmp/$m.png"
    [[ $status == 0 && $(head -c 4 "$tmp/$m.png" | tail -c 3) == PNG ]] ||
        fail "render --model $m: status $status ($err)"
    run samples --model "$m" --plot cut
    [[ $status == 0 && $(wc -l <<<"$out") == 92 ]] ||
        fail "samples --model $m --plot cut: status $status, $(wc -l <<<"$out") lines ($err)"
    run samples --model "$m" --plot lobe --format ply -o "$tmp/$m.ply"
    [[ $status == 0 && $(head -n 1 "$tmp/$m.ply") == ply ]] ||
        fail "samples --model $m --plot lobe: status $status ($err)"
    run albedo --model "$m" --incident 0:90:30 -o "$tmp/$m.csv"
    [[ $status == 0 && $(wc -l <"$tmp/$m.csv") -ge 5 ]] || fail "albedo --model $m: status $status ($err)"
    run check --model "$m"
    [[ $status == 0 && $out == *"non-finite: 0 of"* && $out == *"negative: 0 of"* ]] ||
        fail "check --model $m: status $status: $out $err"
    run render --model phong --compare-model "$m" -o "$tmp/compare-$m.png"
    [[ $status == 0 ]] || fail "render --compare-model $m: status $status ($err)"
done

# The (n + 8) / (8 pi) normalisation gains 7.5 % at normal light near n = 10.
run check --model blinn-phong --param Kd=0 --param Ks=1 --param n=10
[[ $out == *"1.07"*"gain"* ]] || fail "check of Blinn-Phong at n = 10 reports no gain: $out"

((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "models: every subcommand works for all ${#models[@]} models"
