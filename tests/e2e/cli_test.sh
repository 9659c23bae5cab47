#!/usr/bin/env bash
# The companion program end to end: help and version, one table of bad inputs (exit status, the
# message's key words, nothing left behind), the samples on standard output and in files, and
# pictures drawn with DISPLAY unset. Usage: cli_test.sh PATH/TO/lobescope-cli
set -uo pipefail

bin=$1
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"

# --- help and version ---
run --help
[[ $status == 0 && $out == *render* && $out == *samples* && $out == *view* ]] ||
    fail "--help: status $status, output: $out"
for sub in render samples view; do
    run "$sub" --help
    [[ $status == 0 && $out == *--incident* && $out == *--param* && $out == *"[0, 90]"* ]] ||
        fail "$sub --help: status $status"
done
run render --help
[[ $out == *--sweep* && $out == *--panel* ]] || fail "render --help lacks --sweep or --panel"
run --version
[[ $status == 0 && $out =~ ^lobescope-cli\ [0-9] ]] || fail "--version: status $status, '$out'"

# --- bad inputs: one row each, "ARGS|STATUS|KEY WORDS" (words separated by ';') ---
# Every row writes to $tmp/t/out.*, which must not exist afterwards; rows marked "user" run as
# nobody, for whom $tmp/ro is not writable.
head -c 100 /dev/zero >"$tmp/short.binary"
o=$tmp/t/out
rows=(
    "samples --plot cut --incident abc -o $o.csv|2|--incident;[0, 90]"
    "samples --plot cut --incident '' -o $o.csv|2|--incident;[0, 90]"
    "samples --plot cut --incident 1e400 -o $o.csv|2|--incident;[0, 90]"
    "samples --plot cut --incident nan -o $o.csv|2|--incident;[0, 90]"
    "samples --plot cut --incident inf -o $o.csv|2|--incident;[0, 90]"
    "samples --plot cut --incident 0x10 -o $o.csv|2|--incident;[0, 90]"
    "samples --plot cut --incident 91 -o $o.csv|2|--incident;outside;[0, 90]"
    "samples --plot cut --cone 0 -o $o.csv|2|--cone;[1, 90]"
    "samples --plot cut --scale 0.0000001 -o $o.csv|2|--scale;[1e-06, 1e+06] or auto"
    "samples --plot cut --scale 3.4e38 -o $o.csv|2|--scale;[1e-06, 1e+06] or auto"
    "samples --plot cut --tilt 10 -o $o.csv|2|--tilt;[-150, -1]"
    "samples --plot cut --distance 0.1 -o $o.csv|2|--distance;[0.5, 10]"
    "samples --plot cut --model blinn -o $o.csv|2|--model;lambert|phong|cook-torrance|oren-nayar"
    "samples --plot cut --param q=1 -o $o.csv|2|--param;no parameter;Kd, Ks, n"
    "samples --plot cut --param Ks=0.5 -o $o.csv|2|--param;Ks;1 - Kd"
    "samples --plot cut --model cook-torrance --param Fo=1 -o $o.csv|2|--param;Fo;0.999998"
    "samples --plot cut --view side -o $o.csv|2|--view;plots|3d"
    "samples --plot cut --lobe x -o $o.csv|2|--lobe;both|wire|solid"
    "samples --plot globe -o $o.csv|2|--plot;cut|cylinder|disk|halfdiff|slice|polar|sphere|lobe"
    "samples --plot lobe --format stl -o $o.obj|2|--format;obj or ply"
    "samples --plot cut --format obj -o $o.csv|2|--format;csv"
    "samples -o $o.csv|2|--plot"
    "samples --plot cut --frobnicate -o $o.csv|2|frobnicate"
    "bogus|2|unknown subcommand;render"
    "render --size 1023x512 -o $o.png|2|--size;even"
    "samples --plot cut --azimuth nan|2|--azimuth 'nan';not a finite decimal number;any finite number"
    "samples --plot disk --azimuth 1e39|2|--azimuth '1e39';any finite number"
    "render --azimuth west -o $o.png|2|--azimuth 'west';not a finite decimal number"
    "render --size 10x10 -o $o.png|2|--size;[64, 8192]"
    "render --panel top -o $o.png|2|--panel;left|right"
    "render|2|--output"
    "render --sweep incident=0:90 -o $tmp/t|2|--sweep;NAME=FROM:TO:STEP"
    "render --sweep colour=0:1:1 -o $tmp/t|2|--sweep;cannot sweep"
    "render --sweep incident=80:100:10 -o $tmp/t|2|--sweep;incident;[0, 90]"
    "render --sweep cone=10:20:10 --cone 5 -o $tmp/t|2|--sweep;--cone"
    "render --sweep incident=0:90:10 -o $tmp/missing/frames|1|$tmp/missing/frames;No such file or directory"
    "render --sweep incident=0:90:10 -o $tmp/short.binary|1|$tmp/short.binary;Not a directory"
    "samples --plot cut -o $tmp/missing/out.csv|1|$tmp/missing/out.csv;No such file or directory"
    "render -o $tmp/missing/out.png|1|$tmp/missing/out.png;No such file or directory"
    "samples --plot cut -o $tmp/t|1|$tmp/t;Is a directory"
    "samples --plot cut -o /dev/full|1|/dev/full;No space left on device"
    "render --format png -o /dev/full|1|/dev/full;No space left on device"
    "samples --plot lobe --format obj -o /dev/full|1|/dev/full;No space left on device"
    "samples --plot cut --compare-model blinn -o $o.csv|2|--compare-model;lambert|phong|cook-torrance|oren-nayar"
    "samples --plot cut --compare-param n=2 -o $o.csv|2|--compare-param;needs --compare-model"
    "samples --plot cut --compare-model phong --compare-param n=-1 -o $o.csv|2|--compare-param;n;[0, 16777216]"
    "samples --plot cut --compare-param Ks=0.6 --compare-model phong -o $o.csv|2|--compare-param;Ks;1 - Kd"
    "samples --plot cut --compare-model lambert --compare-param n=2 -o $o.csv|2|--compare-param;no parameter;Kd"
    "samples --plot cut --compare-model phong --compare-merl $tmp/short.binary -o $o.csv|2|--compare-model;--compare-merl"
    "samples --plot cut --compare-channel r -o $o.csv|2|--compare-channel;needs --compare-merl"
    "samples --plot cut --compare-merl $tmp/short.binary --compare-channel x -o $o.csv|2|--compare-channel;lum|r|g|b"
    "samples --plot cut --compare-merl $tmp/short.binary -o $o.csv|1|short.binary"
    "render --compare-merl $tmp/missing.binary -o $o.png|1|missing.binary;No such file"
    "samples --plot cut --weight cos -o $o.csv|2|--weight;none|cos-out|cos-in"
    "samples --plot cut --log=3 -o $o.csv|2|log;flag"
    "samples --plot cut --log --log -o $o.csv|2|--log;At Most 1"
    "samples --plot lobe --compare-model phong -o $o.obj|2|--plot lobe;material B"
    # The format follows the file's name; the sampling options go with their plots.
    "samples --plot lobe -o $o.stl|2|.stl;.obj or .ply"
    "samples --plot lobe -o $o|2|no extension;--format"
    "samples --plot lobe --format ply -o $o.obj|2|--format 'ply';disagrees;.obj"
    "samples --plot lobe --normals flat -o $o.obj|2|--normals;surface|direction"
    "samples --plot lobe --up x -o $o.obj|2|--up;z|y"
    "samples --plot cut --step 0.001 -o $o.csv|2|--step;[0.01, 90]"
    "samples --plot cylinder --step 91 -o $o.csv|2|--step;[0.01, 90]"
    "samples --plot cut --step 1e-1x -o $o.csv|2|--step;[0.01, 90]"
    "samples --plot disk --cells 0 -o $o.csv|2|--cells;[1, 1000]"
    "samples --plot disk --cells 1001 -o $o.csv|2|--cells;[1, 1000]"
    "samples --plot disk --step 1 -o $o.csv|2|--step;cut, cylinder and polar"
    "samples --plot halfdiff --step 1 -o $o.csv|2|--step;cut, cylinder and polar"
    "samples --plot halfdiff --cells 10 -o $o.csv|2|--cells;disk, slice and sphere"
    "samples --plot sphere --cells 0 -o $o.csv|2|--cells;[1, 2048]"
    "samples --plot sphere --cells 2049 -o $o.csv|2|--cells;[1, 2048]"
    "samples --plot sphere --step 1 -o $o.csv|2|--step;cut, cylinder and polar"
    "samples --plot sphere --exposure 20.5 -o $o.csv|2|--exposure '20.5';outside;[-20, 20]"
    "render --view sphere --exposure -21 -o $o.png|2|--exposure '-21';outside;[-20, 20]"
    "render --view sphere --exposure x -o $o.png|2|--exposure 'x';not a finite decimal number;[-20, 20]"
    "render --view sphere --exposure nan -o $o.png|2|--exposure;[-20, 20]"
    "samples --plot slice --cells 1001 -o $o.csv|2|--cells;[1, 1000]"
    "samples --plot halfdiff --theta-d 95 -o $o.csv|2|--theta-d '95';outside;[0, 90]"
    "samples --plot halfdiff --theta-h -1 -o $o.csv|2|--theta-h '-1';[0, 90]"
    "samples --plot slice --phi-d 181 -o $o.csv|2|--phi-d '181';[0, 180]"
    "samples --plot slice --phi-d x -o $o.csv|2|--phi-d 'x';not a finite decimal number;[0, 180]"
    "render --theta-h-axis log -o $o.png|2|--theta-h-axis 'log';sqrt|linear"
    "render --colormap jet -o $o.png|2|--colormap 'jet';grey|viridis"
    "render --view globe -o $o.png|2|--view 'globe';plots|3d|halfdiff|slice|polar|sphere"
    "samples --plot cut --cells 10 -o $o.csv|2|--cells;disk"
    "samples --plot cut --up y -o $o.csv|2|--up;lobe"
    "render -o $o.jpg|2|.jpg;.png"
    "render -o $o|2|no extension;--format"
    "render --format jpg -o $o.png|2|--format;png"
    "user samples --plot cut -o $tmp/ro/out.csv|1|$tmp/ro/out.csv;Permission denied"
    "user render -o $tmp/ro/out.png|1|$tmp/ro/out.png;Permission denied"
)
check_bad_inputs "${rows[@]}"
[[ ! -e $tmp/missing ]] || fail "a bad input made $tmp/missing"
# Standard output on a full disk.
env -u DISPLAY "$bin" samples --plot disk >/dev/full 2>"$tmp/err"
status=$?
[[ $status == 1 && $(cat "$tmp/err") == *"No space left on device"* ]] ||
    fail "samples to a full standard output: status $status, $(cat "$tmp/err")"

