#!/usr/bin/env bash
# lobescope-cli fit with DISPLAY unset, on files synthesized by merl_synth: bad inputs (exit
# status, one line, nothing written), a file fitted back to the model it was made from, the
# option line taken by render as it is, the three channels of a tinted file each on its own and
# of a file of one lobe at once, the JSON and the
# picture, and one model fitted to another the same on 1 core as on all.
# Usage: fit_test.sh PATH/TO/lobescope-cli PATH/TO/merl_synth MODELS_DIRECTORY
set -uo pipefail

bin=$1
synth=$2
models=$3
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"

f=$tmp/files
mkdir -p "$f"
"$synth" cook 0.3 0.05 0.2 "$f/cook.binary" || fail "merl_synth cook"
"$synth" tinted "$f/tinted.binary" || fail "merl_synth tinted"
"$synth" lambert -1 -1 -1 "$f/unmeasured.binary" || fail "merl_synth unmeasured"
chmod 755 "$f"

o=$tmp/t/out
rows=(
    "fit --merl $f/cook.binary|2|--fit-model NAME or --fit-model-file FILE is required"
    "fit --fit-model phong --fit-model-file $models/ggx.lbm|2|--fit-model and --fit-model-file"
    "fit --fit-model-file $f/missing.lbm --json $o.json|1|$f/missing.lbm"
    "fit --fit-model-file $models/ggx.lbm --fix alpha=2|2|--fix 'alpha=2';range of alpha;[0.001, 1]"
    "fit --fit-model phong --compare-model-file $models/ggx.lbm|2|--compare-model-file;material B"
    "fit --fit-model ggz|2|--fit-model 'ggz';unknown model;cook-torrance"
    "fit --fit-model phong --fix q=1 --json $o.json|2|--fix 'q=1';phong has no parameter 'q';Kd, Ks, n"
    "fit --fit-model phong --start Kd=2 --json $o.json|2|--start 'Kd=2';range of Kd;[1e-06, 1]"
    "fit --fit-model phong --fix n=2.5|2|--fix 'n=2.5';an integer in [0, 16777216]"
    "fit --fit-model phong --fix Ks=1|2|--fix 'Ks=1';range of Ks;[1e-06, 1 - Kd]"
    "fit --fit-model cook-torrance --start Kd=0.2 --start Fo=0.1 --fix F0=0.3|2|--fix 'F0=0.3': Fo is already given as --start 'Fo=0.1'"
    "fit --fit-model phong --fix Kd|2|--fix 'Kd';NAME=VALUE"
    "fit --fit-model lambert --fix Kd=0.5 --plot $o.png|2|lambert has no free parameter;--fix"
    "fit --fit-model phong --metric abs|2|--metric 'abs';cos|log"
    "fit --fit-model phong --plot $o.png --json $o.png|2|--plot and --json;$o.png"
    "fit --fit-model phong --compare-model lambert --plot $o.png|2|--compare-model;material B"
    "fit --fit-model phong --channel all|2|--channel all;--merl"
    "fit --merl $f/tinted.binary --channel all --fit-model phong --plot $o.png|2|--plot;one --channel"
    "fit --fit-model phong --channel rgb|2|--channel rgb;--merl"
    "fit --merl $f/tinted.binary --channel rgbw --fit-model phong|2|--channel 'rgbw';lum|r|g|b"
    "fit --merl $f/unmeasured.binary --fit-model phong --json $o.json --plot $o.png|1|no measured bin"
    "fit --merl $f/missing.binary --fit-model phong --json $o.json|1|$f/missing.binary"
    "fit --merl $f/missing.binary --fit-model phong --metric abs|2|--metric 'abs'"
    "fit --merl $f/missing.binary --fit-model phong --fix q=1|2|--fix 'q=1';no parameter 'q'"
    "fit --merl $f/missing.binary --fit-model lambert --fix Kd=0.5|2|lambert has no free parameter"
    "fit --merl $f/missing.binary --fit-model-file $models/ggx.lbm --fix alpha=2|2|--fix 'alpha=2';range of alpha"
    "user fit --model cook-torrance --fit-model lambert --plot $o.png --json $tmp/ro/fit.json|1|$tmp/ro/fit.json;the plot was not kept"
)
check_bad_inputs "${rows[@]}"

