# Shared by the companion program's end-to-end scripts: a private directory, failures counted
# rather than fatal, the program run with DISPLAY unset, and one runner for tables of bad inputs.
# Source it after setting bin (the program's path).

[[ -x "$bin" ]] || { echo "FAIL: no program at $bin" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run ARGS...: runs the program with DISPLAY unset, into $out, $err and $status.
run() {
    env -u DISPLAY "$bin" "$@" >"$tmp/out" 2>"$tmp/err"
    status=$?
    out=$(cat "$tmp/out")
    err=$(cat "$tmp/err")
}

# pixels FILE: a checksum of a picture's pixels alone (its text chunks left out).
pixels() {
    convert "$1" -depth 8 rgb:- | md5sum | cut -d' ' -f1
}

# Targets of the bad-input rows: $tmp/t must stay empty, and $tmp/ro is a directory no one may
# write into. As root a directory's mode is no obstacle, so rows marked "user" run as nobody.
mkdir -p "$tmp/t" "$tmp/ro"
chmod 555 "$tmp/ro"
as_user=()
if [[ $(id -u) == 0 ]]; then
    # Under the sanitizers, LeakSanitizer's tracer fails in a process that changed its user once
    # Mesa's rasteriser threads run; these rows test permissions, and the same paths run as root
    # keep the leak check.
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env ASAN_OPTIONS=detect_leaks=0:intercept_tls_get_addr=0)
    chmod 755 "$tmp"
    chmod 777 "$tmp/t"
fi

# check_bad_inputs ROW...: each row "ARGS|STATUS|KEY WORDS" (words separated by ';'; ARGS may
# start with "user" to run as nobody): the exit status, a one-line message with the program's
# name and every key word, nothing on standard output and nothing left in $tmp/t.
check_bad_inputs() {
    local row args want words k left
    for row in "$@"; do
        IFS='|' read -r args want words <<<"$row"
        eval "set -- $args"
        if [[ $1 == user ]]; then
            shift
            "${as_user[@]}" env -u DISPLAY "$bin" "$@" >"$tmp/out" 2>"$tmp/err"
            status=$?
            out=$(cat "$tmp/out")
            err=$(cat "$tmp/err")
        else
            run "$@"
        fi
        [[ $status == "$want" ]] || fail "$args: status $status, not $want ($err)"
        [[ $(wc -l <"$tmp/err") == 1 ]] || fail "$args: not a one-line message: $err"
        [[ $err == lobescope-cli:* ]] || fail "$args: message without the program's name: $err"
        IFS=';' read -ra keys <<<"$words"
        for k in "${keys[@]}"; do
            [[ $err == *"$k"* ]] || fail "$args: no '$k' in: $err"
        done
        left=$(find "$tmp/t" "$tmp/ro" -mindepth 1)
        [[ -z $left ]] || fail "$args: left $left"
        [[ -z $out ]] || fail "$args: wrote to standard output on failure"
    done
}

# finish NAME: the summary line and the exit status.
finish() {
    if ((failures > 0)); then
        echo "$1: $failures failure(s)" >&2
        exit 1
    fi
    echo "$1: all passed"
}
