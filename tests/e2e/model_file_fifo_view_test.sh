#!/usr/bin/env bash
# lobescope-cli view --model-file under the current X display, the file replaced by a FIFO while
# the window is open, then by a good file again: the FIFO is refused at once (the picture kept,
# the notice line showing the refusal), the good file after it is read and drawn, and Escape
# still ends the program. A reload that waited on the FIFO for a writer would see no later
# change, and Escape would wait for it.
# Usage: model_file_fifo_view_test.sh PATH/TO/lobescope-cli
set -uo pipefail

cli=$(realpath "$1")
bin=$cli
# shellcheck source=tests/e2e/viewer_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.sh"
[[ -n "${DISPLAY:-}" ]] || fail "DISPLAY is not set; run under an X server (scripts/test starts one)"
expect_no_other_window

first='name Lobe
param Kd 0.5 0 1 0.01 reflectance
fr = Kd / pi'
second='name Lobe
param Kd 0.5 0 1 0.01 reflectance
fr = 2 * Kd / pi * cos_l'

# The picture above the notice line, which lies 50 to 65 pixels above the bottom.
top() {
    convert "$1" -crop 1024x440+0+0 +repage -depth 8 rgb:- | md5sum | cut -d' ' -f1
}
rendered() {  # rendered TEXT NAME: render's picture of the model TEXT into $tmp/NAME.png
    printf '%s\n' "$1" >"$tmp/copy.lbm"
    env -u DISPLAY "$cli" render --model-file "$tmp/copy.lbm" -o "$tmp/$2.png" \
        2>"$tmp/render.log" || fail "render: $(cat "$tmp/render.log")"
}
rendered "$first" first
rendered "$second" second
[[ $(picture_sum "$tmp/first.png") != $(picture_sum "$tmp/second.png") ]] ||
    fail "the two models draw alike"

file=$tmp/lobe.lbm
printf '%s\n' "$first" >"$file"
"$cli" view --model-file "$file" >"$tmp/viewer.log" 2>&1 &
pid=$!
win=$(timeout 15 xdotool search --sync --onlyvisible --name Lobescope) ||
    fail "no visible window titled Lobescope within 15 s from lobescope-cli view --model-file"

# Screenshots until the window is the picture WANT, for up to five seconds.
expect() {
    local want=$1 what=$2 i
    for ((i = 0; i < 50; i++)); do
        shot viewer
        [[ $(picture_sum "$tmp/viewer.ppm") == $(picture_sum "$want") ]] && return 0
        sleep 0.1
    done
    fail "$what"
}

expect "$tmp/first.png" "the window is not the file's picture"
rm "$file"
mkfifo "$file"
# Refused at once: the notice line turns on, the picture above it stays the first model's.
for ((i = 0; i < 50; i++)); do
    shot viewer
    [[ $(picture_sum "$tmp/viewer.ppm") != $(picture_sum "$tmp/first.png") ]] && break
    sleep 0.1
done
[[ $(picture_sum "$tmp/viewer.ppm") != $(picture_sum "$tmp/first.png") ]] ||
    fail "the FIFO in place of the model file shows no notice within 5 s"
[[ $(top "$tmp/viewer.ppm") == $(top "$tmp/first.png") ]] ||
    fail "the FIFO in place of the model file changed the picture"
expect_alive "the model file turned into a FIFO"

rm "$file"
printf '%s\n' "$second" >"$file"
expect "$tmp/second.png" "after the FIFO a good file is not read: the window is not its picture"
quit_viewer
echo "view --model-file: a FIFO refused without waiting, the next good file read, Escape ends it"
