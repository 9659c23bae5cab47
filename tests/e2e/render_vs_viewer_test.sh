#!/usr/bin/env bash
# render against the real viewer: for each state of a table the viewer is started under the
# current X display and driven there by keys and drags, and its window, read from the X server,
# must equal pixel for pixel the picture lobescope-cli render draws, without a display, for the
# same state given as options.
# Usage: render_vs_viewer_test.sh PATH/TO/lobescope PATH/TO/lobescope-cli
set -uo pipefail

bin=$(realpath "$1")
cli=$(realpath "$2")
# shellcheck source=tests/e2e/viewer_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.sh"
[[ -x "$cli" ]] || fail "no companion program at $cli"

# Each row: NAME|ACTIONS|OPTIONS. ACTIONS, done in order on the viewer:
#   key:K:N          the key K pressed N times (xdotool key names)
#   drag:B:MOD:DX:DY button B (1 left, 3 right) held with MOD (none, shift, ctrl) while the
#                    pointer moves by DX, DY in one step from (300, 480)
# A row whose OPTIONS hold --size starts the viewer through lobescope-cli view with that size
# alone: the viewer's window keeps the layout of the size it was made with (resizing it changes
# nothing it draws), so a larger layout is only reached that way; its keys and drags follow.
rows=(
    "start||"
    "lambert|key:w:3|--model lambert"
    "cook-torrance|key:w:1|--model cook-torrance"
    "oren-nayar|key:w:2|--model oren-nayar"
    "phong parameters|key:1:5 key:alt+2:3 key:3:2|--param Kd=0.65 --param Ks=0.04 --param n=54"
    "3d both|key:x:1|--view 3d"
    "3d wire|key:x:1 key:f:1|--view 3d --lobe wire"
    "3d solid|key:x:1 key:f:2|--view 3d --lobe solid"
    "3d turned and tilted|key:x:1 drag:1:none:60:-40|--view 3d --turn 30 --tilt -65"
    # 1.7 - 20 / 20 in the viewer's arithmetic: the float just above 0.7.
    "3d closer|key:x:1 drag:1:shift:0:20|--view 3d --distance 0.70000005"
    "incident 0|key:equal:30|--incident 0"
    "incident 90|key:plus:60|--incident 90"
    "cone 90|key:z:60|--cone 90"
    "cut 90|key:s:90|--cut 90"
    "cut -90|key:q:90|--cut -90"
    "scale 10|drag:3:shift:0:-450|--scale 10"
    "3d scale 10|key:x:1 drag:3:shift:0:-450|--view 3d --scale 10"
    "larger window||--size 1060x600"
    "larger 3d window|key:x:1 key:plus:20|--view 3d --incident 50 --size 1060x600"
)

act() {
    local kind a b c d keys i
    IFS=: read -r kind a b c d <<<"$1"
    case $kind in
    key)
        ((b > 0)) || return 0
        keys=()
        for ((i = 0; i < b; i++)); do keys+=("$a"); done
        xdo mousemove --window "$win" 300 250
        xdo key --delay 5 "${keys[@]}"
        ;;
    drag)
        xdo mousemove --window "$win" 300 480
        [[ $b == none ]] || xdo keydown "$b"
        xdo mousedown "$a"
        xdo mousemove_relative -- "$c" "$d"
        sleep 0.2
        xdo mouseup "$a"
        [[ $b == none ]] || xdo keyup "$b"
        ;;
    esac
    expect_alive "$1"
}

# The pixels alone, as 8-bit RGB: the two files' headers differ.
# As start_viewer, for lobescope-cli view --size SIZE: the window found by title, of that size,
# and a settled first frame.
start_sized_viewer() {
    cd "$tmp" || fail "no temporary directory"
    "$cli" view --size "$1" >"$tmp/viewer.log" 2>&1 &
    pid=$!
    win=$(timeout 15 xdotool search --sync --onlyvisible --name Lobescope) ||
        fail "no visible window titled Lobescope within 15 s from lobescope-cli view"
    local info
    info=$(timeout 10 xwininfo -id "$win") || fail "xwininfo could not read the window"
    [[ "$(sed -n 's/^ *Width: *//p' <<<"$info")x$(sed -n 's/^ *Height: *//p' <<<"$info")" == "$1" ]] ||
        fail "lobescope-cli view --size $1 made a window of another size"
    shot start
    for ((i = 0; i < 50; i++)); do
        sleep 0.2
        shot settled
        cmp -s "$tmp/settled.ppm" "$tmp/start.ppm" && break
        cp "$tmp/settled.ppm" "$tmp/start.ppm"
    done
}

sum() {
    convert "$1" -depth 8 rgb:- | md5sum | cut -d' ' -f1
}

failures=0
for row in "${rows[@]}"; do
    IFS='|' read -r name actions options <<<"$row"
    # shellcheck disable=SC2086 # the options are words
    env -u DISPLAY "$cli" render $options -o "$tmp/render.png" 2>"$tmp/render.log" ||
        fail "$name: render $options failed: $(cat "$tmp/render.log")"
    want=$(sum "$tmp/render.png")

    if [[ $options =~ --size\ ([0-9]+x[0-9]+) ]]; then
        start_sized_viewer "${BASH_REMATCH[1]}"
    else
        start_viewer
    fi
    for a in $actions; do act "$a"; done
    # The viewer redraws when idle: give it up to five seconds to show the state.
    same=false
    for ((i = 0; i < 50; i++)); do
        shot viewer
        [[ $(sum "$tmp/viewer.ppm") == "$want" ]] && same=true && break
        sleep 0.1
    done
    if [[ $same != true ]]; then
        diff=$(compare -metric AE "$tmp/viewer.ppm" "$tmp/render.png" null: 2>&1)
        echo "FAIL: $name: the window and render $options differ in $diff pixels" >&2
        failures=$((failures + 1))
    fi
    quit_viewer
done
((failures == 0)) || { echo "$failures of ${#rows[@]} states differ" >&2; exit 1; }
echo "render equals the viewer's window in ${#rows[@]} states"
