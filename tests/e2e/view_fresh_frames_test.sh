#!/usr/bin/env bash
# The companion's view keeps nothing from one frame to the next that could go stale: after a
# sequence of keys, each of which redraws the window through the array path, the window equals
# render's picture of the resulting state drawn from scratch in a fresh process, pixel for pixel.
# Usage: view_fresh_frames_test.sh PATH/TO/lobescope-cli
set -uo pipefail

cli=$(realpath "$1")
bin=$(mktemp)
# shellcheck source=tests/e2e/viewer_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.sh"
trap 'cleanup; rm -f "$bin"' EXIT
[[ -x "$cli" ]] || fail "no companion program at $cli"
printf '#!/bin/sh\nexec "%s" view --view 3d --compare-model lambert\n' "$cli" >"$bin"
chmod +x "$bin"

failures=0
start_viewer
# Each key changes what the lobe's corners evaluate to: the light, the model, the weight and
# log mapping, the lobe's passes, the materials' places. A frame that kept any corner, sample or
# array of an earlier frame would show it.
for key in plus plus plus w f C L B w f; do
    press "$key"
done
# After the swap A is B's Lambert, which is not in the model cycle, so the second w keeps it;
# B is the viewer's Cook-Torrance.
expect_render "after ten keys" --view 3d --incident 33 --model lambert \
    --compare-model cook-torrance --weight cos-out --log --lobe solid
press x
press equal
expect_render "the plots after two more" --view plots --incident 32 --model lambert \
    --compare-model cook-torrance --weight cos-out --log --lobe solid
quit_viewer

((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "view fresh frames: the window after keys equals render's picture from scratch"
