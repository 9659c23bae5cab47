#!/usr/bin/env bash
# view's window against the X screen: a size beyond the screen is refused before any window is
# made (status 2, the screen's size named); a size that fits is the window's own size, placed
# where it is seen whole.
# Usage: view_size_test.sh PATH/TO/lobescope-cli
set -uo pipefail

cli=$(realpath "$1")
bin=$cli
# shellcheck source=tests/e2e/viewer_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.sh"
[[ -n "${DISPLAY:-}" ]] || fail "DISPLAY is not set; run under an X server (scripts/test starts one)"

root=$(timeout 10 xwininfo -root) || fail "xwininfo could not read the root window"
sw=$(sed -n 's/^ *Width: *//p' <<<"$root")
sh=$(sed -n 's/^ *Height: *//p' <<<"$root")
((sw >= 1100 && sh >= 600)) || fail "the screen, ${sw}x${sh}, is too small for these sizes"

# One pixel beyond the screen either way, and the largest size --size takes.
for size in "$((sw + 2))x512" "1024x$((sh + 1))" "8192x8192"; do
    timeout 20 "$cli" view --size "$size" >"$tmp/out" 2>"$tmp/err"
    status=$?
    [[ $status == 2 ]] || fail "view --size $size on a ${sw}x${sh} screen: status $status, not 2"
    grep -qx "lobescope-cli: --size $size: the window must fit on the X screen, ${sw}x${sh} pixels" \
        "$tmp/err" || fail "view --size $size: message '$(cat "$tmp/err")'"
    [[ ! -s "$tmp/out" ]] || fail "view --size $size wrote to standard output"
done
xdotool search --name Lobescope >/dev/null 2>&1 && fail "a refused size left a window open"

# Sizes that fit: the window has them exactly, at the viewer's place when it fits there.
even_sw=$((sw / 2 * 2))
for row in "1060x600 200 30" "${even_sw}x${sh} 0 0" "${even_sw}x512 0 30"; do
    read -r size x y <<<"$row"
    "$cli" view --size "$size" >"$tmp/viewer.log" 2>&1 &
    pid=$!
    win=$(timeout 15 xdotool search --sync --onlyvisible --name Lobescope) ||
        fail "view --size $size: no window within 15 s"
    info=$(timeout 10 xwininfo -id "$win") || fail "xwininfo could not read the window"
    field() { sed -n "s/^ *$1: *//p" <<<"$info"; }
    got="$(field Width)x$(field Height) at ($(field 'Absolute upper-left X'), $(field 'Absolute upper-left Y'))"
    [[ $got == "$size at ($x, $y)" ]] || fail "view --size $size: the window is $got, not $size at ($x, $y)"
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null
    pid=""
done

echo "view size: refused beyond the ${sw}x${sh} screen, exact within it"
