# shellcheck shell=bash
# Shared by the end-to-end scripts that drive the real viewer under the current X display: a
# scratch directory, bounded xdotool calls, key presses with the pointer in the window,
# screenshots and their parts, and starting and quitting the viewer. Sourced after setting bin.
#
# There is no window manager under Xvfb, so keyboard focus follows the pointer: the pointer is
# moved into the window before every key. xdotool key --window is not used because it sends
# synthetic events, which a program may ignore.

tmp=$(mktemp -d)
pid=""
win=""

fail() {
    echo "FAIL: $*" >&2
    if [[ -s "$tmp/viewer.log" ]]; then
        echo "--- viewer output ---" >&2
        cat "$tmp/viewer.log" >&2
    fi
    exit 1
}

cleanup() {
    if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# A process that has died but not been waited for is a zombie and still answers kill -0.
# The status is read once: a process that exits between a test for the file and a read of it
# must count as gone, not as alive.
alive() {
    local status
    status=$(cat "/proc/$pid/status" 2>/dev/null) || return 1
    [[ -n $status ]] && ! grep -q '^State:[[:space:]]*Z' <<<"$status"
}

expect_alive() {
    alive || fail "the viewer died after $1"
}

# Bounded xdotool: a lost server must not hang the test.
xdo() {
    timeout 10 xdotool "$@" || fail "xdotool $* did not succeed"
}

# Pointer into the window (at window coordinates x y), then the key.
press() {
    xdo mousemove --window "$win" 300 250
    xdo key "$1"
    expect_alive "the key $1"
}

# Screenshot of the window into $tmp/NAME.ppm.
shot() {
    if ! timeout 10 xwd -id "$win" -silent >"$tmp/$1.xwd" 2>"$tmp/xwd.log"; then
        alive || fail "the viewer died while its window was being read"
        fail "xwd could not read the window: $(cat "$tmp/xwd.log")"
    fi
    convert "xwd:$tmp/$1.xwd" "ppm:$tmp/$1.ppm" || fail "convert could not read the screenshot"
}

# Checksum of a part of a screenshot: left or right half, or all of it.
part() {
    local geometry
    case $2 in
    left) geometry=512x512+0+0 ;;
    right) geometry=512x512+512+0 ;;
    all) geometry=1024x512+0+0 ;;
    esac
    convert "$tmp/$1.ppm" -crop "$geometry" +repage ppm:- | md5sum | cut -d' ' -f1
}

blank() {
    [[ "$(convert "$tmp/$1.ppm" -format '%k' info:)" == 1 ]]
}

# Takes screenshots into NAME until PART of it differs from (or, with "same", equals) PART of
# REF; gives the redraw up to five seconds.
wait_shot() {
    local name=$1 ref=$2 partname=$3 want=$4 i ref_sum now
    ref_sum=$(part "$ref" "$partname")
    for ((i = 0; i < 50; i++)); do
        shot "$name"
        now=$(part "$name" "$partname")
        if [[ $want == differ && $now != "$ref_sum" ]] || [[ $want == same && $now == "$ref_sum" ]]; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Checks the tools and the display, starts the viewer from the scratch directory and waits for
# its window (win) and a settled first frame (the screenshot "start").
# The tests find their window by title: waits up to 5 s for a viewer the test before ended to
# go, then fails if a window titled Lobescope is still open.
expect_no_other_window() {
    local i others=""
    for ((i = 0; i < 50; i++)); do
        others=$(xdotool search --name Lobescope 2>/dev/null) || others=""
        [[ -z $others ]] && return 0
        sleep 0.1
    done
    fail "a window titled Lobescope is already open on $DISPLAY: $others"
}

start_viewer() {
    for tool in xdotool xwininfo xwd convert md5sum timeout; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
    [[ -n "${DISPLAY:-}" ]] || fail "DISPLAY is not set; run under an X server (scripts/test starts one)"
    [[ -x "$bin" ]] || fail "no viewer at $bin"

    # The search below goes by title, so nothing else of that title may be open on this display.
    if others=$(xdotool search --name Lobescope 2>/dev/null) && [[ -n "$others" ]]; then
        fail "a window titled Lobescope is already open on $DISPLAY: $others"
    fi

    cd "$tmp" || fail "no temporary directory"
    "$bin" >"$tmp/viewer.log" 2>&1 &
    pid=$!

    # --- the window: found by title, exact title, size and position ---
    win=$(timeout 15 xdotool search --sync --onlyvisible --name Lobescope) ||
        fail "no visible window titled Lobescope within 15 s"
    [[ $(wc -w <<<"$win") == 1 ]] || fail "more than one Lobescope window: $win"
    title=$(xdo getwindowname "$win")
    [[ $title == "Lobescope" ]] || fail "window title is '$title', not 'Lobescope'"

    info=$(timeout 10 xwininfo -id "$win") || fail "xwininfo could not read the window"
    field() { sed -n "s/^ *$1: *//p" <<<"$info"; }
    geometry="$(field Width)x$(field Height) at ($(field 'Absolute upper-left X'), $(field 'Absolute upper-left Y'))"
    [[ $geometry == "1024x512 at (200, 30)" ]] || fail "window is $geometry, not 1024x512 at (200, 30)"
    expect_alive "opening its window"

    # The first frame: wait until two screenshots in a row agree.
    shot start
    for ((i = 0; i < 50; i++)); do
        sleep 0.2
        shot settled
        [[ $(part settled all) == $(part start all) ]] && break
        cp "$tmp/settled.ppm" "$tmp/start.ppm"
    done
}

# Escape ends the process with status 0.
quit_viewer() {
    xdo mousemove --window "$win" 300 250
    xdo key Escape
    for ((i = 0; i < 50; i++)); do
        alive || break
        sleep 0.1
    done
    alive && fail "the viewer is still running 5 s after Escape"
    wait "$pid"
    status=$?
    pid=""
    [[ $status == 0 ]] || fail "the viewer ended with status $status after Escape, not 0"
}

# Checksum of a picture's pixels, whatever its file format.
picture_sum() {
    convert "$1" -depth 8 rgb:- | md5sum | cut -d' ' -f1
}

# Waits up to five seconds for the window to equal the picture of "$cli render OPTIONS", drawn
# without a display; otherwise reports WHAT and counts one more in failures.
expect_render() {
    local what=$1 want i
    shift
    env -u DISPLAY "$cli" render "$@" -o "$tmp/render.png" 2>"$tmp/render.log" ||
        fail "render $*: $(cat "$tmp/render.log")"
    want=$(picture_sum "$tmp/render.png")
    for ((i = 0; i < 50; i++)); do
        shot viewer
        [[ $(picture_sum "$tmp/viewer.ppm") == "$want" ]] && return 0
        sleep 0.1
    done
    echo "FAIL: $what: the window and render $* differ in" \
        "$(compare -metric AE "$tmp/viewer.ppm" "$tmp/render.png" null: 2>&1) pixels" >&2
    failures=$((failures + 1))
}
