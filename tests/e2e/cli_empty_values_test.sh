#!/usr/bin/env bash
# An empty value for any option that takes one, as "--name=" and as "--name ''", in every
# subcommand, the options read from each subcommand's --help: a usage error naming the option
# (status 2, one line), never the next word taken as the value nor the option taken as not
# given. Each is followed by "--model ggx" (or "--param Kd=0.5" after --model): CLI11 took its
# first word for the value of "--name=".
# Usage: cli_empty_values_test.sh PATH/TO/lobescope-cli
set -uo pipefail

bin=$(realpath "$1")
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"
cd "$tmp" || exit 1  # a value taken for a file name lands here

# What a subcommand needs besides the option tried, so that nothing else is the error.
declare -A needs=(
    [fit]="--fit-model ggx"
    [render]="-o $tmp/t/r.png --panel left"
    [samples]="--plot cut"
    [tabulate]="-o $tmp/t/t.binary"
)

tried=0
run --help
commands=$(sed -n '/^Subcommands:/,$p' <<<"$out" | awk 'NR > 1 && /^  [a-z]/ {print $1}')
[[ -n $commands ]] || fail "no subcommands in --help: $out"
for sub in $commands; do
    run "$sub" --help
    # "  --name TYPE", "  -o,--name TYPE": the options that take a value (flags have no TYPE,
    # or only their Excludes).
    options=$(grep -oE '^  (-[a-zA-Z],)?--[a-z0-9-]+ [^ ]+' <<<"$out" |
        grep -v ' Excludes' | grep -oE -- '--[a-z0-9-]+')
    [[ -n $options ]] || fail "$sub: no options with a value in its --help"
    for opt in $options; do
        need=${needs[$sub]:-}
        # The needed option itself is the one tried: it stands alone.
        [[ $need == "$opt "* || $need == *",$opt "* || ($opt == --output && $need == "-o "*) ]] &&
            need=""
        [[ $sub == render && $opt == --panel ]] && need="-o $tmp/t/r.png"
        next="--model ggx"
        [[ $opt == --model ]] && next="--param Kd=0.5"
        for form in "$opt=" "$opt ''"; do
            check_bad_inputs "$sub $form $next $need|2|$opt"
            tried=$((tried + 1))
        done
    done
done
# The reported case: the empty plot does not swallow the start, nothing is written.
check_bad_inputs "fit --plot= --start=n=inf --json=$tmp/t/fit.json --fit-model ggx|2|--plot '';path"
# The one-letter name of an option: "-o=" is no output file named "=".
check_bad_inputs "samples --plot cut -o= --model ggx|2|--output ''" \
    "albedo -o ''|2|--output ''"
# A flag given "=" stays a flag.
run render --log= -o "$tmp/log.png"
[[ $status == 0 && -s $tmp/log.png ]] || fail "render --log=: status $status, $err"
((tried > 100)) || fail "only $tried empty values tried: the --help parsing found too few options"
finish "empty option values"
