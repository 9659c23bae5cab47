#!/usr/bin/env bash
# Every file the companion reads, given as a FIFO (or a device) with DISPLAY unset: refused at
# once, status 1, one line naming the file and what it is, instead of waiting for a writer that
# never comes. Each run is bounded, so that a wait is a failure and not a hung test.
# Usage: cli_fifo_test.sh PATH/TO/lobescope-cli
set -uo pipefail

bin=$(realpath "$1")
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"
printf '#!/bin/sh\nexec timeout 10 %q "$@"\n' "$bin" >"$tmp/bounded"
chmod +x "$tmp/bounded"
bin=$tmp/bounded

p=$tmp/pipe
mkfifo "$p"
fifo="a FIFO (named pipe)"
check_bad_inputs \
    "check --model-file $p|1|$p: $fifo, not a model file" \
    "render --compare-model-file $p -o $tmp/t/a.png|1|$p: $fifo" \
    "render --model-file $p -o $tmp/t/a.png|1|$p: $fifo" \
    "view --model-file $p|1|$p: $fifo" \
    "fit --fit-model-file $p|1|$p: $fifo" \
    "samples --plot cut --merl $p|1|$p: is $fifo, not a measured BRDF file" \
    "samples --plot cut --compare-merl $p|1|$p: is $fifo" \
    "render --from-png $p -o $tmp/t/a.png|1|--from-png $p: $fifo, not a PNG file" \
    "check --model-file /dev/zero|1|/dev/zero: a character device, not a model file" \
    "samples --plot cut --merl /dev/zero|1|/dev/zero: is a character device"
finish "FIFO and device inputs"