# --- samples ---
run samples --plot cut
[[ $status == 0 ]] || fail "samples --plot cut: status $status, $err"
[[ $(head -1 <<<"$out") == "angle_deg,x,y,z,value" ]] || fail "cut header: $(head -1 <<<"$out")"
[[ $(wc -l <<<"$out") == 92 ]] || fail "cut: $(wc -l <<<"$out") lines, not 1 + 91"
[[ $(sed -n 2p <<<"$out") == -90,* && $(tail -1 <<<"$out") == 90,* ]] || fail "cut rows run -90 to 90"
# Lambert's value is Kd / pi in every direction: 0.6 / pi, as the nearest float prints shortest.
run samples --plot cylinder --model lambert
[[ $(wc -l <<<"$out") == 361 ]] || fail "cylinder: $(wc -l <<<"$out") lines, not 1 + 360"
[[ $(tail -n +2 <<<"$out" | cut -d, -f5 | sort -u) == 0.19098593 ]] ||
    fail "Lambert's cylinder values are not all 0.6 / pi"
# The half/difference tables: a row per sample with its own angles, both curves in one table.
run samples --plot halfdiff --model lambert --theta-d 20 --theta-h 10 --phi-d 0
[[ $status == 0 && $(head -1 <<<"$out") == theta_h_deg,theta_d_deg,phi_d_deg,value ]] ||
    fail "halfdiff: status $status, header $(head -1 <<<"$out")"
