#!/bin/sh
# tests/harness/own-x-server stopped the way a test run stops it: the script
# itself killed (CTest at a TIMEOUT sends SIGKILL to it alone), and its
# parent killed (CTest stopped by a signal leaves its tests running). Each
# time the X server, the test and the process the test started (a game,
# here a sleep) must be gone: waited for up to the case's deadline.
#
#   OwnXServerEndsTest.sh OWN_X_SERVER
set -u
server=$1
work=$(mktemp -d)
failed=0
started=""
# Whatever a failed case leaves is stopped here, so that this test leaves
# nothing behind either.
trap 'kill -KILL $started 2>/dev/null; rm -rf "$work"' EXIT

# Every descendant of process $1, one pid a line.
descendants() {
    for child in $(pgrep -P "$1"); do
        echo "$child"
        descendants "$child"
    done
}

# Those of the pids $@ still running (zombies have ended).
running() {
    for pid in "$@"; do
        case $(ps -o stat= -p "$pid") in
        "" | Z*) ;;
        *) echo "$pid" ;;
        esac
    done
}

# Waits give up a tenth of the case's limit (KESTRANE_CASE_TIMEOUT) before
# it, as the suites' own do, so that the case still says what it waited for.
limit=${KESTRANE_CASE_TIMEOUT:-120}
deadline=$(($(date +%s) + ${limit%.*} * 9 / 10))
# until_deadline COMMAND...: true once COMMAND is, looked at every 0.1 s;
# false when it is not by the deadline.
until_deadline() {
    while ! "$@"; do
        [ "$(date +%s)" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}
# none_running PID...: none of the pids runs any longer.
none_running() { [ -z "$(running "$@")" ]; }

# check CASE: starts own-x-server, under a parent of its own, with a test
# that starts a child and waits; stops it as CASE says; then expects every
# process the parent had below it gone.
check() {
    name=$1
    dir="$work/$name"
    mkdir "$dir"
    sh -c '"$1" sh -c "sleep 60 & echo \$! >\"$2/child\"; echo \$\$ >\"$2/test\"; wait" &
           echo $! >"$2/script"; wait' parent "$server" "$dir" &
    parent=$!
    if ! until_deadline test -s "$dir/test" || ! until_deadline test -s "$dir/child"; then
        echo "FAIL $name: the test under own-x-server did not start"
        failed=1
        kill -KILL "$parent" $(descendants "$parent") 2>/dev/null
        return
    fi
    below=$(descendants "$parent")
    started="$started $below"
    if ! ps -o args= -p "$(echo $below | tr ' ' ,)" | grep -q '^Xvfb'; then
        echo "FAIL $name: no X server under own-x-server"
        failed=1
    fi
    case $name in
    script-killed) kill -KILL "$(cat "$dir/script")" ;;
    parent-killed) kill -KILL "$parent" ;;
    esac
    until_deadline none_running $below
    left=$(running $below)
    if [ -n "$left" ]; then
        echo "FAIL $name: left running at the case's deadline after the stop:"
        ps -o pid=,args= -p "$(echo $left | tr ' ' ,)"
        failed=1
    fi
    wait "$parent" 2>/dev/null
}

check script-killed
check parent-killed
exit "$failed"
