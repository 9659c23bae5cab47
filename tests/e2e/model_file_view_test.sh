#!/usr/bin/env bash
# lobescope-cli view --model-file under the current X display, the file rewritten while the
# window is open: the window (read back from the X server) turns into render's picture of the
# new text, keeping a parameter the digit key changed; a rewrite with an error keeps that
# picture above the info block's notice line and shows the error there; mending the file brings
# the new model and takes the notice away.
# Usage: model_file_view_test.sh PATH/TO/lobescope-cli
set -uo pipefail

cli=$(realpath "$1")
bin=$cli
# shellcheck source=tests/e2e/viewer_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.sh"
[[ -n "${DISPLAY:-}" ]] || fail "DISPLAY is not set; run under an X server (scripts/test starts one)"
expect_no_other_window

# Two models with the same parameter: a Lambertian one and a limb-darkened one.
first='name Lobe
param Kd 0.5 0 1 0.01 reflectance
fr = Kd / pi'
second='name Lobe
param Kd 0.5 0 1 0.01 reflectance
param k 1.6 1 3 0.1 exponent
fr = Kd * (k + 1) / (2 * pi) * (cos_l * cos_v)^(k - 1)'
broken='name Lobe
param Kd 0.5 0 1 0.01 reflectance
fr = Kd * cos_x'
third='name Lobe
param Kd 0.5 0 1 0.01 reflectance
fr = 2 * Kd / pi * cos_l'

# The picture above the notice line, which lies 50 to 65 pixels above the bottom.
top() {
    convert "$1" -crop 1024x440+0+0 +repage -depth 8 rgb:- | md5sum | cut -d' ' -f1
}
rendered() {
    local text=$1
    shift
    printf '%s\n' "$text" >"$tmp/copy.lbm"
    env -u DISPLAY "$cli" render --model-file "$tmp/copy.lbm" "$@" -o "$tmp/render.png" \
        2>"$tmp/render.log" || fail "render: $(cat "$tmp/render.log")"
}
rendered "$first" --param Kd=0.51
cp "$tmp/render.png" "$tmp/first.png"
rendered "$second" --param Kd=0.51
cp "$tmp/render.png" "$tmp/second.png"
rendered "$third" --param Kd=0.51
cp "$tmp/render.png" "$tmp/third.png"
[[ $(picture_sum "$tmp/first.png") != $(picture_sum "$tmp/second.png") ]] || fail "the two models draw alike"

file=$tmp/lobe.lbm
printf '%s\n' "$first" >"$file"
"$cli" view --model-file "$file" >"$tmp/viewer.log" 2>&1 &
pid=$!
win=$(timeout 15 xdotool search --sync --onlyvisible --name Lobescope) ||
    fail "no visible window titled Lobescope within 15 s from lobescope-cli view --model-file"

failures=0
# Screenshots until CHECK (picture_sum or top) of the window equals that of the picture WANT, for up to
# five seconds.
expect() {
    local check=$1 want=$2 what=$3 i
    for ((i = 0; i < 50; i++)); do
        shot viewer
        [[ $($check "$tmp/viewer.ppm") == $($check "$want") ]] && return 0
        sleep 0.1
    done
    failures=$((failures + 1))
    echo "FAIL: $what" >&2
}

press 1  # Kd 0.5 -> 0.51, a value the reload must keep
expect picture_sum "$tmp/first.png" "the window is not the file's picture at Kd 0.51"
printf '%s\n' "$second" >"$file"
expect picture_sum "$tmp/second.png" "after the rewrite the window is not the new model's picture"

printf '%s\n' "$broken" >"$file"
sleep 1
shot viewer
cp "$tmp/viewer.ppm" "$tmp/broken.ppm"
[[ $(top "$tmp/broken.ppm") == $(top "$tmp/second.png") ]] ||
    { failures=$((failures + 1)); echo "FAIL: an erroneous rewrite changed the picture" >&2; }
[[ $(picture_sum "$tmp/broken.ppm") != $(picture_sum "$tmp/second.png") ]] ||
    { failures=$((failures + 1)); echo "FAIL: an erroneous rewrite shows no error line" >&2; }
expect_alive "the erroneous rewrite"

printf '%s\n' "$third" >"$file"
expect picture_sum "$tmp/third.png" "after mending the file the window is not the mended model's picture"
quit_viewer
((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "view --model-file: rewrites reloaded, an error kept the last good model and showed it"
