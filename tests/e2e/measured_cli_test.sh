#!/usr/bin/env bash
# Measured files through the companion program with DISPLAY unset, the files synthesized by
# merl_synth: bad files and wrong combinations of the options (exit status, a one-line message
# naming the file or option, nothing written), the samples of a Lambert-filled file against
# Kd / pi by the formula, and render and the lobe of a Cook-Torrance one.
# Usage: measured_cli_test.sh PATH/TO/lobescope-cli PATH/TO/merl_synth
set -uo pipefail

bin=$1
synth=$2
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"

f=$tmp/files
mkdir -p "$f" "$tmp/t" "$f/dir.binary"
"$synth" lambert 0.2 0.5 0.8 "$f/lambert.binary" || fail "merl_synth lambert"
"$synth" cook 0.3 0.05 0.2 "$f/cook.binary" || fail "merl_synth cook"
for kind in short long header empty nan inf; do
    "$synth" bad "$kind" "$f/$kind.binary" || fail "merl_synth bad $kind"
done
cp "$f/lambert.binary" "$f/unreadable.binary"
chmod 000 "$f/unreadable.binary"
chmod 755 "$f"  # for the rows run as nobody

# --- bad files and combinations: "ARGS|STATUS|KEY WORDS", as in cli_test.sh ---
o=$tmp/t/out
rows=(
    "samples --plot cut --merl $f/short.binary -o $o.csv|1|$f/short.binary;truncated;34992012"
    "samples --plot cut --merl $f/long.binary -o $o.csv|1|$f/long.binary;trailing;34992012"
    "render --merl $f/header.binary -o $o.png|1|$f/header.binary;180"
    "render --merl $f/empty.binary -o $o.png|1|$f/empty.binary"
    "samples --plot lobe --merl $f/nan.binary -o $o.obj|1|$f/nan.binary;NaN"
    "samples --plot disk --merl $f/inf.binary -o $o.csv|1|$f/inf.binary;infinite"
    "render --merl $f/dir.binary -o $o.png|1|$f/dir.binary;directory"
    "samples --plot cut --merl $f/missing.binary -o $o.csv|1|$f/missing.binary;No such file"
    "user render --merl $f/unreadable.binary -o $o.png|1|$f/unreadable.binary;Permission denied"
    "render --sweep incident=0:90:10 --merl $f/short.binary -o $tmp/t|1|$f/short.binary"
    "render --merl '' -o $o.png|2|--merl;path"
    "samples --plot cut --channel r -o $o.csv|2|--channel;--merl"
    "render --lookup nearest -o $o.png|2|--lookup;--merl"
    "samples --plot cut --merl $f/cook.binary --channel x -o $o.csv|2|--channel;lum|r|g|b"
    "samples --plot cut --merl $f/cook.binary --lookup cubic -o $o.csv|2|--lookup;linear|nearest"
    "samples --plot cut --merl $f/cook.binary --model phong -o $o.csv|2|--model;--merl;give one"
    "samples --plot cut --merl $f/cook.binary --param Kd=0.5 -o $o.csv|2|--param;no parameters"
    "render --sweep Kd=0.1:0.5:0.1 --merl $f/cook.binary -o $tmp/t|2|--param;no parameters"
    "render --sweep incident=0:90:10 --merl $f/cook.binary --channel y -o $tmp/t|2|--channel"
    "tabulate|2|--output"
    "tabulate -o -|2|--output;binary"
    "tabulate --weight cos-out -o $o.binary|2|--weight;tabulate"
    "tabulate --compare-model phong -o $o.binary|2|--compare-model;tabulate"
    "tabulate -o $tmp/missing/x.binary|1|$tmp/missing/x.binary;No such file"
    "tabulate --merl $f/short.binary -o $o.binary|1|short.binary;truncated"
    "tabulate --model ggx --param alpha_u=0.1 --param alpha_v=0.3 -o $o.binary|2|tabulate: ggx with alpha_u != alpha_v is anisotropic; a MERL table is isotropic (use --average-azimuth)"
    "tabulate --model principled --param anisotropic=0.5 -o $o.binary|2|principled with anisotropic > 0 is anisotropic"
)
check_bad_inputs "${rows[@]}"
for sub in render samples view; do
    run "$sub" --help
    [[ $out == *--merl* && $out == *--channel* && $out == *--lookup* ]] ||
        fail "$sub --help lacks the measured options"
done

