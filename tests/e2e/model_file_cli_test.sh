#!/usr/bin/env bash
# Model files through the companion program with DISPLAY unset: every kind of bad file in every
# subcommand (status 1, one line naming the file, line and column and what is wrong, nothing
# written), the combinations refused as usage, and the example files doing what the built-in
# models do: the file's Cook-Torrance samples beside the built-in's, a file as material B, its
# parameters through --param, a lobe written from it.
# Usage: model_file_cli_test.sh PATH/TO/lobescope-cli PATH/TO/models
set -uo pipefail

bin=$1
models=$(realpath "$2")
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"

f=$tmp/files
mkdir -p "$f/dir.lbm"
good='param Kd 0.5 0 1 0.01
fr = Kd / pi'
bad() {  # bad NAME TEXT: a file of that text
    printf '%s\n' "$2" >"$f/$1.lbm"
}
bad syntax 'param Kd 0.5 0 1 0.01
let x = (Kd + 1
fr = x'
bad unknown_var 'fr = cos_x + 1'
bad unknown_fun 'let y = system(1)
fr = y'
bad assign 'param Kd 0.5 0 1 0.01
fr = Kd = 5'
bad comma 'fr = 1, 2'
bad start 'param Kd 2 0 1 0.01'
bad duplicate 'param Kd 0.5 0 1 0.01
let Kd = 1
fr = Kd'
bad hides 'param theta_h 0.5 0 1 0.01
fr = 1'
bad no_fr "name only a name"
head -c 70000 /dev/zero | tr '\0' '#' >"$f/large.lbm"
{ printf 'fr = 1 + '; head -c 5000 /dev/zero | tr '\0' '0'; printf '\n'; } >"$f/long_line.lbm"
printf '%s\n' "$good" >"$f/unreadable.lbm"
chmod 000 "$f/unreadable.lbm"
chmod 755 "$f"

o=$tmp/t/out
rows=()
# Each kind of bad file, with its line, column and words, in the subcommands in turn.
kinds=(
    "syntax|:2:16;missing parenthesis"
    "unknown_var|:1:6;unknown variable 'cos_x'"
    "unknown_fun|:1:9;unknown function 'system'"
    "assign|:2:9;'='"
    "comma|:1:7;','"
    "start|:1:10;START 2;[0, 1]"
    "duplicate|:2:5;'Kd' is declared twice"
    "hides|:1:7;theta_h;predefined"
    "no_fr|:1:1;no 'fr"
    "large|: ;64 KiB"
    "long_line|:1:4097;4 KiB"
    "dir|: ;a directory"
    "missing|: ;cannot read"
)
# Each subcommand in turn: its name, then what follows the model file.
commands=("render|-o $o.png" "samples|--plot cut -o $o.csv" "samples|--plot lobe -o $o.obj"
    "albedo|-o $o.csv --plot $o.png" "check|" "view|")
k=0
for kind in "${kinds[@]}"; do
    name=${kind%%|*}
    words=${kind#*|}
    cmd=${commands[$((k % ${#commands[@]}))]}
    k=$((k + 1))
    rows+=("${cmd%%|*} --model-file $f/$name.lbm ${cmd#*|}|1|$f/$name.lbm$words")
    rows+=("render --compare-model-file $f/$name.lbm -o $o.png|1|$f/$name.lbm;${words#*;}")
done
rows+=(
    "user render --model-file $f/unreadable.lbm -o $o.png|1|$f/unreadable.lbm;cannot read"
    "render --model-file $models/ggx.lbm --model phong -o $o.png|2|--model-file;--model;give one"
    "render --model-file $models/ggx.lbm --param alpha=2 -o $o.png|2|alpha;[0.001, 1]"
    "render --model-file $models/ggx.lbm --param m=0.1 -o $o.png|2|no parameter 'm';Kd, F0, alpha"
    "render --compare-model ggx --compare-model-file $models/ggx.lbm -o $o.png|2|one of them"
    "check --model phong --compare-model-file $models/ggx.lbm|2|--compare-model-file;check"
)
check_bad_inputs "${rows[@]}"

# --- the examples ---
# The file's Cook-Torrance cut plane beside the built-in model's, value by value: the same
# angles, values within 1e-4 of each other relative (0 at the horizon row, below the surface).
run samples --plot cut --model-file "$models/cook-torrance.lbm" -o "$tmp/file.csv"
[[ $status == 0 ]] || fail "samples of the Cook-Torrance file: status $status: $err"
run samples --plot cut --model cook-torrance -o "$tmp/builtin.csv"
paste -d, "$tmp/file.csv" "$tmp/builtin.csv" | awk -F, -v n=0 '
    NR == 1 { next }
    { n++; a = $5; b = $10; d = a - b; if (d < 0) d = -d; m = (a > b ? a : b);
      if ($1 != $6) { print "angle " $1 " against " $6; bad = 1 }
      if ($1 != 90 && $1 != -90 && d > 1e-4 * m) { print "at " $1 ": " a " against " b; bad = 1 } }
    END { if (n != 91) { print n " rows"; bad = 1 } exit bad }' ||
    fail "the Cook-Torrance file's cut plane is not the built-in model's"

# Parameters by the names the file declares, in the parameter line of the picture's model.
run render --model-file "$models/ggx.lbm" --param alpha=0.3 --param Kd=0.2 -o "$tmp/ggx.png"
[[ $status == 0 && -s $tmp/ggx.png ]] || fail "render --model-file with --param: $status $err"
run render --model-file "$models/ggx.lbm" -o "$tmp/ggx-start.png"
cmp -s "$tmp/ggx.png" "$tmp/ggx-start.png" && fail "--param changed nothing in the picture"

# A file as material B: a picture of its own, and its lobe as a mesh.
run render --model phong --compare-model-file "$models/minnaert.lbm" --compare-param k=0.5 \
    -o "$tmp/compare.png"
[[ $status == 0 ]] || fail "render --compare-model-file: status $status: $err"
run render --model phong -o "$tmp/phong.png"
cmp -s "$tmp/compare.png" "$tmp/phong.png" && fail "material B from a file drew nothing"
run samples --plot lobe --model-file "$models/retro.lbm" --format ply -o "$tmp/retro.ply"
[[ $status == 0 && $(head -1 "$tmp/retro.ply") == ply ]] || fail "a file model's lobe as PLY"

# check counts a formula's negative values and fails; a clean file passes.
bad negative 'fr = cos_l - 0.5'
run check --model-file "$f/negative.lbm"
[[ $status == 1 && $out == *"model file: "[1-9]* ]] || fail "check of a negative formula: $status $out"
run check --model-file "$models/minnaert.lbm"
[[ $status == 0 && $out == *"model file: 0 values"* ]] || fail "check of Minnaert: $status $out"
# A declared isotropy is tested: Minnaert's holds (both lines within 1e-5); a formula that
# reads h's tangent component and declares it anyway fails, naming the test and the pair.
[[ $out == *"isotropy, mirror through the plane of incidence: largest relative difference beyond float rounding "*", within 1e-05"* &&
    $out == *"isotropy, both directions turned 17 deg about the normal: "*", within 1e-05"* ]] ||
    fail "check of Minnaert's isotropy: $out"
printf 'isotropic\nfr = 1 + 0.5 * hx\n' >"$f/liar.lbm"
run check --model-file "$f/liar.lbm"
[[ $status == 1 && $out == *"isotropy, mirror through the plane of incidence: largest relative difference beyond float rounding "*", at L (theta "*", V (theta "*"(in all "*"), above 1e-05: the file declares isotropic, but its formula is not"* ]] ||
    fail "check of a false isotropy: $status $out"
run check --model-file "$models/ggx-anisotropic.lbm"
[[ $status == 0 && $out != *isotropy* ]] || fail "check of an undeclared anisotropy: $status $out"

# A file's values near the float limit overflow at a large scale: the picture says so in red
# above the info block's lines, in either left view; one scale down every value is finite and
# nothing is added (render_vs_viewer_test.sh holds such frames to the viewer's pixels).
bad huge 'param Kd 0.5 0 1 0.01
fr = 1e33 * (1 + Kd)'
red_in_info_block() {  # red_in_info_block PNG: the count of pure red pixels above its lines
    convert "$1" -crop 240x20+512+426 +repage txt:- | grep -c '#FF0000'
}
for row in "1e6 plots marked" "1e6 3d marked" "1e5 plots clean" "1e5 3d clean"; do
    read -r scale view want <<<"$row"
    run render --model-file "$f/huge.lbm" --scale "$scale" --view "$view" -o "$tmp/huge.png"
    [[ $status == 0 ]] || fail "render at scale $scale ($view): status $status: $err"
    red=$(red_in_info_block "$tmp/huge.png")
    if [[ $want == marked ]]; then
        ((red > 20)) || fail "scale $scale ($view) overflows, but the picture has no mark"
    else
        ((red == 0)) || fail "scale $scale ($view) is finite, but the picture has a mark"
    fi
done
run samples --plot disk --model-file "$f/huge.lbm" --scale 1e6 -o "$tmp/t/huge.csv"
[[ $status == 1 && $err == *"beyond the float range"* ]] || fail "an overflowing CSV: $status $err"

finish "model files in the companion"