[[ $(wc -l <<<"$out") == 183 ]] || fail "halfdiff: $(wc -l <<<"$out") lines, not 1 + 2 x 91"
# Lambert is 0.6 / pi wherever both directions are above the horizon: in the plane phi_d = 0
# the light lies at theta_h + theta_d, so the theta_h curve at theta_d 20 ends at 70 and the
# theta_d curve at theta_h 10 at 80.
[[ $(sed -n 2p <<<"$out") == 0,20,0,0.19098593 && $(sed -n 71p <<<"$out") == 69,20,0,0.19098593 &&
    $(sed -n 72p <<<"$out") == 70,20,0,0 && $(sed -n 92p <<<"$out") == 90,20,0,0 ]] ||
    fail "halfdiff theta_h rows: $(sed -n '2p;71p;72p;92p' <<<"$out")"
[[ $(sed -n 93p <<<"$out") == 10,0,0,0.19098593 && $(sed -n 172p <<<"$out") == 10,79,0,0.19098593 &&
    $(sed -n 173p <<<"$out") == 10,80,0,0 ]] ||
    fail "halfdiff theta_d rows: $(sed -n '93p;172p;173p' <<<"$out")"
run samples --plot slice --cells 3 --theta-h-axis linear --compare-model phong
[[ $status == 0 && $(head -1 <<<"$out") == theta_h_deg,theta_d_deg,phi_d_deg,value_a,value_b ]] ||
    fail "slice: status $status, header $(head -1 <<<"$out")"
