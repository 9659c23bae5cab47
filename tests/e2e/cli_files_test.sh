#!/usr/bin/env bash
# The companion program's files end to end, as three tables: output targets (inputs written
# over, sweeps all or nothing, standard output), signals (a real long run killed while its
# temporary files exist) and inputs (the order of errors, numbers and messages, sizes, values
# beyond the float range). Usage: cli_files_test.sh PATH/TO/lobescope-cli
set -uo pipefail

bin=$1
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"

# Any hidden file: a temporary, whatever its name.
temporaries() { find "$@" -mindepth 1 -name '.*' 2>/dev/null; }

# --- output targets ---
head -c 4096 /dev/urandom >"$tmp/in.binary"
cp "$tmp/in.binary" "$tmp/in.copy"
ln -s in.binary "$tmp/in.link"
ln "$tmp/in.binary" "$tmp/in.hard"
# An output that is an input, however it is named: refused before the file is read (a bad
# measured file would otherwise be status 1), and the input untouched.
for target in "$tmp/in.binary" "$tmp/in.link" "$tmp/in.hard"; do
    for opt in --merl --compare-merl; do
        run samples --plot cut "$opt" "$tmp/in.binary" -o "$target"
        [[ $status == 2 && $err == *"same file"*"$tmp/in.binary"* ]] ||
            fail "$opt in.binary -o $target: status $status, $err"
    done
done
run albedo --merl "$tmp/in.binary" --plot "$tmp/in.link"
[[ $status == 2 ]] || fail "albedo --plot over its input: status $status"
run tabulate --merl "$tmp/in.binary" -o "$tmp/in.hard"
[[ $status == 2 ]] || fail "tabulate over its input: status $status"
run render --from-png "$tmp/in.binary" -o "$tmp/in.link"
[[ $status == 2 ]] || fail "render --from-png over its input: status $status"
cmp -s "$tmp/in.binary" "$tmp/in.copy" || fail "an input written over"

# A sweep is all or nothing: a directory in the way of its fourth picture fails it, and the
# directory keeps its older picture of a name the sweep writes, the one in the way, and nothing
# else, not even a temporary.
mkdir "$tmp/frames" "$tmp/frames/cut-003_45.png"
echo old >"$tmp/frames/cut-000_-90.png"
run render --sweep cut=-90:90:45 -o "$tmp/frames"
[[ $status == 1 && $err == *cut-003_45.png* ]] || fail "a sweep in the way: status $status, $err"
[[ $(ls -A "$tmp/frames" | xargs) == "cut-000_-90.png cut-003_45.png" ]] ||
    fail "a failed sweep left: $(ls -A "$tmp/frames" | xargs)"
[[ $(cat "$tmp/frames/cut-000_-90.png") == old ]] || fail "a failed sweep replaced an older picture"
rmdir "$tmp/frames/cut-003_45.png"
run render --sweep cut=-90:90:45 -o "$tmp/frames"
[[ $status == 0 && $(ls -A "$tmp/frames" | wc -l) == 5 ]] || fail "the sweep again: status $status"
# A missing last component is made (with a trailing slash too), and taken away when the sweep
# fails; a missing parent is an error.
run render --sweep incident=0:90:45 -o "$tmp/new/"
[[ $status == 0 && $(ls -A "$tmp/new" | wc -l) == 3 ]] || fail "sweep into a new directory: $err"
ulimit_run() { (ulimit -f 1 && trap '' XFSZ && run "$@" && echo "$status" >"$tmp/st"); }
ulimit_run render --sweep incident=0:90:45 -o "$tmp/never2"
[[ $(cat "$tmp/st") == 1 && ! -e $tmp/never2 ]] || fail "a failed sweep left the directory it made"

# Standard output: a failed write is exit 1, --help too; a reader gone ends the program by
# SIGPIPE (status 128 + 13 in the shell), as it ends other filters.
for args in "--help" "render --help" "samples --plot disk" "render -o -"; do
    # shellcheck disable=SC2086
    env -u DISPLAY "$bin" $args >/dev/full 2>"$tmp/err"
    status=$?
    [[ $status == 1 && $(cat "$tmp/err") == *"No space left on device"* ]] ||
        fail "$args >/dev/full: status $status, $(cat "$tmp/err")"
done
env -u DISPLAY "$bin" check >/dev/full 2>/dev/null
[[ $? == 1 ]] || fail "check >/dev/full: not status 1"
env -u DISPLAY "$bin" samples --plot disk --size 8192x8192 2>"$tmp/err" | head -1 >/dev/null
[[ ${PIPESTATUS[0]} == 141 && ! -s $tmp/err ]] || fail "samples | head: status ${PIPESTATUS[0]}"

