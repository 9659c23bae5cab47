#!/usr/bin/env bash
# The environment-lit sphere through the companion, without a display: the white furnace
# (under a constant radiance of 1 each pixel's value is the material's albedo at its viewing
# angle, within the standard errors the table states), pictures that depend on the seed and on
# nothing else (not the number of cores), the table's columns, and the errors of bad sources
# and values.
# Usage: environment_cli_test.sh PATH/TO/lobescope-cli PATH/TO/merl_synth
set -uo pipefail

bin=$(realpath "$1")
synth=$(realpath "$2")
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"
python=/usr/bin/python3

# --- the white furnace: value = albedo(acos nz), the reciprocal models' directional albedo ---
# Each model's albedo every 0.1 degree by the companion's own quadrature, linearly interpolated
# (its curvature keeps that within 1e-6 of the integral); at least 99.9 % of the pixels within
# 4 of their stated standard errors and all within 6. A measured table in each of its channels.
# furnace NAME ALBEDO-OPTIONS -- MATERIAL-OPTIONS: each channel's value against the albedo of
# the same channel.
furnace() {
    local name=$1 albedo=() material=() channel channels verdict n within largest
    shift
    while [[ $1 != -- ]]; do albedo+=("$1"); shift; done
    shift
    material=("$@")
    run samples --plot sphere "${material[@]}" --environment constant:1 --cells 64 --spp 256 \
        -o "$tmp/furnace.csv"
    [[ $status == 0 ]] || { fail "furnace $name: status $status: $err"; return; }
    channels=("")
    [[ $(head -1 "$tmp/furnace.csv") == *value_r* ]] && channels=(r g b)
    for channel in "${channels[@]}"; do
        run albedo "${albedo[@]}" ${channel:+--channel "$channel"} --incident 0:90:0.1 \
            --tolerance 1e-6 -o "$tmp/albedo.csv"
        [[ $status == 0 ]] || { fail "albedo for $name $channel: status $status: $err"; continue; }
        verdict=$("$python" - "$tmp/albedo.csv" "$tmp/furnace.csv" "$channel" <<'EOF'
import sys
import numpy as np
albedo = np.genfromtxt(sys.argv[1], delimiter=",", names=True)
t = np.genfromtxt(sys.argv[2], delimiter=",", names=True)
suffix = "_" + sys.argv[3] if sys.argv[3] else ""
theta = np.degrees(np.arccos(np.clip(t["nz"].astype(float), -1, 1)))
want = np.interp(theta, albedo["theta_i_deg"], albedo["albedo"])
z = np.abs(t["value" + suffix] - want) / t["error" + suffix]
print(f"{len(z)} {np.mean(z <= 4):.5f} {z.max():.2f}")
EOF
        )
        read -r n within largest <<<"$verdict"
        echo "furnace $name $channel: $n pixels, $within within 4 standard errors, largest $largest"
        awk -v n="$n" -v w="$within" -v z="$largest" \
            'BEGIN { exit !(n > 3000 && w >= 0.999 && z <= 6) }' ||
            fail "furnace $name $channel: $n pixels, $within within 4 standard errors, largest $largest"
    done
}
for model in ggx phong oren-nayar; do
    furnace "$model" --model "$model" -- --model "$model"
done
"$synth" colours 0.1 0.3 0.5 0.3 0.5 0.7 0.4 "$tmp/colours.binary" || fail "merl_synth colours"
furnace measured --merl "$tmp/colours.binary" -- --merl "$tmp/colours.binary"

# The error columns and the two materials' suffixes; a grey map and an analytic model give one
# channel, the coloured sky three, a measured table three.
run samples --plot sphere --environment constant:1 --cells 3 --compare-model ggx --spp 4
[[ $(head -1 <<<"$out") == px,py,nx,ny,nz,value_a,value_b,error_a,error_b ]] ||
    fail "two materials under a constant map: $(head -1 <<<"$out")"
run samples --plot sphere --environment default --cells 4 --spp 4
[[ $(head -1 <<<"$out") == px,py,nx,ny,nz,value_r,value_g,value_b,error_r,error_g,error_b ]] ||
    fail "the coloured sky: $(head -1 <<<"$out")"
