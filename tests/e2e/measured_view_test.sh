#!/usr/bin/env bash
# lobescope-cli view --merl under the current X display: the measured model is shown at start,
# the digit keys change nothing on it, and w cycles Lambert, Phong, Cook-Torrance, Oren-Nayar
# and back to it. Each window is compared pixel for pixel with lobescope-cli render of the same
# state without a display.
# Usage: measured_view_test.sh PATH/TO/lobescope-cli PATH/TO/merl_synth
set -uo pipefail

cli=$(realpath "$1")
synth=$(realpath "$2")
bin=$cli
# shellcheck source=tests/e2e/viewer_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.sh"
[[ -n "${DISPLAY:-}" ]] || fail "DISPLAY is not set; run under an X server (scripts/test starts one)"
# The window is found by title: a viewer the test before ended may take a moment to go.
for ((i = 0; i < 50; i++)); do
    others=$(xdotool search --name Lobescope 2>/dev/null) || others=""
    [[ -z $others ]] && break
    sleep 0.1
done
[[ -z $others ]] || fail "a window titled Lobescope is already open on $DISPLAY: $others"

file=$tmp/cook.binary
"$synth" cook 0.3 0.05 0.2 "$file" || fail "merl_synth could not write $file"

sum() {
    convert "$1" -depth 8 rgb:- | md5sum | cut -d' ' -f1
}
rendered() {
    env -u DISPLAY "$cli" render "$@" -o "$tmp/render.png" 2>"$tmp/render.log" ||
        fail "render $*: $(cat "$tmp/render.log")"
    sum "$tmp/render.png"
}
measured=$(rendered --merl "$file")
declare -A want=(
    [measured]=$measured
    [lambert]=$(rendered --model lambert)
    [phong]=$(rendered --model phong)
    [cook-torrance]=$(rendered --model cook-torrance)
    [oren-nayar]=$(rendered --model oren-nayar)
)
[[ ${want[measured]} != "${want[cook-torrance]}" ]] || fail "the measured picture is the model's"

cd "$tmp" || fail "no temporary directory"
"$cli" view --merl "$file" >"$tmp/viewer.log" 2>&1 &
pid=$!
win=$(timeout 15 xdotool search --sync --onlyvisible --name Lobescope) ||
    fail "no visible window titled Lobescope within 15 s from lobescope-cli view --merl"

# The window shows the state NAME within five seconds.
expect() {
    local i
    for ((i = 0; i < 50; i++)); do
        shot viewer
        [[ $(sum "$tmp/viewer.ppm") == "${want[$1]}" ]] && return 0
        sleep 0.1
    done
    failures=$((failures + 1))
    echo "FAIL: $2: the window is not render's picture of $1" >&2
}

failures=0
expect measured "at start"
for key in 1 2 3 alt+1 alt+2; do press "$key"; done
expect measured "after the digit keys"
n=0
for model in lambert phong cook-torrance oren-nayar measured lambert; do
    press w
    n=$((n + 1))
    expect "$model" "after $n presses of w"
done
quit_viewer
((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "view --merl: the measured model at start and in the model cycle"