cells="15,15 45,15 75,15 15,45 45,45 75,45 15,75 45,75 75,75 "
[[ $(tail -n +2 <<<"$out" | cut -d, -f1,2 | tr '\n' ' ') == "$cells" ]] ||
    fail "slice cells: $(tail -n +2 <<<"$out" | cut -d, -f1,2 | tr '\n' ' ')"
# The sphere: one row per pixel centre inside the disk, Lambert's 0.6 / pi times the cosine, which
# is nz with the light along the view; exposure 1 doubles every value, and the ends of its range
# are taken.
run samples --plot sphere --model lambert --incident 0 --cells 4
[[ $status == 0 && $(head -1 <<<"$out") == px,py,nx,ny,nz,value && $(wc -l <<<"$out") == 13 ]] ||
    fail "sphere: status $status, $(wc -l <<<"$out") lines, header $(head -1 <<<"$out")"
awk -F, 'NR > 1 { d = $6 - 0.19098593 * $5; if (d > 1e-6 || d < -1e-6) bad = 1 } END { exit bad }' \
    <<<"$out" || fail "sphere: Lambert's values are not Kd / pi cos"
sphere0=$out
run samples --plot sphere --model lambert --incident 0 --cells 4 --exposure 1
paste -d, <(tail -n +2 <<<"$sphere0") <(tail -n +2 <<<"$out") |
    awk -F, '{ d = $12 - 2 * $6; if (d > 1e-6 || d < -1e-6) bad = 1 } END { exit bad }' ||
    fail "sphere: exposure 1 does not double the values"
for ev in -20 20; do
    run samples --plot sphere --cells 2 --exposure $ev
    [[ $status == 0 ]] || fail "sphere --exposure $ev: status $status"
done
run samples --plot sphere --cells 3 --compare-model ggx
[[ $(head -1 <<<"$out") == px,py,nx,ny,nz,value_a,value_b ]] || fail "sphere B: $(head -1 <<<"$out")"
run render --view sphere --exposure 2 --compare-model lambert -o "$tmp/sphere.png"
[[ $status == 0 && -s $tmp/sphere.png ]] || fail "render --view sphere: status $status"
run samples --plot polar --step 5
polar=$out
run samples --plot cut --step 5
[[ $polar == "$out" ]] || fail "the polar samples are not the cut's"
run samples --plot disk --size 512x256
[[ $status == 0 && $(head -1 <<<"$out") == px,py,theta_rad,phi_rad,x,y,z,value ]] ||
    fail "disk: status $status, header $(head -1 <<<"$out")"
