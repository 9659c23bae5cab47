#!/usr/bin/env bash
# The environment-lit sphere in lobescope-cli view against render: the window refines while
# nothing changes and stops at --spp samples a pixel, where it must equal render's picture of
# the same options pixel for pixel (caption with its samples and noise included); a turn of the
# map by , and . or another model starts the sums again, and again the window ends on render's
# picture. One material, and two side by side.
# Usage: environment_view_test.sh PATH/TO/lobescope PATH/TO/lobescope-cli
set -uo pipefail

bin=$(realpath "$1")
cli=$(realpath "$2")
# shellcheck source=tests/e2e/viewer_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.sh"
[[ -x "$cli" ]] || fail "no companion program at $cli"

failures=0
bin=$tmp/cli-view

# view_with OPTIONS...: start_viewer starts lobescope-cli view with these options.
view_with() {
    printf '#!/bin/sh\nexec "%s" view %s\n' "$cli" "$*" >"$bin"
    chmod +x "$bin"
    start_viewer
}

sky=(--view sphere --environment default --spp 24 --seed 5)
view_with "${sky[@]}"
expect_render "one material after 24 samples" "${sky[@]}"
press period
expect_render ". once" "${sky[@]}" --env-rotate 15
press comma
press comma
expect_render ", twice" "${sky[@]}" --env-rotate -15
press w
expect_render "w to cook-torrance" "${sky[@]}" --env-rotate -15 --model cook-torrance
quit_viewer

two=(--view sphere --environment constant:0.5 --model ggx --compare-model lambert --spp 16 --seed 9)
view_with "${two[@]}"
expect_render "two materials after 16 samples" "${two[@]}"
press B
expect_render "B swaps them" --view sphere --environment constant:0.5 --model lambert \
    --compare-model ggx --spp 16 --seed 9
quit_viewer

# Far from its samples the window keeps refining: two frames half a second apart differ (the
# picture and the caption's count of samples), with nothing pressed.
view_with --view sphere --environment default --spp 1048576
shot early
sleep 0.5
shot later
[[ $(part early left) != $(part later left) ]] || {
    echo "FAIL: the sphere did not refine while nothing changed" >&2
    failures=$((failures + 1))
}
quit_viewer

((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "environment view: the window ends on render's picture after each change"