# --- a file fitted back to its model: the parameters, an error near 0, every bin above the
# surface, and the option line as render takes it ---
run fit --merl "$f/cook.binary" --channel g --fit-model cook-torrance --json "$tmp/cook.json" \
    --plot "$tmp/cook.png" --size 512x256
[[ $status == 0 ]] || fail "fit cook: status $status: $err"
line=$(sed -n 's/^model: //p' <<<"$out")
read -r kd fo m < <(sed -E 's/.*Kd=([^ ]+) --param Fo=([^ ]+) --param m=([^ ]+).*/\1 \2 \3/' <<<"$line")
awk -v kd="$kd" -v fo="$fo" -v m="$m" 'BEGIN {
    exit !((kd - 0.3)^2 < (3e-4)^2 && (fo - 0.05)^2 < (5e-5)^2 && (m - 0.2)^2 < (2e-4)^2) }' ||
    fail "fit cook: parameters $line, not Kd 0.3, Fo 0.05, m 0.2"
cos_relative=$(sed -n 's/^cos: rms [^ ]* relative //p' <<<"$out")
awk -v e="$cos_relative" 'BEGIN { exit !(e < 1e-5) }' || fail "fit cook: cos error $cos_relative"
# Bins above the surface: the centre pair's light and viewer both above it.
[[ $out == *"bins: 1096216"* ]] || fail "fit cook: bins: $out"
for item in model cos log bins iterations time; do
    [[ $(grep -c "^$item: " <<<"$out") == 1 ]] || fail "fit cook: no single '$item:' line: $out"
