#!/usr/bin/env bash
# The companion's outputs under signals, end to end: a sweep killed while
# it writes into a directory it made leaves no directory; a signal that arrives during a sweep's
# renames is taken only after the last of them, so the directory holds all the new pictures and
# none is lost.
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
# every name a new picture, no temporary left.
for sig in TERM INT; do
    want=$((128 + $(kill -l "$sig")))
    dir=$tmp/commit-$sig
    mkdir "$dir"
    run "${sweep[@]}" -o "$dir"
    [[ $status == 0 && $(ls -A "$dir" | wc -l) == 901 ]] || fail "the first sweep: status $status"
    for f in "$dir"/*; do echo old >"$f"; done
    sent=$(env -u DISPLAY "$on_rename" "$(kill -l "$sig")" "$dir" "$bin" "${sweep[@]}" -o "$dir" \
        2>"$tmp/err")
    status=$?
    [[ $sent == sent ]] || fail "$sig during the renames: never sent ($(cat "$tmp/err"))"
    [[ $status == "$want" ]] || fail "$sig during the renames: status $status, not $want"
    old=$(grep -lx old "$dir"/* | wc -l)
    all=$(find "$dir" -mindepth 1 | wc -l)
    hidden=$(find "$dir" -mindepth 1 -name '.*' | wc -l)
    [[ $old == 0 && $all == 901 && $hidden == 0 ]] ||
        fail "$sig during the renames: $old of $all files old, $hidden temporaries"
done

finish cli_signals_test
