#!/usr/bin/env bash
# lobescope-cli albedo and check end to end, DISPLAY unset: the albedo table against values
# worked out by formula, the energy line on standard error, the plot file, bad inputs (exit
# status, one line, nothing left behind), and check's report and exit status.
# Usage: albedo_check_test.sh PATH/TO/lobescope-cli PATH/TO/merl_synth
set -uo pipefail

bin=$1
synth=$2
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"

# --- help: one angle or a range, the tolerance ---
run albedo --help
[[ $status == 0 && $out == *"ANGLE or FROM:TO:STEP"* && $out == *--tolerance* &&
    $out == *--plot* && $out == *--model* ]] || fail "albedo --help: status $status"
run --help
[[ $out == *albedo* && $out == *check* ]] || fail "--help lacks albedo or check"

# --- Lambert reflects Kd at every angle ---
run albedo --model lambert --param Kd=0.3
[[ $status == 0 ]] || fail "albedo lambert: status $status, $err"
[[ $(head -1 "$tmp/out") == "theta_i_deg,albedo,error" ]] ||
    fail "albedo header: $(head -1 "$tmp/out")"
# 91 rows at 0, 1, ..., 90, each within 1e-5 of Kd (relative), each error estimate under 1e-4.
awk -F, 'NR > 1 { n++; if ($1 != NR - 2) bad = bad " angle " $1;
                  d = ($2 - 0.3) / 0.3; if (d < 0) d = -d; if (d > 1e-5) bad = bad " rho " $2;
                  if (!($3 >= 0 && $3 < 1e-4)) bad = bad " error " $3 }
         END { if (n != 91) bad = bad " rows " n; if (bad != "") { print bad; exit 1 } }' \
    "$tmp/out" || fail "lambert rows are not Kd at 0..90: $(head -3 "$tmp/out")"
[[ $err == "albedo at most 1 within float rounding: no energy gain; largest 0.3 (at "*" deg)" ]] ||
    fail "lambert energy line: $err"

# One angle; labels as the decimals the range gives; Kd + Ks = 1 in float rounds above 1.
run albedo --model lambert --incident 45
[[ $status == 0 && $(tail -n +2 "$tmp/out" | cut -d, -f1) == 45 ]] || fail "--incident 45: $out"
run albedo --model phong --param Kd=0.2 --param Ks=0.8 --param n=1 --incident 0:1:0.3
[[ $(tail -n +2 "$tmp/out" | cut -d, -f1 | tr '\n' ' ') == "0 0.3 0.6 0.9 " ]] ||
    fail "labels of 0:1:0.3: $(cut -d, -f1 "$tmp/out" | tr '\n' ' ')"
[[ $err == *"no energy gain"* ]] || fail "phong Kd + Ks = 1 energy line: $err"

# A measured file whose albedo lies beyond the float range: the line and the CSV agree.
"$synth" lambert 7.5e38 7.5e38 7.5e38 "$tmp/huge.binary" || fail "merl_synth huge"
run albedo --merl "$tmp/huge.binary" --incident 30
rho=$(tail -1 "$tmp/out" | cut -d, -f2)
[[ $status == 0 && $rho == 7.*e+38 && $err == *"largest $rho (at 30 deg)"* ]] ||
    fail "albedo beyond the float range: '$rho', $err"

# A range, into a file.
run albedo --model lambert --incident 10:20:2.5 -o "$tmp/l.csv"
[[ $status == 0 && -z $out ]] || fail "albedo -o: status $status, output '$out'"
[[ $(cut -d, -f1 "$tmp/l.csv" | tr '\n' ' ') == "theta_i_deg 10 12.5 15 17.5 20 " ]] ||
    fail "range 10:20:2.5 rows: $(cut -d, -f1 "$tmp/l.csv" | tr '\n' ' ')"
[[ ! -e $tmp/l.csv.tmp && $(ls "$tmp" | grep -c '^l\.csv') == 1 ]] || fail "temporary file left"

# --- Cook-Torrance at its defaults gains energy toward grazing light ---
run albedo --model cook-torrance --plot "$tmp/ct.png"
[[ $status == 0 ]] || fail "albedo cook-torrance: status $status, $err"
# The angles named are those of the rows above 1, and the largest is the table's largest.
above=$(awk -F, 'NR > 1 && $2 > 1 { s = s (s == "" ? "" : ", ") $1 } END { print s }' "$tmp/out")
[[ -n $above ]] || fail "no row of cook-torrance above 1"
[[ $err == "albedo above 1 (the model gains energy) at theta_i $above deg; largest "* ]] ||
    fail "cook-torrance energy line: '$err', rows above 1: $above"
peakAt=$(sort -t, -k2 -g "$tmp/out" | tail -1 | cut -d, -f1)
[[ $err == *"(at $peakAt deg)" ]] || fail "largest not at $peakAt: $err"
[[ $(od -An -c -N4 "$tmp/ct.png" | tr -d ' ') == '211PNG' ]] || fail "plot is not a PNG"
# Width and height, big-endian at bytes 16 to 23.
[[ $(od -An -tx1 -j16 -N8 "$tmp/ct.png" | tr -d ' \n') == 0000020000000200 ]] ||
    fail "plot is not 512x512"
