#!/usr/bin/env bash
# The companion's outputs under signals and a file-size limit, end to end: a sweep killed while
# it writes into a directory it made leaves no directory; a signal that arrives during a sweep's
# renames is taken only after the last of them, so the directory holds all the new pictures and
# none is lost; a size limit (ulimit -f) is a failed write like a full disk, exit 1 with the file
# and the reason named, and nothing left.
# Usage: cli_signals_test.sh PATH/TO/lobescope-cli PATH/TO/signal_on_rename
set -uo pipefail

bin=$1
on_rename=$2
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"

sweep=(render --sweep incident=0:90:0.1 --size 64x64)  # 901 small pictures

# --- a sweep into a directory it made, killed ---
# The signal goes once the directory exists, and again once a temporary is in it: both times the
# run removes what it made and dies of that very signal.
for sig in INT TERM HUP PIPE; do
    want=$((128 + $(kill -l "$sig")))
    for wait_for in directory temporary; do
        parent=$tmp/made-$sig-$wait_for
        mkdir "$parent"
        env --default-signal -u DISPLAY "$bin" "${sweep[@]}" -o "$parent/frames" \
            >/dev/null 2>"$tmp/err" &
        pid=$!
        for ((i = 0; i < 100000; i++)); do
            if [[ $wait_for == directory ]]; then
                [[ -d $parent/frames ]] && break
            else
                [[ -n $(find "$parent/frames" -mindepth 1 -name '.*' 2>/dev/null) ]] && break
            fi
            kill -0 "$pid" 2>/dev/null || break
        done
        kill -s "$sig" "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        status=$?
        [[ $status == "$want" ]] || fail "$sig once the $wait_for exists: status $status, not $want"
        left=$(find "$parent" -mindepth 1)
        [[ -z $left ]] || fail "$sig once the $wait_for exists: left $left"
    done
done

# --- a signal during the renames ---
# Every name of the sweep holds an older file; the signal is sent as the first new picture is
# renamed over its older one. The run must finish its renames and only then die of the signal:
# every name a new picture, no temporary left. A run that ends before the signal lands (a busy
# machine may delay the sender) is tried again, all or none still checked.
for sig in TERM INT; do
    want=$((128 + $(kill -l "$sig")))
    dir=$tmp/commit-$sig
    mkdir "$dir"
    run "${sweep[@]}" -o "$dir"
    [[ $status == 0 && $(find "$dir" -mindepth 1 | wc -l) == 901 ]] ||
        fail "the first sweep: status $status"
    killed=""
    for _ in 1 2 3 4 5; do
        for f in "$dir"/*; do echo old >"$f"; done
        sent=$(env -u DISPLAY "$on_rename" "$(kill -l "$sig")" "$dir" "$bin" "${sweep[@]}" \
            -o "$dir" 2>"$tmp/err")
        status=$?
        [[ $sent == sent ]] || fail "$sig during the renames: never sent ($(cat "$tmp/err"))"
        [[ $status == 0 || $status == "$want" ]] ||
            fail "$sig during the renames: status $status, not $want"
        old=$(grep -lx old "$dir"/* | wc -l)
        all=$(find "$dir" -mindepth 1 | wc -l)
        hidden=$(find "$dir" -mindepth 1 -name '.*' | wc -l)
        [[ $old == 0 && $all == 901 && $hidden == 0 ]] ||
            fail "$sig during the renames: $old of $all files old, $hidden temporaries"
        [[ $status == "$want" ]] && killed=yes && break
    done
    [[ -n $killed ]] || fail "$sig during the renames: every run ended before the signal"
done

# --- a file-size limit ---
# 16 KiB, below a measured table (35 MB), a picture of the default size (over 20 KB) and a large
# disk's CSV.
# Each row: the arguments (DIR the run's own directory), then the file the message names.
limit_rows=(
    "tabulate -o DIR/phong.binary|DIR/phong.binary"
    "render --sweep incident=0:90:45 -o DIR/frames|DIR/frames/incident-000_0.png"
    "render -o DIR/one.png|DIR/one.png"
    "samples --plot disk --size 1024x1024 -o DIR/disk.csv|DIR/disk.csv"
)
for r in "${!limit_rows[@]}"; do
    IFS='|' read -r args named <<<"${limit_rows[r]}"
    dir=$tmp/limit-$r
    mkdir "$dir"
    # shellcheck disable=SC2086
    (ulimit -f 16 && exec env --default-signal -u DISPLAY "$bin" ${args//DIR/$dir}) \
        >"$tmp/out" 2>"$tmp/err"
    status=$?
    err=$(cat "$tmp/err")
    [[ $status == 1 ]] || fail "$args under ulimit -f 16: status $status, not 1 ($err)"
    named=${named//DIR/$dir}
    [[ $(wc -l <"$tmp/err") == 1 && $err == lobescope-cli:*"$named: File too large" ]] ||
        fail "$args under ulimit -f 16: message $err"
    left=$(find "$dir" -mindepth 1)
    [[ -z $left ]] || fail "$args under ulimit -f 16: left $left"
done
# Standard output into a file past the limit: the same failed write.
(ulimit -f 16 && exec env --default-signal -u DISPLAY "$bin" samples --plot disk --size 1024x1024) \
    >"$tmp/limit-stdout.csv" 2>"$tmp/err"
status=$?
[[ $status == 1 && $(cat "$tmp/err") == *"standard output: File too large" ]] ||
    fail "samples >file under ulimit -f 16: status $status, $(cat "$tmp/err")"

finish cli_signals_test
