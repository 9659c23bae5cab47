#!/usr/bin/env bash
# Drives the real viewer under the current X display the way a user would: finds its window,
# checks title, size and position, presses keys and drags the mouse, and quits with Escape.
# Usage: viewer_test.sh PATH_TO_LOBESCOPE
set -uo pipefail

bin=${1:?usage: viewer_test.sh PATH_TO_LOBESCOPE}
[[ $bin == /* ]] || bin="$PWD/$bin"  # the viewer runs from a scratch directory
# shellcheck source=tests/e2e/viewer_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.sh"

start_viewer
# The first frame shows the plots and the disk: a window of a single colour means nothing drew.
blank start && fail "the first frame is a single colour: nothing was drawn"

# Expects PART of the next picture, NAME, to differ from REF after a key or a drag.
expect_change() {
    wait_shot "$1" "$2" "$3" differ || fail "$4"
}

# --- x swaps the left half between the two plots and the 3D view, twice gives the start back ---
press x
expect_change view3d start left "x did not change the left half"
[[ $(part view3d right) == $(part start right) ]] || fail "x changed the right half"
press x
wait_shot back start all same || fail "x pressed twice does not give the first picture back"

# --- w changes the model; Alt+1 steps its first parameter down and 1 steps it back up ---
press w
expect_change model back right "w did not change the right half"
press alt+1
expect_change lower model right "Alt+1 did not change the parameter line"
press 1
# Back to the same picture only if Alt made the first step negative (0.6 - 0.01 + 0.01 is 0.6
# again in float); without Alt both steps would go up.
wait_shot raised model all same || fail "Alt+1 then 1 does not give the picture before them back"

# --- mouse drags: left button turns the 3D view, right button tilts the light ---
press x
expect_change before_drag model left "x did not show the 3D view again"
xdo mousemove --window "$win" 250 250
xdo mousedown 1
xdo mousemove_relative -- 40 30
xdo mousemove_relative -- 20 -10
xdo mouseup 1
expect_alive "a drag with the left button"
expect_change after_drag before_drag left "a left drag did not turn the 3D view"
xdo mousedown 3
xdo mousemove_relative -- 0 25
xdo mouseup 3
expect_alive "a drag with the right button"

quit_viewer
echo "PASS"
