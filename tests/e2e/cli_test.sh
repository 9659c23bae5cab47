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
    "samples --plot sphere -o $o.csv|2|--plot;cut|cylinder|disk|lobe"
    "samples --plot lobe --format stl -o $o.obj|2|--format;obj or ply"
    "samples --plot cut --format obj -o $o.csv|2|--format;csv"
    "samples -o $o.csv|2|--plot"
    "samples --plot cut --frobnicate -o $o.csv|2|frobnicate"
    "bogus|2|unknown subcommand;render"
    "render --size 1023x512 -o $o.png|2|--size;even"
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
    "render -o /dev/full|1|/dev/full;No space left on device"
    "samples --plot lobe -o /dev/full|1|/dev/full;No space left on device"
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
run samples --plot disk --size 512x256
[[ $status == 0 && $(head -1 <<<"$out") == px,py,theta_rad,phi_rad,x,y,z,value ]] ||
    fail "disk: status $status, header $(head -1 <<<"$out")"
# With no display option the samples are the bytes they were before material B and the weights
# existed (the start state's checksums then).
for want in cut:f56a969d52e3143c4f0bceb9d48d3b96 cylinder:b2bc33b8d9d59f451be636f150a44d4b \
    disk:a8a9c1f2418fb2f734f43f6f0ade8730 lobe:d4042a2132755087dc79b50583e8c193; do
    run samples --plot "${want%%:*}"
    [[ $(md5sum <"$tmp/out" | cut -d' ' -f1) == "${want#*:}" ]] ||
        fail "samples --plot ${want%%:*} without display options changed its bytes"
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
for format in obj ply; do
    run samples --plot lobe --format "$format" -o "$tmp/t/lobe.$format"
    [[ $status == 0 ]] || fail "lobe $format: status $status, $err"
done
faces=$(grep -c '^f ' "$tmp/t/lobe.obj")
[[ $faces == 2830 ]] || fail "the start lobe as OBJ has $faces faces, not 2830"
grep -q "^element face $faces\$" "$tmp/t/lobe.ply" || fail "the PLY's face count is not the OBJ's"
rm -f "$tmp/t"/lobe.*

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
cmp -s "$tmp/sweep/cut-002_0.png" "$tmp/t/a.png" || fail "the sweep's cut 0 is not the default picture"
cmp -s "$tmp/sweep/cut-003_45.png" "$tmp/t/a.png" && fail "the sweep's cut 45 is the default picture"

# view without a display fails cleanly.
run view
[[ $status == 1 && $err == *DISPLAY* ]] || fail "view without DISPLAY: status $status, $err"

finish cli_test