run albedo --model phong --incident 0:0:1 --plot "$tmp/p.png" --plot-size 300x200
[[ $status == 0 && $(od -An -tx1 -j16 -N8 "$tmp/p.png" | tr -d ' \n') == 0000012c000000c8 ]] ||
    fail "--plot-size 300x200: status $status"

# --- the light's azimuth ---
# Without --azimuth the state's 180: the same rows as --azimuth 180 gives, less its column.
run albedo --model ggx --param alpha_u=0.05 --param alpha_v=0.4 --incident 0:80:40
plain=$out
run albedo --model ggx --param alpha_u=0.05 --param alpha_v=0.4 --incident 0:80:40 --azimuth 180
[[ $status == 0 && $(head -1 "$tmp/out") == "theta_i_deg,phi_i_deg,albedo,error" ]] ||
    fail "--azimuth header: $(head -1 "$tmp/out")"
[[ $(cut -d, -f2 "$tmp/out" | sort -u | tr '\n' ' ') == "180 phi_i_deg " &&
    $(cut -d, -f1,3,4 "$tmp/out" | tail -n +2) == "$(tail -n +2 <<<"$plain")" ]] ||
    fail "--azimuth 180 is not the rows without it: $out"
# Lambert is Kd at every pair; labels as the user's decimals, negative azimuths and all, the
# azimuth fastest.
run albedo --model lambert --param Kd=0.3 --incident 0:90:45 --azimuth -45:45:22.5
[[ $(tail -n +2 "$tmp/out" | cut -d, -f1,2 | tr '\n' ' ') == \
    "0,-45 0,-22.5 0,0 0,22.5 0,45 45,-45 45,-22.5 45,0 45,22.5 45,45 90,-45 90,-22.5 90,0 90,22.5 90,45 " ]] ||
    fail "labels of -45:45:22.5: $(cut -d, -f1,2 "$tmp/out" | tr '\n' ' ')"
awk -F, 'NR > 1 { d = ($3 - 0.3) / 0.3; if (d < 0) d = -d; if (d > 1e-5) bad = bad " " $0 }
         END { if (bad != "") { print bad; exit 1 } }' "$tmp/out" ||
    fail "lambert at azimuths is not Kd"
[[ $err == "albedo at most 1 within float rounding: no energy gain; largest 0.3 (at ("*", "*") deg)" ]] ||
    fail "energy line at azimuths: $err"
# An anisotropic GGX: grazing light across its sharp axis reflects otherwise than along it, and
# half a turn later the same; the gain is named by its pairs.
run albedo --model ggx --param alpha_u=0.05 --param alpha_v=0.4 --incident 89 --azimuth 0:180:90 \
    --plot "$tmp/heat.png" --plot-size 400x300
[[ $status == 0 ]] || fail "albedo ggx at azimuths: status $status, $err"
read -r r0 r90 r180 < <(tail -n +2 "$tmp/out" | cut -d, -f3 | tr '\n' ' ')
awk -v a="$r0" -v b="$r90" -v c="$r180" 'BEGIN { d = (a - b) / a; e = (a - c) / a;
    if (d < 0) d = -d; if (e < 0) e = -e; exit !(d > 1e-2 && e < 1e-5) }' ||
    fail "ggx at 89 deg over the azimuths 0, 90, 180: $r0 $r90 $r180"
[[ $err == "albedo above 1 (the model gains energy) at (theta_i, phi_i) (89, 0), "* ]] ||
    fail "ggx energy line at azimuths: $err"
[[ $(od -An -tx1 -j16 -N8 "$tmp/heat.png" | tr -d ' \n') == 000001900000012c ]] ||
    fail "heat map is not a 400x300 PNG"

