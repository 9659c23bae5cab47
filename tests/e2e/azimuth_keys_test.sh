#!/usr/bin/env bash
# The light's azimuth in lobescope-cli view: [ and ] turn it by a degree, { and } (Shift with the
# brackets on a US layout) by 15, a middle-button drag by half a degree a pixel; the window must
# then be what render draws for the same --azimuth, pixel for pixel, its info block included. In
# lobescope the same keys and drag change nothing.
# Usage: azimuth_keys_test.sh PATH/TO/lobescope PATH/TO/lobescope-cli
set -uo pipefail

bin=$(realpath "$1")
cli=$(realpath "$2")
# shellcheck source=tests/e2e/viewer_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.sh"
[[ -x "$cli" ]] || fail "no companion program at $cli"

failures=0

middle_drag() {
    xdo mousemove --window "$win" 300 480
    xdo mousedown 2
    xdo mousemove_relative -- "$1" 0
    sleep 0.2
    xdo mouseup 2
    expect_alive "a middle-button drag of $1 pixels"
}

# --- lobescope-cli view: start_viewer starts $bin, so it is pointed at the companion ---
viewer=$bin
bin=$tmp/cli-view
printf '#!/bin/sh\nexec "%s" view\n' "$cli" >"$bin"
chmod +x "$bin"
for view in plots 3d; do
    start_viewer
    [[ $view == 3d ]] && press x
    expect_render "$view, start" --view "$view"
    press bracketright
    expect_render "$view, ] once" --view "$view" --azimuth 181
    press bracketleft
    press bracketleft
    expect_render "$view, [ twice" --view "$view" --azimuth 179
    press braceright
    expect_render "$view, }" --view "$view" --azimuth 194
    press braceleft
    press braceleft
    expect_render "$view, { twice" --view "$view" --azimuth 164
    middle_drag 40
    expect_render "$view, middle drag of 40 pixels" --view "$view" --azimuth 184
    quit_viewer
done

# --- lobescope: the same keys and drag leave the window as it was ---
bin=$viewer
start_viewer
for key in bracketright braceleft; do
    press "$key"
    sleep 0.3
    if ! wait_shot after start all same; then
        echo "FAIL: in lobescope the key $key changed the window" >&2
        failures=$((failures + 1))
    fi
done
middle_drag 40
sleep 0.3
if ! wait_shot after start all same; then
    echo "FAIL: in lobescope a middle-button drag changed the window" >&2
    failures=$((failures + 1))
fi
quit_viewer

((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "azimuth keys: view follows render for [ ] { } and the middle drag; lobescope ignores them"
