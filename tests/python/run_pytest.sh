#!/usr/bin/env bash
# Runs pytest with the given interpreter on the given files: usage run_pytest.sh PYTHON ARGS...
# pytest's own status, except that collecting no test at all (its status 5) is a failure too:
# a suite that ran nothing has tested nothing.
set -uo pipefail
python=$1
shift
"$python" -m pytest -p no:cacheprovider -q "$@"
status=$?
if ((status == 5)); then
    echo "run_pytest.sh: pytest collected no tests from: $*" >&2
    exit 1
fi
exit "$status"
