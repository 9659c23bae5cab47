#!/usr/bin/env bash
# lobescope-cli view --merl under the current X display: the measured model is shown at start,
# the digit keys change nothing on it, and w cycles Lambert, Phong, Cook-Torrance, Oren-Nayar,
# GGX, Blinn-Phong, Ward, Ashikhmin-Shirley, the principled material and back to it; on the
# companion's own models the digit keys step their declared parameters. Each window is compared
# pixel for pixel with lobescope-cli render of the same state without a display.
# Usage: measured_view_test.sh PATH/TO/lobescope-cli PATH/TO/merl_synth
set -uo pipefail

cli=$(realpath "$1")
synth=$(realpath "$2")
bin=$cli
# shellcheck source=tests/e2e/viewer_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.sh"
[[ -n "${DISPLAY:-}" ]] || fail "DISPLAY is not set; run under an X server (scripts/test starts one)"
expect_no_other_window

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
    [ggx]=$(rendered --model ggx)
    [blinn-phong]=$(rendered --model blinn-phong)
    [ward]=$(rendered --model ward)
    [ashikhmin-shirley]=$(rendered --model ashikhmin-shirley)
    [principled]=$(rendered --model principled)
    # Key 1 adds GGX's declared Kd step, 0.01 (0.6f + 0.01f is the float nearest 0.61); key 8 the
    # principled material's subsurface step, and Alt+8 takes it back to exactly 0.
    [ggx-kd]=$(rendered --model ggx --param Kd=0.61)
    [principled-subsurface]=$(rendered --model principled --param subsurface=0.01)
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
for model in lambert phong cook-torrance oren-nayar ggx blinn-phong ward ashikhmin-shirley \
    principled measured lambert; do
    press w
    n=$((n + 1))
    expect "$model" "after $n presses of w"
    if [[ $model == ggx ]]; then
        press 1
        expect ggx-kd "after key 1 on GGX"
    elif [[ $model == principled ]]; then
        press 8
        expect principled-subsurface "after key 8 on the principled material"
        press alt+8
        expect principled "after Alt+8 on the principled material"
    fi
done
quit_viewer
((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "view --merl: the measured model at start and in the model cycle"
