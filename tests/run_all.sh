#!/usr/bin/env bash
# Runs every test: unit tests, kernel tests and browser tests (and the install
# test when MVX_INSTALL_TEST=1).
#
# Without arguments, or with pytest options that select nothing (-x, -v,
# --durations=N, ...), the suite runs as independent groups in parallel pytest
# processes: the install test (mostly pip, the network and the disk), the
# browser tests (one JupyterLab server and one Chromium for all of them) and
# everything else. Each group has its own temporary folder; its output goes to
# a log that is printed whole once the group ends, so outputs never interleave.
# The run fails if any group fails, and ends with one line that adds up all
# groups' counts.
#
# With test paths or a selection (-k, -m, --ignore, --deselect, ...) it is one
# pytest process, as pytest itself would run them.
set -uo pipefail
cd "$(dirname "$0")/.."
PYTEST=(.venv/bin/python -m pytest -p no:cacheprovider)

parallel=1
for arg in "$@"; do
    case "$arg" in
        -k | -k* | -m | -m* | --ignore* | --deselect* | --lf | --last-failed | --ff | --sw | --stepwise) parallel=0 ;;
        -*) ;;
        *) parallel=0 ;;  # a test path or the value of an option
    esac
done

if [ "$parallel" = 0 ]; then
    "${PYTEST[@]}" "$@"
    # pytest's 5 means no test ran: that is a failure here, as any non-zero.
    exit $?
fi

# The name and pytest arguments of each group. The browser tests share one
# JupyterLab server and one Chromium; split further they only slow each other
# on two busy cores (the other tests take longer than they do).
GROUP_NAMES=(browser rest install)
GROUP_ARGS=(
    "tests/browser"
    "tests --ignore=tests/browser --ignore=tests/install"
    "tests/install"
)

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/morvantis-tests.XXXXXX")
declare -A pid_of=() name_of=() started=()
for index in "${!GROUP_NAMES[@]}"; do
    name=${GROUP_NAMES[$index]}
    # shellcheck disable=SC2206  # the group's arguments are words without spaces
    args=(${GROUP_ARGS[$index]})
    "${PYTEST[@]}" --basetemp="$run_dir/$name" "${args[@]}" "$@" >"$run_dir/$name.log" 2>&1 &
    pid_of[$name]=$!
    name_of[$!]=$name
    started[$name]=$SECONDS
done
echo "running ${GROUP_NAMES[*]} in parallel (logs in $run_dir)"

# Interrupted: stop the groups as Ctrl-C would stop pytest, so that their
# fixtures stop the servers and browsers they started.
stop_groups() {
    for pid in "${pid_of[@]}"; do
        kill -INT "$pid" 2>/dev/null
    done
    wait
    exit 130
}
trap stop_groups INT TERM

status=0
passed=0 failed=0 skipped=0
running=("${pid_of[@]}")
while [ "${#running[@]}" -gt 0 ]; do
    finished=
    wait -n -p finished "${running[@]}"
    rc=$?
    [ -n "$finished" ] || continue
    name=${name_of[$finished]}
    still=()
    for pid in "${running[@]}"; do
        [ "$pid" = "$finished" ] || still+=("$pid")
    done
    running=("${still[@]}")
    elapsed=$((SECONDS - started[$name]))
    echo
    echo "######## $name: exit $rc after $((elapsed / 60)) min $((elapsed % 60)) s ########"
    cat "$run_dir/$name.log"
    # pytest's closing line, e.g. "== 3 failed, 40 passed, 2 skipped in 9.12s (0:00:09) =="
    summary=$(grep -E ' in [0-9.]+s( \([0-9:]+\))?( =+)?$' "$run_dir/$name.log" | tail -n 1)
    count() { grep -oE "[0-9]+ $1\b" <<<"$summary" | grep -oE '^[0-9]+' || echo 0; }
    passed=$((passed + $(count passed)))
    skipped=$((skipped + $(count skipped)))
    group_failed=$(($(count failed) + $(count error) + $(count errors)))
    # A group that fails without a failing test (it crashed, or ran no test)
    # counts as one failure.
    if [ "$rc" != 0 ] && [ "$group_failed" = 0 ]; then
        group_failed=1
    fi
    failed=$((failed + group_failed))
    if [ "$rc" != 0 ] && [ "$status" = 0 ]; then
        status=$rc
    fi
done
trap - INT TERM

echo
if [ "$status" = 0 ]; then
    rm -rf "$run_dir"
else
    echo "the groups' logs and temporary folders stay in $run_dir"
fi
echo "total: $passed passed, $failed failed, $skipped skipped"
exit "$status"
