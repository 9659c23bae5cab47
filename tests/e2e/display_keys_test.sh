#!/usr/bin/env bash
# The display keys in the companion's view against render's pictures, and their absence in the
# viewer. In lobescope-cli view --compare-model cook-torrance, C (weight), L (log) and B (swap
# the materials) and V (the left half's view) must turn the window into what render draws, without a display, for the same
# state given as options, pixel for pixel; in lobescope the same keys change nothing.
# Usage: display_keys_test.sh PATH/TO/lobescope PATH/TO/lobescope-cli
set -uo pipefail

bin=$(realpath "$1")
cli=$(realpath "$2")
# shellcheck source=tests/e2e/viewer_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.sh"
[[ -x "$cli" ]] || fail "no companion program at $cli"

failures=0
compare=(--compare-model cook-torrance)

# --- lobescope-cli view: start_viewer starts $bin, so it is pointed at the companion ---
viewer=$bin
bin=$tmp/cli-view
printf '#!/bin/sh\nexec "%s" view %s\n' "$cli" "${compare[*]}" >"$bin"
chmod +x "$bin"
for view in plots 3d; do
    start_viewer
    [[ $view == 3d ]] && press x
    expect_render "$view, start" --view "$view" "${compare[@]}"
    press C
    expect_render "$view, C once" --view "$view" "${compare[@]}" --weight cos-out
    press C
    expect_render "$view, C twice" --view "$view" "${compare[@]}" --weight cos-in
    press C
    press L
    expect_render "$view, C thrice and L" --view "$view" "${compare[@]}" --log
    press L
    press B
    # A is now the compare instance of Cook-Torrance, B the viewer's Phong: the same state as
    # Cook-Torrance against a Phong of start parameters.
    expect_render "$view, B" --view "$view" --model cook-torrance --compare-model phong
    press B
    expect_render "$view, B twice" --view "$view" "${compare[@]}"
    quit_viewer
done

# V cycles the left half through every view; the info block names the further ones.
start_viewer
for view in 3d halfdiff slice polar; do
    press V
    expect_render "V to $view" --view "$view" "${compare[@]}"
done
press L
expect_render "polar, L" --view polar "${compare[@]}" --log
press L
press V
expect_render "V to sphere" --view sphere "${compare[@]}"
press V
expect_render "V round to plots" "${compare[@]}"
press V
press V
press x
expect_render "x from halfdiff" --view 3d "${compare[@]}"
quit_viewer

# --- lobescope: the same keys leave the window as it was ---
bin=$viewer
start_viewer
for key in C L B V; do
    press "$key"
    sleep 0.3
    if ! wait_shot after start all same; then
        echo "FAIL: in lobescope the key $key changed the window" >&2
        failures=$((failures + 1))
    fi
done
# Events arrive in order: once w (the next model) shows, C, L, B and V had been handled before
# it.
press w
expect_render "lobescope, C L B then w" --model cook-torrance
quit_viewer

((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "display keys: view follows render for C, L, B and V; lobescope ignores them"
