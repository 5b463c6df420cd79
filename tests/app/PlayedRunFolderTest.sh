#!/bin/sh
# The program suites over a run folder as a player leaves it: a copy of the
# build's run folder is played (PLAYED_SUITE: the menus, F10, a setting and a
# name changed, Quit), given a save slot, and then named to the suites in
# KESTRANE_TEST_RUN_FOLDER, the folder they take the build's files from. A
# case that takes anything else from the run folder than what the build put
# there (a game.log, settings, names, screenshots, save slots) sees the
# player's files, and its verdict changes. Checked: the sweep suite lists
# the same cases over the played folder as over the build's files alone, and
# each SUITE passes its FILTER's cases over the played folder.
#
#   PlayedRunFolderTest.sh PLAYED_SUITE SWEEP_SUITE SUITE FILTER [SUITE FILTER]...
set -u
played_suite=$1 sweep_suite=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrane-played-run-folder-XXXXXX")
failed=0
# The folder is removed when the case passes and kept, its path printed,
# when it fails.
trap 'if [ "$failed" -eq 0 ]; then rm -rf "$work"; else echo "The failed test'"'"'s folder is kept: $work"; fi' EXIT

# Each suite run gets an equal share of what is left of the case's limit as
# its own (KESTRANE_CASE_TIMEOUT), so that a wait it misses fails it before
# the case's limit ends the whole run.
limit=${KESTRANE_CASE_TIMEOUT:-360}
deadline=$(($(date +%s) + ${limit%.*} * 9 / 10))
runs_left=$((1 + $# / 2))
# suite_run COMMAND...: a suite's run in an empty working folder of its own,
# with its share of the time left.
suite_run() {
    share=$(((deadline - $(date +%s)) / runs_left))
    runs_left=$((runs_left - 1))
    mkdir -p "$work/cwd"
    (cd "$work/cwd" && KESTRANE_CASE_TIMEOUT=$share "$@")
}

# The play, in the played suite's own copy of the build's files, left at
# $work/played.
if ! suite_run env KESTRANE_PLAYED_RUN_FOLDER="$work/played" "$played_suite" || [ ! -d "$work/played" ]; then
    echo "FAIL: the run folder could not be played"
    failed=1
    exit 1
fi
# A save slot's header, as the load page reads it: a one-player game of
# 2026-12-20 at 07:30.
mkdir -p "$work/played/save"
printf '\004\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\024\0\0\0\014\0\0\0\352\007\0\0\007\0\0\0\036\0\0\0' \
    >"$work/played/save/save1.sav"
echo "The played run folder:"
(cd "$work/played" && find . -path ./data -prune -o -path ./html -prune -o -print | sort)

# The build's files alone, beside it.
mkdir "$work/built"
cp -a "$work/played/kestrane" "$work/played/data" "$work/played/html" "$work/built/"
(cd "$work/cwd" && KESTRANE_TEST_RUN_FOLDER="$work/built" "$sweep_suite" --gtest_list_tests) >"$work/built.list"
(cd "$work/cwd" && KESTRANE_TEST_RUN_FOLDER="$work/played" "$sweep_suite" --gtest_list_tests) >"$work/played.list"
if ! [ -s "$work/built.list" ] || ! cmp -s "$work/built.list" "$work/played.list"; then
    echo "FAIL: the sweep lists other cases over the played folder than over the build's files:"
    diff "$work/built.list" "$work/played.list"
    failed=1
fi

while [ $# -ge 2 ]; do
    suite=$1 filter=$2
    shift 2
    echo "== $(basename "$suite") --gtest_filter=$filter over the played folder"
    if ! suite_run env KESTRANE_TEST_RUN_FOLDER="$work/played" "$suite" --gtest_filter="$filter"; then
        echo "FAIL: $(basename "$suite") $filter over the played folder"
        failed=1
    fi
done
exit "$failed"