# With no display option the samples are the bytes they were before material B and the weights
# existed (the start state's checksums then), --azimuth 180 the same bytes as none. The disk's
# lower half since carries its own directions (y < 0), not the mirrored ones of the upper half.
for want in cut:f56a969d52e3143c4f0bceb9d48d3b96 cylinder:b2bc33b8d9d59f451be636f150a44d4b \
    disk:17451b83d2838260765b085719b09473; do
    run samples --plot "${want%%:*}" --azimuth 180
    [[ $(md5sum <"$tmp/out" | cut -d' ' -f1) == "${want#*:}" ]] ||
        fail "samples --plot ${want%%:*} --azimuth 180 differs from the start state's bytes"
    run samples --plot "${want%%:*}"
    [[ $(md5sum <"$tmp/out" | cut -d' ' -f1) == "${want#*:}" ]] ||
        fail "samples --plot ${want%%:*} without display options changed its bytes"
done
# The default azimuth is the viewer's light: the same pixels, byte for byte, in both halves (the
# files differ only in the command line they carry).
for view in plots 3d; do
    run render --view "$view" -o "$tmp/az-none.png"
    run render --view "$view" --azimuth 180 -o "$tmp/az-180.png"
    [[ $(pixels "$tmp/az-none.png") == $(pixels "$tmp/az-180.png") ]] ||
        fail "render --view $view --azimuth 180 differs"
    run render --view "$view" --azimuth 120 -o "$tmp/az-120.png"
    [[ $(pixels "$tmp/az-none.png") != $(pixels "$tmp/az-120.png") ]] ||
        fail "render --view $view --azimuth 120 unchanged"
done
# A material B adds a column: value_a and value_b.
run samples --plot cylinder --model lambert --compare-model lambert --compare-param Kd=0.3
[[ $(head -1 <<<"$out") == azimuth_deg,x,y,z,value_a,value_b ]] || fail "compare header: $(head -1 <<<"$out")"
[[ $(tail -n +2 <<<"$out" | cut -d, -f5,6 | sort -u) == 0.19098593,0.09549297 ]] ||
    fail "Lambert 0.6 against Lambert 0.3: not 0.6 / pi and 0.3 / pi in every row"
# The file holds what standard output gets.
run samples --plot cut --model cook-torrance --param m=0.2 --incident 60
cp "$tmp/out" "$tmp/stdout.csv"
env -u DISPLAY "$bin" samples --plot cut --model cook-torrance --param m=0.2 \
    --incident 60 -o "$tmp/t/cut.csv" 2>/dev/null || fail "samples -o: status $?"
cmp -s "$tmp/stdout.csv" "$tmp/t/cut.csv" || fail "samples -o differs from standard output"
rm -f "$tmp/t/cut.csv"
# The name chooses the format, in any case; --format names it where the name cannot.
for name in lobe.obj lobe.ply lobe.OBJ; do
    run samples --plot lobe -o "$tmp/t/$name"
    [[ $status == 0 ]] || fail "lobe $name: status $status, $err"
done
run samples --plot lobe --format ply -o "$tmp/t/lobe"
[[ $(head -1 "$tmp/t/lobe.ply") == ply && $(head -1 "$tmp/t/lobe") == ply ]] || fail "lobe.ply is not PLY"
[[ $(head -1 "$tmp/t/lobe.obj") == "#"* ]] || fail "lobe.obj is not OBJ"
cmp -s "$tmp/t/lobe.obj" "$tmp/t/lobe.OBJ" || fail "lobe.OBJ is not the OBJ"
faces=$(grep -c '^f ' "$tmp/t/lobe.obj")
[[ $faces == 2830 ]] || fail "the start lobe as OBJ has $faces faces, not 2830"
grep -q "^element face $faces\$" "$tmp/t/lobe.ply" || fail "the PLY's face count is not the OBJ's"
# Shared corners: 1495 distinct points for the 8490 corners of the triangles.
[[ $(grep -c '^v ' "$tmp/t/lobe.obj") == 1495 ]] || fail "the OBJ does not share its vertices"
# CSV takes any name.
run samples --plot cut -o "$tmp/t/cut.txt"
[[ $status == 0 && $(head -1 "$tmp/t/cut.txt") == angle_deg,* ]] || fail "CSV into cut.txt: $err"
rm -f "$tmp/t"/lobe* "$tmp/t/cut.txt"

