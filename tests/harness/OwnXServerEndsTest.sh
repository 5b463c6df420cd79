#!/bin/sh
# tests/harness/own-x-server stopped the way a test run stops it: the script
# itself killed (CTest at a TIMEOUT sends SIGKILL to it alone), and its
# parent killed (CTest stopped by a signal leaves its tests running). Each
# time the X server, the test and the process the test started (a game,
# here a sleep) must be gone within a few seconds.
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

# wait_for FILE: until FILE holds a line, 10 s at most.
wait_for() {
    for _ in $(seq 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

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
    if ! wait_for "$dir/test" || ! wait_for "$dir/child"; then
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
    for _ in $(seq 50); do
        [ -z "$(running $below)" ] && break
        sleep 0.1
    done
    left=$(running $below)
    if [ -n "$left" ]; then
        echo "FAIL $name: left running 5 s after the stop:"
        ps -o pid=,args= -p "$(echo $left | tr ' ' ,)"
        failed=1
    fi
    wait "$parent" 2>/dev/null
}

check script-killed
check parent-killed
exit "$failed"
