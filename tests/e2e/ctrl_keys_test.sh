#!/usr/bin/env bash
# Ctrl with a digit or a bracket, through the X server as a user types them. X turns Ctrl+3,
# Ctrl+Alt+3 and Ctrl+[ into the Escape character and most other Ctrl+digits into control
# characters; the viewer must do nothing for any of them (no parameter step, no exit), while a
# plain Escape still ends it with status 0.
# Usage: ctrl_keys_test.sh PATH_TO_LOBESCOPE
set -uo pipefail

bin=${1:?usage: ctrl_keys_test.sh PATH_TO_LOBESCOPE}
[[ $bin == /* ]] || bin="$PWD/$bin"
# shellcheck source=tests/e2e/viewer_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.sh"

start_viewer

# The picture after one step of the first parameter (Kd 0.60 -> 0.61 on the parameter line),
# and Alt+1 taking it back.
press 1
wait_shot one start right differ || fail "1 did not change the parameter line"
press alt+1
wait_shot back start all same || fail "Alt+1 did not take the step back"

# Each combination, then a plain 1: the keys reach the viewer in order, so once the picture
# shows exactly one step, the combination before it has been handled and stepped nothing.
combos=(ctrl+1 ctrl+2 ctrl+3 ctrl+4 ctrl+5 ctrl+6 ctrl+7 ctrl+8 ctrl+9
    ctrl+alt+3 ctrl+alt+1 ctrl+shift+3 ctrl+bracketleft)
for combo in "${combos[@]}"; do
    press "$combo"
    press 1
    wait_shot after one all same || fail "$combo changed the viewer (a step, or a changed view)"
    press alt+1
    wait_shot back start all same || fail "Alt+1 after $combo did not give the start back"
done

quit_viewer
echo "PASS"