# --- samples of the Lambert-filled file: Kd / pi times the scale in every cut-plane row ---
# Kd is 0.2, 0.5, 0.8 in red, green, blue; the luminance weighs them 0.2126, 0.7152, 0.0722.
# Every row, the horizon ones included, and both lookups (with equal neighbours the
# interpolation gives the bin's value).
pi=3.141592653589793
for row in "lum|0.2126*0.2+0.7152*0.5+0.0722*0.8" "r|0.2" "g|0.5" "b|0.8"; do
    IFS='|' read -r channel kd <<<"$row"
    for lookup in linear nearest; do
        for scale in 1 3; do
            run samples --plot cut --merl "$f/lambert.binary" --channel "$channel" \
                --lookup "$lookup" --scale "$scale" --incident 50 --cut 30
            [[ $status == 0 ]] || fail "lambert $channel $lookup: status $status, $err"
            bad=$(tail -n +2 <<<"$out" | awk -F, -v want="$(awk "BEGIN { printf \"%.12g\", $scale * ($kd) / $pi }")" \
                '{ d = $5 - want; if (d < 0) d = -d; if (d > 1e-6 * want) print $1 ": " $5 " not " want }
                 END { if (NR != 91) print NR " rows, not 91" }')
            [[ -z $bad ]] || fail "lambert $channel $lookup scale $scale: $(head -3 <<<"$bad")"
        done
    done
done

# Every bin of the Lambert file is measured: the measured share is 1 in every row.
run samples --plot cut --merl "$f/lambert.binary" --incident 50
[[ $(head -1 <<<"$out") == angle_deg,x,y,z,value,measured ]] || fail "measured header: $(head -1 <<<"$out")"
[[ $(tail -n +2 <<<"$out" | cut -d, -f6 | sort -u) == 1 ]] || fail "the Lambert file's rows are not all measured"
run check --merl "$f/lambert.binary"
[[ $(grep '^unmeasured:' <<<"$out") == "unmeasured: 0% of the file's bins; 0% of the lookup weight"* ]] ||
    fail "check of a file measured everywhere: $(grep '^unmeasured:' <<<"$out")"

# --- tabulate: a model as a measured file, read back ---
# Lambert's fr is Kd / pi at every bin centre above the surface; the bins below it are
# unmeasured, so at the rim part of the lookup has nothing measured, and check counts them.
run tabulate --model lambert --param Kd=0.4 -o "$tmp/lambert.binary"
[[ $status == 0 && $(stat -c %s "$tmp/lambert.binary") == 34992012 ]] || fail "tabulate: $status $err"
for lookup in linear nearest; do
    run samples --plot cylinder --merl "$tmp/lambert.binary" --lookup "$lookup" --cone 60 --incident 70
    bad=$(tail -n +2 <<<"$out" | awk -F, -v want=0.12732395447351627 \
        '{ d = $5 - want; if (d < 0) d = -d; if (d > 1e-6 * want || $6 != 1) print $1 ": " $5 ", " $6 }')
    [[ -z $bad ]] || fail "tabulated Lambert, $lookup: $(head -3 <<<"$bad")"
done
run samples --plot cut --merl "$tmp/lambert.binary" --incident 80
rim=$(awk -F, '$1 == 90 { print $6 }' <<<"$out")
awk -v s="$rim" 'BEGIN { exit !(s > 0 && s < 1) }' || fail "the rim's measured share is $rim, not between 0 and 1"
run check --merl "$tmp/lambert.binary"
share=$(sed -n 's/^unmeasured: \([0-9.]*\)% of the file.s bins.*/\1/p' <<<"$out")
awk -v s="$share" 'BEGIN { exit !(s > 20 && s < 50) }' || fail "check of the tabulated file: $(grep '^unmeasured:' <<<"$out")"

# --- the Cook-Torrance file: the model it was made from, render, the lobe ---
# At the mirror direction in the plane of incidence (incident 30: the row at 30 degrees) the
# half vector is the normal, within 0.05 mrad of the first theta_h bin's centre, and theta_d is
# 30 degrees, half a bin from the centre of bin 30: the nearest bin's value is the model's
# within the change of its Fresnel and shadowing terms over half a degree.
run samples --plot cut --merl "$f/cook.binary" --lookup nearest
measured=$(awk -F, '$1 == 30 { print $5 }' <<<"$out")
run samples --plot cut --model cook-torrance --param Kd=0.3 --param Fo=0.05 --param m=0.2
model=$(awk -F, '$1 == 30 { print $5 }' <<<"$out")
awk -v a="$measured" -v b="$model" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(b > 0.1 && d < 0.02 * b) }' ||
    fail "the Cook-Torrance file's mirror value $measured is not the model's $model within 2%"
run render --merl "$f/cook.binary" -o "$tmp/t/measured.png"
[[ $status == 0 && $(identify -format '%m %wx%h' "$tmp/t/measured.png" 2>/dev/null) == "PNG 1024x512" ]] ||
    fail "render --merl: status $status, $err"
run render --model cook-torrance --param Kd=0.3 --param Fo=0.05 --param m=0.2 -o "$tmp/t/model.png"
[[ $(pixels "$tmp/t/measured.png") == $(pixels "$tmp/t/model.png") ]] && fail "the measured picture is the model's"
# The parameter line names the file and the channel: the green channel differs from the default.
run render --merl "$f/cook.binary" --channel g -o "$tmp/t/green.png"
[[ $(pixels "$tmp/t/measured.png") == $(pixels "$tmp/t/green.png") ]] && fail "the channel's name is not in the picture"
for format in obj ply; do
    run samples --plot lobe --merl "$f/cook.binary" -o "$tmp/t/lobe.$format"
    [[ $status == 0 && -s $tmp/t/lobe.$format ]] || fail "lobe $format of a measured file: $status, $err"
done
mkdir "$tmp/sweep"
run render --sweep incident=0:60:30 --merl "$f/cook.binary" --panel left -o "$tmp/sweep"
[[ $status == 0 && $(ls "$tmp/sweep" | xargs) == "incident-000_0.png incident-001_30.png incident-002_60.png" ]] ||
    fail "sweep with --merl: status $status, $err, $(ls "$tmp/sweep" | xargs)"

finish measured_cli_test
