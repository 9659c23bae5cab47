#!/usr/bin/env bash
# The test runner's choice of display. A "desktop" X server with a viewer already open on it
# stands for a developer's session: the tests must run on a private Xvfb of their own (the
# end-to-end viewer test passes there, though a window titled Lobescope is open on the desktop),
# and only LOBESCOPE_TEST_DISPLAY sends them to a given display.
# Usage: test_display_test.sh PATH_TO_LOBESCOPE
set -uo pipefail

bin=${1:?usage: test_display_test.sh PATH_TO_LOBESCOPE}
[[ $bin == /* ]] || bin="$PWD/$bin"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/lib/common.sh
source "$here/../../scripts/lib/common.sh"

desk_dir=$(mktemp -d)
desk_pid=""
viewer_pid=""
finish() {
    [[ -z "$viewer_pid" ]] || kill -KILL "$viewer_pid" 2>/dev/null
    [[ -z "$desk_pid" ]] || kill "$desk_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$desk_dir"
}
trap finish EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$desk_dir/display" >/dev/null 2>&1 </dev/null &
desk_pid=$!
for ((i = 0; i < 100; i++)); do
    [[ -s "$desk_dir/display" ]] && break
    sleep 0.1
done
desktop=":$(tr -d '[:space:]' <"$desk_dir/display")"
DISPLAY=$desktop "$bin" >/dev/null 2>&1 &
viewer_pid=$!
DISPLAY=$desktop timeout 15 xdotool search --sync --onlyvisible --name Lobescope >/dev/null ||
    fail "the viewer did not open on the stand-in desktop"

# With DISPLAY on the desktop: a display of the tests' own, and the window test passes on it.
(
    export DISPLAY=$desktop
    unset LOBESCOPE_TEST_DISPLAY
    trap stop_xvfb EXIT
    use_test_display 2>/dev/null
    [[ $DISPLAY != "$desktop" ]] || fail "the tests chose the desktop $desktop"
    bash "$here/viewer_test.sh" "$bin" >/dev/null || fail "the viewer test failed on its own display"
) || exit 1
windows=$(DISPLAY=$desktop xdotool search --name Lobescope | wc -l)
[[ $windows == 1 ]] || fail "the desktop shows $windows windows titled Lobescope, not the one opened there"

# LOBESCOPE_TEST_DISPLAY names the display to use; one that does not answer is an error.
chosen=$(DISPLAY=:0 LOBESCOPE_TEST_DISPLAY=$desktop bash -c \
    "source '$here/../../scripts/lib/common.sh'; use_test_display 2>/dev/null; echo \$DISPLAY")
[[ $chosen == "$desktop" ]] || fail "LOBESCOPE_TEST_DISPLAY=$desktop gave DISPLAY=$chosen"
if LOBESCOPE_TEST_DISPLAY=:999 bash -c "source '$here/../../scripts/lib/common.sh'; use_test_display" \
    2>"$desk_dir/err"; then
    fail "a display that does not answer was accepted"
fi
grep -q "LOBESCOPE_TEST_DISPLAY=:999 does not answer" "$desk_dir/err" ||
    fail "no clear message for a display that does not answer: $(cat "$desk_dir/err")"
echo "PASS"