# The 4 x 4 image has 12 pixels on the sphere, its corners off it.
[[ $(tail -n +2 <<<"$out" | wc -l) == 12 ]] || fail "4 x 4 cells: $(tail -n +2 <<<"$out" | wc -l) rows"
sky=$out
# The map turned a full turn is itself.
run samples --plot sphere --environment default --cells 4 --spp 4 --env-rotate 360
[[ $out == "$sky" ]] || fail "--env-rotate 360: other values"
run samples --plot sphere --environment default --cells 4 --spp 4 --env-rotate 90
[[ $out != "$sky" ]] || fail "--env-rotate 90: the same values"

# --- pictures: the seed's and nobody else's ---
sphere=(--view sphere --environment default --model ggx --spp 8)
run render "${sphere[@]}" --seed 7 -o "$tmp/a.png"
[[ $status == 0 ]] || fail "render: status $status: $err"
[[ $(wc -l <<<"$err") == 1 && $err == "noise: "*"8 samples a pixel)" ]] ||
    fail "render's noise line: $err"
noise=$(sed -n 's/^noise: \([0-9.e-]*\) .*/\1/p' <<<"$err")
awk -v x="$noise" 'BEGIN { exit !(x > 0 && x < 1) }' || fail "render's noise $noise"
run render "${sphere[@]}" --seed 7 -o "$tmp/b.png"
cmp -s "$tmp/a.png" "$tmp/b.png" || fail "the same seed twice: different pictures"
# On one core the estimator's threads are one: the same sums.
env -u DISPLAY taskset -c 0 "$bin" render "${sphere[@]}" --seed 7 -o "$tmp/c.png" 2>/dev/null
cmp -s "$tmp/a.png" "$tmp/c.png" || fail "one core against all: different pictures"
run render "${sphere[@]}" --seed 8 -o "$tmp/d.png"
[[ $(pixels "$tmp/a.png") != $(pixels "$tmp/d.png") ]] || fail "seeds 7 and 8: the same pixels"
# A sweep names each picture's noise once all of them are written, and draws each as render
# draws it alone.
run render "${sphere[@]}" --seed 7 --sweep env-rotate=0:90:90 -o "$tmp/sweep"
[[ $status == 0 && $(wc -l <<<"$err") == 2 ]] || fail "sweep's noise lines: $status: $err"
for picture in "$tmp"/sweep/*.png; do
    [[ $err == *"$picture: noise: "*"8 samples a pixel)"* ]] || fail "no noise line for $picture: $err"
done
[[ $(pixels "$(ls "$tmp"/sweep/*.png | head -1)") == $(pixels "$tmp/a.png") ]] ||
    fail "the sweep's first picture (turn 0) is not render's"
# A picture carries its state: drawn again from it, the same pixels.
run render --from-png "$tmp/a.png" -o "$tmp/e.png"
[[ $(pixels "$tmp/a.png") == $(pixels "$tmp/e.png") ]] || fail "--from-png: other pixels"

# --- bad sources (status 1) and values (status 2) ---
printf '#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8 +X 16\n\x80\x80' >"$tmp/short.hdr"
# A whole 2 x 1 picture, grey: an output over it is refused before it is read.
printf '#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n\x80\x80\x80\x80\x80\x80\x80\x80' >"$tmp/sky.hdr"
o=$tmp/t/out
check_bad_inputs \
    "render --view sphere --environment $tmp/missing.hdr -o $o.png|1|$tmp/missing.hdr;cannot open" \
    "samples --plot sphere --environment $tmp/short.hdr -o $o.csv|1|$tmp/short.hdr;Radiance" \
    "samples --plot sphere --environment $tmp/sky.hdr -o $tmp/sky.hdr|2|$tmp/sky.hdr;same file" \
    "render --view sphere --spp 0 -o $o.png|2|--spp '0';[1, 1048576]" \
    "samples --plot sphere --spp 1.5 -o $o.csv|2|--spp '1.5';[1, 1048576]" \
    "render --view sphere --env-rotate nan -o $o.png|2|--env-rotate 'nan';any finite number" \
    "render --view sphere --environment constant:-1 -o $o.png|2|--environment 'constant:-1';L a finite number >= 0" \
    "render --view sphere --environment sky.png -o $o.png|2|--environment 'sky.png';none|default|constant:L|FILE.hdr|FILE.exr" \
    "render --view sphere --seed -1 -o $o.png|2|--seed '-1';[0, 9223372036854775807]"

finish "environment cli"
