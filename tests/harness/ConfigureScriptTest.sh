#!/bin/sh
# scripts/configure as scripts/play and scripts/test use it: sourced by bash
# under `set -euo pipefail`, its `jobs` then given to the build, and its
# configure function run on the build folder at every start of either
# command. The job count is KESTRANE_JOBS whole, every core when it is unset
# or empty; any other value is refused with a line naming it, and the
# sourcing command ends there. A new folder is configured for Ninja; a
# folder configured before, with Ninja or with Make, is configured again
# with the generator it has.
#
#   ConfigureScriptTest.sh SCRIPT
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
cores=$(nproc)

# sourced JOBS COMMANDS: bash sources the script as both commands do, with
# KESTRANE_JOBS set to JOBS ("-": unset), then runs COMMANDS; their output
# into out and err, the status into got.
sourced() {
    got=0
    run='set -euo pipefail; . "$0"; '"$2"
    if [ "$1" = - ]; then
        (cd "$work/project" && env -u KESTRANE_JOBS bash -c "$run" "$script") >"$work/out" 2>"$work/err" || got=$?
    else
        (cd "$work/project" && KESTRANE_JOBS=$1 bash -c "$run" "$script") >"$work/out" 2>"$work/err" || got=$?
    fi
}

fail() {
    echo "FAIL $1"
    sed 's/^/  out | /' "$work/out"
    sed 's/^/  err | /' "$work/err"
    failed=1
}

mkdir -p "$work/project"
printf 'cmake_minimum_required(VERSION 3.16)\nproject(tiny NONE)\n' >"$work/project/CMakeLists.txt"

# The job count, as the build and the tests are given it: JOBS, what the
# script gives ("cores": every core).
while read -r jobs expected; do
    [ "$jobs" = empty ] && jobs=
    [ "$expected" = cores ] && expected=$cores
    sourced "$jobs" 'echo "$jobs"'
    if [ "$got" -ne 0 ] || [ "$(cat "$work/out")" != "$expected" ] || [ -s "$work/err" ]; then
        fail "KESTRANE_JOBS '$jobs': status $got, jobs '$(cat "$work/out")', expected $expected"
    fi
done <<'CASES'
- cores
empty cores
1 1
4 4
12 12
128 128
CASES

# A value that is no positive whole number: refused before anything runs.
for jobs in abc 0 -2 3x 4.5 007 "4 " " 4" 1e3; do
    sourced "$jobs" 'echo "ran on with $jobs"'
    if [ "$got" -eq 0 ] || [ -s "$work/out" ] ||
        ! grep -qxF "KESTRANE_JOBS=$jobs: the jobs a build runs at once must be a positive whole number" "$work/err"; then
        fail "KESTRANE_JOBS '$jobs': status $got, expected a refusal naming the value"
    fi
done

# generator FOLDER: the generator the folder's cache holds.
generator() {
    sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$work/project/$1/CMakeCache.txt" 2>/dev/null
}

# expect_generator WHAT FOLDER GENERATOR: configure on FOLDER went through and
# left it with GENERATOR.
expect_generator() {
    if [ "$got" -ne 0 ] || [ "$(generator "$2")" != "$3" ]; then
        fail "$1: status $got, generator '$(generator "$2")', expected $3"
    fi
}

if command -v ninja >/dev/null 2>&1; then
    new=Ninja other="Unix Makefiles"
else
    new="Unix Makefiles" other=
fi

# A new folder, then the same folder again, as a second start of either
# command configures it, with the options the commands give.
sourced - 'configure fresh "${build_options[@]}"'
expect_generator "a new folder" fresh "$new"
sourced - 'configure fresh "${build_options[@]}"'
expect_generator "a folder the script configured, again" fresh "$new"
if ! grep -q '^KESTRANE_BENCH:UNINITIALIZED=ON$' "$work/project/fresh/CMakeCache.txt" 2>/dev/null; then
    fail "the options given: no KESTRANE_BENCH=ON in the cache"
fi

# A folder configured before with the other generator (by hand, or before
# Ninja was installed: scripts/deps installs it) keeps it.
if [ -n "$other" ]; then
    if ! (cd "$work/project" && cmake -S . -B before -G "$other" >/dev/null 2>"$work/err"); then
        fail "the folder configured by hand"
    fi
    sourced - 'configure before "${build_options[@]}"'
    expect_generator "a folder configured before with $other" before "$other"
else
    echo "skipped: a folder of another generator needs ninja"
fi

exit "$failed"
