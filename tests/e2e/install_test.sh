#!/usr/bin/env bash
# The install rules: both programs into a temporary prefix's bin/, and the installed companion
# working from there on its own (tabulate, a measured file read back, a picture), as the
# README's examples call it. Usage: install_test.sh CMAKE BUILD_DIR
set -uo pipefail

cmake=$1
build=$2
bin=$build/lobescope-cli
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"

prefix="$tmp/prefix with space"
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/log" 2>&1 || fail "install: $(cat "$tmp/log")"
for program in lobescope lobescope-cli; do
    [[ -x $prefix/bin/$program ]] || fail "no $program in $prefix/bin"
done
[[ -x "$prefix/bin/lobescope-cli" ]] || { finish install_test; }

# The installed program by its name alone, away from the build tree.
cd "$tmp" || exit 1
export PATH="$prefix/bin:$PATH"
bin=$(command -v lobescope-cli)
[[ $bin == "$prefix/bin/lobescope-cli" ]] || fail "lobescope-cli is not found on PATH: $bin"
run --version
[[ $status == 0 && $out == "lobescope-cli "* ]] || fail "installed --version: $status $out"
run tabulate --model cook-torrance --param m=0.2 -o gold.binary
[[ $status == 0 && $(stat -c %s gold.binary) == 34992012 ]] || fail "installed tabulate: $err"
run render --merl gold.binary --channel r -o gold-red.png
[[ $status == 0 && $(identify -format '%m' gold-red.png) == PNG ]] || fail "installed render: $err"
run samples --plot cut --merl gold.binary
[[ $status == 0 && $(head -1 <<<"$out") == angle_deg,x,y,z,value,measured ]] ||
    fail "installed samples of the measured file: $status $(head -1 <<<"$out")"

finish install_test