# --- pictures with DISPLAY unset ---
run render -o "$tmp/t/a.png"
[[ $status == 0 ]] || fail "render: status $status, $err"
[[ $(identify -format '%m %wx%h' "$tmp/t/a.png" 2>/dev/null) == "PNG 1024x512" ]] ||
    fail "render did not write a 1024x512 PNG"
run render --panel right --size 800x400 -o "$tmp/t/b.png"
[[ $(identify -format '%wx%h' "$tmp/t/b.png" 2>/dev/null) == 400x400 ]] || fail "--panel right"
mkdir "$tmp/sweep"
run render --sweep cut=-90:90:45 -o "$tmp/sweep"
[[ $status == 0 ]] || fail "sweep: status $status, $err"
# Listed in name order, the pictures come in the sweep's order.
want="cut-000_-90.png cut-001_-45.png cut-002_0.png cut-003_45.png cut-004_90.png"
[[ $(ls -A "$tmp/sweep" | xargs) == "$want" ]] || fail "sweep files: $(ls -A "$tmp/sweep" | xargs)"
[[ $(pixels "$tmp/sweep/cut-002_0.png") == $(pixels "$tmp/t/a.png") ]] ||
    fail "the sweep's cut 0 is not the default picture"
[[ $(pixels "$tmp/sweep/cut-003_45.png") == $(pixels "$tmp/t/a.png") ]] &&
    fail "the sweep's cut 45 is the default picture"
[[ $(identify -format '%[lobescope-cli command]' "$tmp/sweep/cut-003_45.png") == *"--cut 45"* ]] ||
    fail "the sweep's picture does not carry its step's state"

# Each picture carries the command line that draws it again, and the program's version: drawn
# again from the picture, or from the line in a shell, it is the same file.
mkdir "$tmp/it's here" "$tmp/pic"
p=$tmp/pic
run tabulate --model phong --param n=50 -o "$tmp/it's here/phong.binary"
[[ $status == 0 ]] || fail "tabulate for the pictures: $err"
version=$(env -u DISPLAY "$bin" --version | cut -d' ' -f2)
states=(
    ""
    "--model cook-torrance --param m=0.2 --param Fo=0.5 --incident 60 --panel right"
    "--compare-model phong --compare-param n=500 --weight cos-in --log --view 3d --lobe wire"
    "--merl '$tmp/it'\\''s here/phong.binary' --channel g --size 640x320 --scale 2.5"
)
for args in "${states[@]}"; do
    eval "run render $args -o $p/a.png"
    [[ $status == 0 ]] || fail "render $args: $err"
    line=$(identify -format '%[lobescope-cli command]' "$p/a.png")
    [[ $line == "lobescope-cli render "* ]] || fail "render $args: the picture carries '$line'"
    [[ $(identify -format '%[Software]' "$p/a.png") == "lobescope-cli $version" ]] ||
        fail "render $args: no program and version in the picture"
    run render --from-png "$p/a.png" -o "$p/b.png"
    [[ $status == 0 ]] || fail "render --from-png ($args): $err"
    cmp -s "$p/a.png" "$p/b.png" || fail "render --from-png ($args) is not the same picture"
    eval "env -u DISPLAY \"\$bin\" ${line#lobescope-cli } -o \"\$p/c.png\"" ||
        fail "the picture's line does not run: $line"
    cmp -s "$p/a.png" "$p/c.png" || fail "the picture's line ($line) draws another picture"
done
printf 'not a picture' >"$p/x.png"
convert -size 8x8 xc:gray "$p/plain.png"
rm -f "$tmp/t"/*.png
check_bad_inputs \
    "render --from-png $p/a.png --incident 3 -o $o.png|2|--from-png;state options" \
    "render --from-png $p/a.png --panel left -o $o.png|2|--from-png;--panel" \
    "render --from-png $p/a.png|2|--output" \
    "render --from-png $p/missing.png -o $o.png|1|missing.png;No such file" \
    "render --from-png $p/x.png -o $o.png|1|x.png;not a PNG" \
    "render --from-png $p/plain.png -o $o.png|1|plain.png;not drawn by render"

# view without a display fails cleanly.
run view
[[ $status == 1 && $err == *DISPLAY* ]] || fail "view without DISPLAY: status $status, $err"

finish cli_test