# --- bad inputs: "ARGS|STATUS|KEY WORDS"; nothing may be left in $tmp/t ---
o=$tmp/t/out
rows=(
    "albedo --incident 50:10:1 -o $o.csv|2|--incident;FROM is above TO"
    "albedo --incident 0:90:0 -o $o.csv|2|--incident;STEP must be above 0"
    "albedo --incident 0:100:1 -o $o.csv|2|--incident;must lie in [0, 90]"
    "albedo --incident -5:10:1 -o $o.csv|2|--incident;must lie in [0, 90]"
    "albedo --incident 0:90 -o $o.csv|2|--incident;ANGLE or FROM:TO:STEP"
    "albedo --incident 0:90:1e-9 -o $o.csv|2|--incident;at most"
    "albedo --plot-size 10x10 --plot $o.png -o $o.csv|2|--plot-size;[64, 8192]"
    "albedo --plot - -o $o.csv|2|--plot"
    "albedo --model blinn -o $o.csv|2|--model"
    "albedo -o $tmp/t/none/out.csv|1|$tmp/t/none/out.csv"
    "albedo --plot $tmp/t/none/out.png -o $o.csv|1|$tmp/t/none/out.png"
    "user albedo --plot $tmp/ro/out.png -o $o.csv|1|$tmp/ro/out.png"
    "user albedo --plot $o.png -o $tmp/ro/out.csv|1|$tmp/ro/out.csv;plot was not kept"
    "check --incident 30|2|--incident"
    "check --model cook-torrance --param m=0|2|--param;m"
    "albedo --compare-model phong -o $o.csv|2|--compare-model;display option"
    "albedo --weight cos-out -o $o.csv|2|--weight;display option"
    "albedo --view 3d -o $o.csv|2|--view;an option of the views"
    "albedo --lobe wire -o $o.csv|2|--lobe;an option of the views"
    "albedo --size 64x64 -o $o.csv|2|--size;an option of the views"
    "albedo --tolerance 1e-7 -o $o.csv|2|--tolerance;[1e-6, 1e-2]"
    "albedo --tolerance x -o $o.csv|2|--tolerance;[1e-6, 1e-2]"
    "check --log|2|--log;display option"
    "albedo --azimuth 10:0:1 -o $o.csv|2|--azimuth;FROM is above TO"
    "albedo --azimuth 0:360:0 -o $o.csv|2|--azimuth;STEP must be above 0"
    "albedo --azimuth nan -o $o.csv|2|--azimuth;any finite numbers"
    "albedo --azimuth 0:1e30:1 -o $o.csv|2|--azimuth;at most 100000 angles"
    "albedo --azimuth 0:360 -o $o.csv|2|--azimuth;ANGLE or FROM:TO:STEP"
    "albedo --incident 0:90:0.01 --azimuth 0:360:1 -o $o.csv|2|--incident;--azimuth;at most 100000 rows"
)
check_bad_inputs "${rows[@]}"

# --- check: a healthy state reports four figures and exits 0 ---
for model in lambert phong cook-torrance oren-nayar; do
    run check --model "$model"
    [[ $status == 0 ]] || fail "check $model: status $status, $err"
    # Four lines, and the sampled albedo for a model with a sampler.
    [[ $(grep -vc '^sampled albedo: ' "$tmp/out") == 4 && $out == *"albedo: largest"* &&
        $out == *reciprocity:* &&
        $out == *"non-finite: 0 of"* && $out == *"negative: 0 of"* ]] ||
        fail "check $model report: $out"
done
# Lambert's sampler draws cosine-weighted directions: every weight is Kd, the same as the
# quadrature's albedo, with no spread.
run check --model lambert --param Kd=0.3
[[ $status == 0 && $out == *$'\n'"sampled albedo: 0.3 +- 0 (standard error of 1000000 draws of the model's sampler) at theta_i "*" deg, against the quadrature's 0.3" ]] ||
    fail "check lambert sampled albedo: $out"
run check --model phong --param n=5000 --cut 45 --cone 89 --size 512x256
[[ $status == 0 && $out == *"negative: 0 of"* ]] || fail "check sharp phong: status $status"

# check prints the albedo beyond the float range as the double it is, not as inf.
run check --merl "$tmp/huge.binary"
[[ $out == *"albedo: largest 7."*e+38" at"* ]] || fail "check beyond the float range: $out"
# Phong beyond its float range gains energy, and check says so.
run check --model phong --param Kd=0.2 --param Ks=0.8 --param n=16777216
[[ $out == *"above 1: the model gains energy"* ]] || fail "check phong n 2^24: $out"

# An anisotropic model's energy over the turn of the light, with the azimuth where it is
# largest; reciprocity over the same pairs, exact for GGX, and a file that weighs the light's
# tangent component and not the viewer's is not reciprocal (1 / 1.5 at grazing pairs along x).
run check --model ggx --param alpha_u=0.05 --param alpha_v=0.4
[[ $status == 0 && $out == *"albedo: largest "*" at theta_i "*" deg, phi_i "*" deg over theta_i 0:90:1 at the light azimuths phi_i 0:330:30 deg, the model not being isotropic ("* &&
    $out == *"(exactly reciprocal on them)"* ]] || fail "check anisotropic ggx: $out"
printf 'name tilt\nparam k 0.5 0 1 0.1\nfr = (1 + k * lx) / pi\n' >"$tmp/tilt.lbm"
run check --model-file "$tmp/tilt.lbm"
# Its albedo is 1 + 0.5 L.x: 1 + 0.5 sin 90 deg = 1.5 with the light along +x on the horizon,
# where the file's formula is evaluated at z = 0.
[[ $out == *"albedo: largest 1.5 at theta_i 90 deg, phi_i 0 deg over theta_i 0:90:1 at the light azimuths"* &&
    $out == *"reciprocity: largest relative error |fr(L,-V) - fr(V,-L)| 0.666"* ]] ||
    fail "check non-reciprocal anisotropic file: $out"

finish albedo_check_test
