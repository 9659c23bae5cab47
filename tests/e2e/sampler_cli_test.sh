#!/usr/bin/env bash
# lobescope-cli sampler end to end, DISPLAY unset: the report's lines and exit status for a
# correct sampler, a false alarm at a fixed seed and the Sidak level that several angles take,
# the plot, and bad inputs (exit status 2, one line, nothing left behind).
# Usage: sampler_cli_test.sh PATH/TO/lobescope-cli
set -uo pipefail

bin=$1
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"

run sampler --help
[[ $status == 0 && $out == *--samples* && $out == *--seed* && $out == *--plot* &&
    $out == *"FROM:TO:STEP"* && $out == *--model* ]] || fail "sampler --help: status $status"
run --help
[[ $out == *sampler* ]] || fail "--help lacks sampler"

# --- Lambert's cosine-weighted draws pass: one line per figure ---
run sampler --model lambert --param Kd=0.4
[[ $status == 0 ]] || fail "sampler lambert: status $status, $err"
mapfile -t lines <"$tmp/out"
[[ ${#lines[@]} == 5 &&
    ${lines[0]} == "chi2: "*" over "*" degrees of freedom, p-value "*": pass ("* &&
    ${lines[1]} == "integral: pdf over the sphere 1, "*": pass (tolerance 1e-04)" &&
    ${lines[2]} == "weight: worst relative "* && ${lines[3]} == "efficiency: 1 "* &&
    ${lines[4]} == "sampler: pass at 1 incident angle (azimuth 180 deg, 1000000 draws each,"* &&
    ${lines[4]} == *" seed 1)" ]] ||
    fail "lambert report: $out"
# No draw below the surface, no density there: the lower half's 4096 cells are left out, and
# the 4096 upper cells expect 244 draws each at least (the rim's cos theta < 1/32).
[[ ${lines[0]} == *"4096 where the pdf is 0 left out"* && ${lines[0]} != *pooled* ]] ||
    fail "lambert cells: ${lines[0]}"
[[ ${lines[3]} == *"albedo 0.4 +- 0" ]] || fail "lambert albedo: ${lines[3]}"
# The same seed gives the same report; another seed other counts.
first=$out
run sampler --model lambert --param Kd=0.4
[[ $out == "$first" ]] || fail "sampler is not deterministic"
run sampler --model lambert --param Kd=0.4 --seed 2
[[ $status == 0 && $out != "$first" ]] || fail "--seed 2 gives the same report"

# --- a false alarm: at seed 204 Lambert's 20000 draws give p = 0.00106 (one seed in a hundred
# fails at 0.01); at the Sidak level of 10 angles, 1 - 0.99^(1/10) = 0.0010045, it passes ---
run sampler --model lambert --samples 20000 --seed 204
[[ $status == 1 && $out == *"p-value 0.00106"*" < 0.01: fail"* && $out == *"sampler: fail"* ]] ||
    fail "seed 204: status $status, $out"
run sampler --model lambert --samples 20000 --seed 204 --incident 0:90:10
[[ $status == 0 && $(grep -c '^theta_i [0-9]* deg: chi2: .*: pass' "$tmp/out") == 10 &&
    $out == *"sampler: pass at 10 incident angles"*"Sidak level 0.0010045"* ]] ||
    fail "10 angles at the Sidak level: status $status, $out"

# --- the plot: three panels of the histogram, the expected counts and their difference ---
run sampler --model lambert --samples 100000 --incident 60 --azimuth 30 --plot "$tmp/s.png"
[[ $status == 0 && $out == *"azimuth 30 deg"* ]] || fail "--plot: status $status, $err"
[[ $(od -An -c -N4 "$tmp/s.png" | tr -d ' ') == '211PNG' ]] || fail "plot is not a PNG"
[[ $(od -An -tx1 -j16 -N8 "$tmp/s.png" | tr -d ' \n') == 000005300000021c ]] ||
    fail "plot is not 1328x540"

# --- a model without a sampler is a failure, not a usage error ---
run sampler --model phong
if [[ $status != 0 ]]; then
    [[ $status == 1 && $err == "lobescope-cli: cannot sample the model: "* ]] ||
        fail "phong without a sampler: status $status, $err"
fi

# --- bad inputs: "ARGS|STATUS|KEY WORDS"; nothing may be left in $tmp/t ---
o=$tmp/t/out
rows=(
    "sampler --samples 999|2|--samples;[1000, 100000000]"
    "sampler --samples 100000001|2|--samples;[1000, 100000000]"
    "sampler --samples 1e6|2|--samples;whole number"
    "sampler --samples ''|2|--samples"
    "sampler --seed -1|2|--seed;[0, "
    "sampler --seed x|2|--seed"
    "sampler --incident 50:10:1|2|--incident;FROM is above TO"
    "sampler --incident 0:90:0|2|--incident;STEP must be above 0"
    "sampler --incident 0:100:1|2|--incident;must lie in [0, 90]"
    "sampler --incident 0:90:0.01|2|--incident;at most 1000 angles"
    "sampler --incident 1:2:3:4|2|--incident;FROM:TO:STEP"
    "sampler --plot -|2|--plot '-'"
    "sampler --scale 2|2|--scale;takes none"
    "sampler --model nosuch|2|--model"
    "sampler --plot $o.png --model lambert --nosuch|2|nosuch"
)
check_bad_inputs "${rows[@]}"

finish sampler_cli_test
