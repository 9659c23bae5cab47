#!/usr/bin/env bash
# No output of any subcommand may replace one of its inputs. The file options are read from each
# subcommand's --help (those whose value is a FILE, PATH or DIR: an output when its help says it
# writes, "into" a file or to standard output, an input otherwise), and every output is given
# the file of every input, directly and through a symbolic link: status 2, a message naming the
# same file, and the input as it was. A pair whose command line fails even with an output of its
# own (an option that subcommand refuses with it) has nothing to show and is listed as skipped;
# the pairs that lost data before are required among those tried.
# Usage: file_options_test.sh PATH/TO/lobescope-cli PATH/TO/merl_synth MODELS_DIRECTORY
set -uo pipefail

bin=$1
synth=$2
models=$3
# shellcheck source=tests/e2e/cli_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"

# One file of each kind an input option reads.
fx=$tmp/fixtures
mkdir -p "$fx"
"$synth" lambert 0.5 0.4 0.3 "$fx/merl" || fail "merl_synth lambert"
cp "$models/minnaert.lbm" "$fx/lbm"
env -u DISPLAY "$bin" render --model lambert --size 64x64 -o "$fx/png.png" || fail "render a picture"
mv "$fx/png.png" "$fx/png"

# The fixture an input option reads, from its help text.
fixture_of() {
    case $1 in
        *"MERL"* | *"measured"*) echo "$fx/merl" ;;
        *".lbm"*) echo "$fx/lbm" ;;
        *"picture"* | *"PNG"*) echo "$fx/png" ;;
        *) echo "" ;;
    esac
}

# The extension an output option wants, from its help text.
extension_of() {
    case $1 in
        *"PNG"*) echo .png ;;
        *"CSV"*) echo .csv ;;
        *"JSON"*) echo .json ;;
        *".binary"*) echo .binary ;;
        *) echo "" ;;
    esac
}

# What else a subcommand's command line needs, given the input option tried: kept short so each
# run is quick. The fit's model is the input when the input is the model fitted; a picture's
# state is the picture's own.
base_args() {
    case $1:$2 in
        fit:--fit-model-file) ;;
        fit:*) echo --fit-model lambert ;;
        albedo:*) echo --incident 30 ;;
        samples:*) echo --plot cut ;;
        render:--from-png) ;;
        render:*) echo --size 64x64 ;;
    esac
}

subcommands=$(env -u DISPLAY "$bin" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }')
[[ -n $subcommands ]] || fail "no subcommands in lobescope-cli --help"

tried=()
skipped=()
n=0
for sub in $subcommands; do
    ins=()
    outs=()
    declare -A help=()
    while IFS='|' read -r option text; do
        help[$option]=$text
        if grep -qiE 'write|into|output' <<<"$text"; then outs+=("$option"); else ins+=("$option"); fi
    done < <(env -u DISPLAY "$bin" "$sub" --help |
        sed -nE 's/^ +(-[a-z],)?(--[a-z-]+) (FILE|PATH|DIR)( REQUIRED)? +(.*)$/\2|\5/p')
    for o in "${outs[@]}"; do
        ext=$(extension_of "${help[$o]}")
        for i in "${ins[@]}"; do
            source_file=$(fixture_of "${help[$i]}")
            [[ -n $source_file ]] || { fail "$sub $i: no fixture for '${help[$i]}'"; continue; }
            n=$((n + 1))
            d=$tmp/pair$n
            mkdir "$d"
            cp "$source_file" "$d/in$ext"
            ln -s "in$ext" "$d/link$ext"
            # shellcheck disable=SC2207
            base=($(base_args "$sub" "$i"))
            run "$sub" "${base[@]}" "$i" "$d/in$ext" "$o" "$d/own$ext"
            if [[ $status != 0 ]]; then
                skipped+=("$sub $i with $o (status $status: $err)")
                continue
            fi
            for target in "$d/in$ext" "$d/link$ext"; do
                run "$sub" "${base[@]}" "$i" "$d/in$ext" "$o" "$target"
                [[ $status == 2 && $err == *"same file"*"$d/in$ext"* ]] ||
                    fail "$sub $i in$ext $o ${target##*/}: status $status, $err"
                cmp -s "$d/in$ext" "$source_file" || fail "$sub $i $o ${target##*/}: the input written over"
                [[ -L $d/link$ext ]] || fail "$sub $i $o: the link replaced"
            done
            tried+=("$sub $i $o")
        done
    done
    unset help
done

echo "tried ${#tried[@]} pairs of an output and an input; skipped ${#skipped[@]}:"
printf '  %s\n' "${skipped[@]}"
# The data lost before, and at least one pair of every subcommand that writes a file.
for want in "fit --merl --json" "fit --merl --plot" "fit --model-file --json" \
    "fit --fit-model-file --json" "fit --fit-model-file --plot" "albedo --merl --output" \
    "albedo --merl --plot" "render --from-png --output" "render --model-file --output" \
    "samples --merl --output" "tabulate --merl --output"; do
    printf '%s\n' "${tried[@]}" | grep -qxF -- "$want" || fail "not tried: $want"
done

# A picture's own state names files too, known once the picture is read: render --from-png may
# not write over them either.
for kind in merl lbm; do
    d=$tmp/from-png-$kind
    mkdir "$d"
    cp "$fx/$kind" "$d/in"
    option=--merl
    [[ $kind == lbm ]] && option=--model-file
    env -u DISPLAY "$bin" render "$option" "$d/in" --size 64x64 -o "$d/pic.png" ||
        fail "render $option into a picture"
    run render --from-png "$d/pic.png" -o "$d/in" --format png
    [[ $status == 2 && $err == *"same file"*"$d/in"* ]] ||
        fail "render --from-png over the picture's $option: status $status, $err"
    cmp -s "$d/in" "$fx/$kind" || fail "render --from-png: the picture's $option written over"
done

finish file_options_test