done
# shellcheck disable=SC2086
env -u DISPLAY "$bin" render $line -o "$tmp/pasted.png" || fail "render takes the option line: $line"
/usr/bin/python3 - "$tmp/cook.json" "$line" <<'EOF' || fail "fit cook: the JSON"
import json, sys
d = json.load(open(sys.argv[1]))
r = d["results"][0]
assert d["model"] == "cook-torrance" and d["metric"] == "cos", d
assert r["options"] == sys.argv[2], r["options"]
assert abs(r["params"]["Kd"] - 0.3) < 3e-4 and abs(r["params"]["m"] - 0.2) < 2e-4, r
assert r["error"]["cos"]["relative"] < 1e-5 and r["bins"] == 1096216 and r["fixed"] == [], r
EOF
[[ $(head -c 8 "$tmp/cook.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    fail "fit --plot: not a PNG"

# --- a model read from a file, fitted to the same file: its option line and picture ---
run fit --merl "$f/cook.binary" --fit-model-file "$models/cook-torrance.lbm" --plot "$tmp/file.png"
[[ $status == 0 ]] || fail "fit --fit-model-file: status $status: $err"
line=$(sed -n 's/^model: //p' <<<"$out")
[[ $line == "--model-file $models/cook-torrance.lbm --param "* ]] || fail "fit --fit-model-file: $line"
awk -v e="$(sed -n 's/^cos: rms [^ ]* relative //p' <<<"$out")" 'BEGIN { exit !(e < 1e-4) }' ||
    fail "fit --fit-model-file: the error: $out"
# shellcheck disable=SC2086
env -u DISPLAY "$bin" render $line -o "$tmp/file-pasted.png" || fail "render takes the line: $line"
[[ -s $tmp/file.png ]] || fail "fit --fit-model-file: no picture"

# --- each channel on its own: the tinted file's lobes differ by channel ---
run fit --merl "$f/tinted.binary" --channel all --fit-model cook-torrance --fix Kd=0.25
[[ $status == 0 ]] || fail "fit --channel all: status $status: $err"
[[ $(grep -c '^channel: ' <<<"$out") == 3 ]] || fail "fit --channel all: not three results: $out"
ms=$(sed -n 's/^model: .* --param m=//p' <<<"$out" | tr '\n' ' ')
read -r mr mg mb <<<"$ms"
awk -v r="$mr" -v g="$mg" -v b="$mb" 'BEGIN { exit !(r > g && g > b) }' ||
    fail "fit --channel all: m per channel $ms, not falling from red to blue"

# --- the three channels at once: one m, each channel's Kd and Fo; a line per channel that render
# takes, the JSON's values per channel and a picture of each channel's fit, one above the other ---
"$synth" colours 0.3 0.2 0.1 0.02 0.05 0.3 0.2 "$f/colours.binary" || fail "merl_synth colours"
run fit --merl "$f/colours.binary" --channel rgb --fit-model cook-torrance --json "$tmp/rgb.json" \
    --plot "$tmp/rgb.png" --size 256x128
[[ $status == 0 ]] || fail "fit --channel rgb: status $status: $err"
for item in channel "model r" "model g" "model b" cos log bins iterations time; do
    [[ $(grep -c "^$item: " <<<"$out") == 1 ]] || fail "fit --channel rgb: no single '$item:' line: $out"
done
[[ $out == "channel: rgb"$'\n'* && $out == *"bins: $((3 * 1096216))"* ]] || fail "fit --channel rgb: $out"
expected=("r 0.3 0.02" "g 0.2 0.05" "b 0.1 0.3")
for row in "${expected[@]}"; do
    read -r word ekd efo <<<"$row"
    line=$(sed -n "s/^model $word: //p" <<<"$out")
    read -r kd fo m < <(sed -E 's/.*Kd=([^ ]+) --param Fo=([^ ]+) --param m=([^ ]+).*/\1 \2 \3/' <<<"$line")
    awk -v kd="$kd" -v fo="$fo" -v m="$m" -v ekd="$ekd" -v efo="$efo" 'BEGIN {
        exit !((kd - ekd)^2 < 1e-6 && (fo - efo)^2 < 1e-6 && (m - 0.2)^2 < 1e-6) }' ||
        fail "fit --channel rgb: channel $word $line, not Kd $ekd, Fo $efo, m 0.2"
    # shellcheck disable=SC2086
    env -u DISPLAY "$bin" render $line -o "$tmp/rgb-$word.png" || fail "render takes the line: $line"
done
/usr/bin/python3 - "$tmp/rgb.json" "$tmp/rgb.png" <<'EOF' || fail "fit --channel rgb: the JSON or the picture"
import json, struct, sys
r = json.load(open(sys.argv[1]))["results"][0]
assert r["channel"] == "rgb" and r["colour"] == ["Kd", "Fo"], r
for name, want in {"Kd": [0.3, 0.2, 0.1], "Fo": [0.02, 0.05, 0.3], "m": [0.2] * 3}.items():
    assert all(abs(a - b) < 1e-3 for a, b in zip(r["params_rgb"][name], want)), (name, r)
assert abs(r["params"]["Kd"] - (0.2126 * 0.3 + 0.7152 * 0.2 + 0.0722 * 0.1)) < 1e-3, r
assert [r["error_rgb"][c]["bins"] for c in "rgb"] == [1096216] * 3, r
png = open(sys.argv[2], "rb").read()
assert png[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", png[16:24]) == (256, 3 * 128), png[:24]
for c in "rgb":
    assert b"lobescope-cli command " + c.encode() in png, c
EOF

# --- one model fitted to another: not exact, and the same on one core as on all ---
run fit --model cook-torrance --param m=0.3 --fit-model phong --fix n=12
[[ $status == 0 ]] || fail "fit model to model: status $status: $err"
all=$(grep -v '^time: ' <<<"$out")
one=$(env -u DISPLAY taskset -c 0 "$bin" fit --model cook-torrance --param m=0.3 \
    --fit-model phong --fix n=12 | grep -v '^time: ')
[[ $all == "$one" ]] || fail "fit on one core differs: $one vs $all"
[[ $all == *"--param n=12"* && $all != *"relative 0"$'\n'* ]] || fail "fit model to model: $all"

# --- a target zero everywhere: no error relative to it, null in the JSON with the reason, n/a
# in the lines; a zero table, one of -0, one of values below the float range, a model of 0 ---
"$synth" lambert 0 0 0 "$f/zero.binary" || fail "merl_synth zero"
"$synth" lambert -0 -0 -0 "$f/minus-zero.binary" || fail "merl_synth -0"
"$synth" lambert 1e-310 1e-310 1e-310 "$f/denormal.binary" || fail "merl_synth denormal"
printf 'name Zero\nfr = 0\n' >"$f/zero.lbm"
for target in "--merl $f/zero.binary" "--merl $f/minus-zero.binary" \
    "--merl $f/denormal.binary" "--model-file $f/zero.lbm"; do
    # shellcheck disable=SC2086
    run fit $target --fit-model phong --json "$tmp/zero.json"
    [[ $status == 0 ]] || fail "fit $target --json: status $status: $err"
    /usr/bin/python3 - "$tmp/zero.json" <<'EOF' || fail "fit $target: the JSON"
import json, sys
def refuse(word):
    raise ValueError("not JSON: " + word)
d = json.load(open(sys.argv[1]), parse_constant=refuse)
for metric, e in d["results"][0]["error"].items():
    assert e["relative"] is None, (metric, e)
    assert e["relative_note"] == "the target is zero everywhere", (metric, e)
    assert e["rms"] >= 0, (metric, e)
EOF
    # shellcheck disable=SC2086
    run fit $target --fit-model phong
    [[ $status == 0 ]] || fail "fit $target: status $status: $err"
    [[ $(grep -c '^\(cos\|log\): rms [^ ]* relative n/a (target zero)$' <<<"$out") == 2 ]] ||
        fail "fit $target: the lines: $out"
done

# --- the bounds of a fit: more than 12 free parameters refused at once, whatever the file
# declares; 12 free parameters (a grid of 2^12 starts) finish in a few seconds ---
many() {  # N parameters, fr the mean of the first 13 over pi
    local n=$1 i sum=0
    echo "name Many$n"
    for ((i = 1; i <= n; i++)); do
        echo "param p$i 0.5 0 1 0.01"
        ((i <= 13)) && sum="$sum + p$i"
    done
    echo "fr = ($sum) / ($((n < 13 ? n : 13)) * pi)"
}
many 13 >"$f/many13.lbm"
many 2000 >"$f/many2000.lbm"
rows=(
    "fit --fit-model-file $f/many13.lbm --json $o.json|2|--fit-model-file $f/many13.lbm: 13 free parameters; fit takes at most 12 (use --fix)"
    "fit --merl $f/missing.binary --fit-model-file $f/many13.lbm|2|13 free parameters"
    "fit --fit-model-file $f/many2000.lbm --plot $o.png|2|2000 free parameters; fit takes at most 12"
)
check_bad_inputs "${rows[@]}"
SECONDS=0
run fit --model lambert --param Kd=0.5 --fit-model-file "$f/many13.lbm" --fix p13=0.5 --json -
[[ $status == 0 ]] || fail "fit, 12 free parameters: status $status: $err"
/usr/bin/python3 -c 'import json, sys; r = json.load(sys.stdin)["results"][0]
assert r["starts"] == 4097 and r["fixed"] == ["p13"], r' <<<"$out" ||
    fail "fit, 12 free parameters: not 4096 grid starts and the start: $out"
((SECONDS < 60)) || fail "fit, 12 free parameters: $SECONDS s"

# --- a model target in the frame of the state's light: swapping an anisotropic target's
# roughnesses is a quarter turn, so with the light at 90 the fit is the one at 180 (the state's
# default); a measured target is isotropic and the same at any azimuth ---
run fit --model ggx --param alpha_u=0.2 --param alpha_v=0.5 --fit-model ggx
at180=$(head -2 <<<"$out")
run fit --model ggx --param alpha_u=0.5 --param alpha_v=0.2 --azimuth 90 --fit-model ggx
[[ $status == 0 && $(head -2 <<<"$out") == "$at180" ]] ||
    fail "fit at azimuth 90 of the swapped target: '$(head -2 <<<"$out")', at 180 '$at180'"
run fit --model ggx --param alpha_u=0.5 --param alpha_v=0.2 --fit-model ggx
[[ $(head -1 <<<"$out") != "$(head -1 <<<"$at180")" ]] || fail "fit ignores the roughness axes"
run fit --model ggx --param alpha_u=0.1 --param alpha_v=0.3 --azimuth 30 --fit-model ggx --anisotropic
[[ $(head -1 <<<"$out") == "model: --model ggx --param Kd=0.6 --param F0=0.04 --param alpha_u=0.1"*" --param alpha_v=0.3"* ]] ||
    fail "anisotropic fit at azimuth 30: $out"
run fit --merl "$f/cook.binary" --fit-model cook-torrance
cook180=$out
run fit --merl "$f/cook.binary" --fit-model cook-torrance --azimuth 30
[[ $(grep -v '^time:' <<<"$out") == "$(grep -v '^time:' <<<"$cook180")" ]] ||
    fail "a measured target moved with the azimuth: $out"

finish fit_test