# --- signals ---
# Each run is killed while its temporary files exist: a sweep keeps every picture in one until
# all are done, and a large disk's CSV is in one while it is written and flushed. The program
# must remove them and die of the very signal. The runs start with every signal at its default
# (a background job of a script would otherwise ignore SIGINT).
killed_run() {  # SIGNAL DIR ARGS...: 0 when the run was caught with temporaries and killed
    local sig=$1 dir=$2 pid i
    shift 2
    env --default-signal -u DISPLAY "$bin" "$@" >/dev/null 2>"$tmp/sigerr" &
    pid=$!
    for ((i = 0; i < 20000; i++)); do
        [[ -n $(temporaries "$dir") ]] && break
        kill -0 "$pid" 2>/dev/null || break
    done
    kill -s "$sig" "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    status=$?
    [[ $status != 0 ]]
}
signal_rows=(
    "INT|render --sweep incident=0:90:0.1 -o DIR"
    "TERM|render --sweep incident=0:90:0.1 -o DIR"
    "HUP|render --sweep incident=0:90:0.1 --view 3d -o DIR"
    "PIPE|render --sweep incident=0:90:0.1 -o DIR"
    "INT|samples --plot disk --size 8192x8192 -o DIR/disk.csv"
    "TERM|samples --plot disk --size 8192x8192 -o DIR/disk.csv"
)
for r in "${!signal_rows[@]}"; do
    IFS='|' read -r sig args <<<"${signal_rows[r]}"
    want=$((128 + $(kill -l "$sig")))
    caught=""
    for attempt in 1 2 3 4 5 6 7 8; do
        dir=$tmp/sig-$r-$attempt
        mkdir "$dir"
        # shellcheck disable=SC2086
        if killed_run "$sig" "$dir" ${args//DIR/$dir}; then
            caught=yes
            [[ $status == "$want" ]] || fail "$sig, $args: status $status, not $want"
            left=$(find "$dir" -mindepth 1)
            [[ -z $left ]] || fail "$sig, $args: left $left"
            break
        fi
    done
    [[ -n $caught ]] || fail "$sig, $args: never caught while writing"
done

# --- inputs ---
o=$tmp/t/out
input_rows=(
    # The whole command line before any file: a usage error outranks a bad measured file.
    "samples --plot cut --incident abc --merl /dev/null|2|--incident"
    "samples --plot lobe --compare-merl /dev/null -o $o.obj|2|--plot lobe"
    "render --sweep incident=0:100:10 --merl /dev/null -o $tmp/t|2|incident;[0, 90]"
    "albedo --incident 0:91:1 --merl /dev/null|2|--incident"
    "samples --plot cut --param 'Kd= '|2|Kd;malformed"
    "samples --plot cut --model cook-torrance --param m=|2|m;malformed"
    "samples --plot cut --incident \$'1\\n2'|2|--incident '1\\n2'"
    "samples --plot cut --model \$'x\\ty'|2|'x\\ty'"
)
# The drawing limit, when this machine's is below 8192, and samples taking 8192 all the same.
if ! env -u DISPLAY "$bin" render --size 8192x8192 -o "$tmp/big.png" 2>"$tmp/err"; then
    input_rows+=("render --size 8192x8192 -o $o.png|2|--size;8192x8192;drawing limit")
    input_rows+=("albedo --plot $o.png --plot-size 8192x8192|2|--plot-size;drawing limit")
    run samples --plot disk --size 8192x8192 -o "$tmp/disk.csv"
    [[ $status == 0 ]] || fail "samples --size 8192x8192: status $status, $err"
fi
rm -f "$tmp/big.png" "$tmp/disk.csv"
check_bad_inputs "${input_rows[@]}"
# 1e-46 rounds to the float 0, a value in range.
run samples --plot cut --incident 1e-46
cp "$tmp/out" "$tmp/tiny.csv"
run samples --plot cut --incident 0
[[ $status == 0 ]] && cmp -s "$tmp/out" "$tmp/tiny.csv" || fail "--incident 1e-46 is not --incident 0"
# At the largest scale every analytic model's values stay finite, at the states where fr is
# largest; a picture of them draws.
for state in "--model oren-nayar --param sigma=1.5707964 --incident 90" \
    "--model phong --param n=16777216 --param Ks=0.999 --param Kd=0.000001 --incident 0" \
    "--model cook-torrance --param m=0.01 --param Fo=0.999998 --incident 89"; do
    for plot in cut cylinder disk; do
        # shellcheck disable=SC2086
        run samples --plot $plot $state --scale 1e6
        [[ $status == 0 && $out != *inf* && $out != *nan* ]] ||
            fail "samples --plot $plot $state --scale 1e6: status $status, $err"
    done
done
# The disk's exact centre cell is the normal, not NaN.
run samples --plot disk --size 136x356
[[ $status == 0 && $out == *$'\n34,178,0,0,0,0,1,'* && $out != *nan* ]] ||
    fail "the centre cell of a 136x356 disk: $(grep '^34,178,' <<<"$out")"
run samples --plot cut --scale auto --model lambert --param Kd=0.6
[[ $(sed -n 2p <<<"$out" | cut -d, -f5) == 1 ]] || fail "--scale auto: Lambert's value is not 1"

finish cli_files_test
