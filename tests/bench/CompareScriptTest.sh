#!/bin/sh
# bench/real_round_compare.sh against fake builds whose benchmark prints
# figures, crashes part way, prints nothing, reports an error, lays fewer
# tiles than asked, plays another board than the old build, fails after
# printing every figure, hangs, prints its figures with each prefix Google
# Benchmark prints (k M G T P E Z Y, Ki ... Yi, m u n p f a z y, a rate's
# /s) or prints a figure that is no number: a failed run is named with its
# reason, none of its figures goes into a median or a ratio (they show as
# "-", never as zero), each board of a case played on two is named with its
# runs, and the script ends with status 1; a missing benchmark ends it with
# status 2 before any run.
#
#   CompareScriptTest.sh SCRIPT
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A build folder whose benchmark behaves as $2 says (see the case below).
fake_build() {
    mkdir -p "$work/$1/bench/app"
    cat >"$work/$1/bench/app/bench_real_round" <<FAKE
#!/bin/sh
mode=$2
size=
for arg; do
    case \$arg in --size=*) size=\${arg#--size=} ;; esac
done
tiles=20
[ "\$mode" = few-tiles ] && tiles=19
board=d811bd6b
[ "\$mode" = other-board ] && board=0badb0a2
echo "Run on (4 X 2000 MHz CPU s)" >&2
[ "\$mode" = silent ] && exit 1
echo "BM_RealRound/tiles:1/reflect:1/shadow:1/min_time:2.000/real_time   5.00 ms   1.50 ms   400 fps=200/s game_ms=1.5 tiles=1 board fce610eb hands ef9c1a28"
if [ "\$mode" = crash ] && [ "\$size" = 1280x1024 ]; then
    echo "llvmpipe: out of memory" >&2
    kill -SEGV \$\$
fi
if [ "\$mode" = error ]; then
    echo "BM_RealRound/tiles:20/reflect:1/shadow:1/min_time:2.000/real_time   ERROR OCCURRED: 'the game did not start'"
else
    echo "BM_RealRound/tiles:20/reflect:1/shadow:1/min_time:2.000/real_time   9.00 ms   2.00 ms   200 fps=100/s game_ms=2 tiles=\$tiles board \$board hands 6a454706"
fi
echo "BM_IdleMenu/real_time   8000 ms   10 ms   1 cores=0.02 presents_s=60"
# The same figures written out, and as Google Benchmark prints them: with a
# prefix of 1000 or 1024 to a power.
if [ "\$mode" = good ]; then
    echo "BM_Prefixes/real_time   1.00 ms   1.00 ms   10 k=1352.17 M=2500000 G=3000000000 T=4000000000000 m=0.0052 u=0.0000205 n=0.0000000031 p=0.0000000000075 Ki=2048 Mi=3145728 rate=1500/s"
    echo "BM_Powers/real_time   1.00 ms   1.00 ms   10 P=1500000000000000 E=2500000000000000000 Z=3000000000000000000000 Y=4000000000000000000000000 Gi=5368709120 Ti=6597069766656 Pi=7881299347898368 Ei=9223372036854775808 Zi=10625324586456701730816 Yi=1813388729421943762059264 f=0.0000000000000065 a=0.000000000000000007 z=0.000000000000000000008 y=0.000000000000000000000009"
elif [ "\$mode" = prefixes ]; then
    echo "BM_Prefixes/real_time   1.00 ms   1.00 ms   10 k=1.35217k M=2.5M G=3G T=4T m=5.2m u=20.5u n=3.1n p=7.5p Ki=2Ki Mi=3Mi rate=1.5k/s"
    echo "BM_Powers/real_time   1.00 ms   1.00 ms   10 P=1.5P E=2.5E Z=3Z Y=4Y Gi=5Gi Ti=6Ti Pi=7Pi Ei=8Ei Zi=9Zi Yi=1.5Yi f=6.5f a=7a z=8z y=9y"
fi
[ "\$mode" = garbled ] && echo "BM_Garbled/real_time   1.00 ms   1.00 ms   10 cores=0.02q"
[ "\$mode" = late-failure ] && exit 3
[ "\$mode" = hang ] && sleep 300
exit 0
FAKE
    chmod +x "$work/$1/bench/app/bench_real_round"
}

# run NAME OLD [VARIABLE=VALUE...]: the script on the build OLD and NAME's,
# in the background with those variables set, its output (stdout and
# stderr together) into NAME.log and its status into NAME.status. The cases
# run side by side: each is a chain of short processes that mostly waits
# for a core on a busy host, and the hanging builds' runs wait out their
# limit.
run() {
    name=$1 old=$2
    shift 2
    (
        status=0
        env "$@" sh "$script" "$work/$old" "$work/$name" 2 >"$work/$name.log" 2>&1 || status=$?
        echo "$status" >"$work/$name.status"
    ) &
}

# expect NAME STATUS PATTERN...: once the runs have ended, NAME's status and
# lines of its output matching each extended regular expression.
expect() {
    name=$1 status=$2
    shift 2
    before=$failed
    failed=0
    got=$(cat "$work/$name.status" 2>/dev/null || echo "none")
    # Every line of the medians that gives the new build a figure, for the
    # builds whose every run fails.
    case $name in
    silent | error | few-tiles | late-failure | hang)
        if grep -E '^BM_[^ ]+ +[^ ]+ +[0-9.]+ +[0-9.]+ ' "$work/$name.log"; then
            echo "FAIL $name: a failed run's figure went into a median"
            failed=1
        fi
        ;;
    esac
    if [ "$got" != "$status" ]; then
        echo "FAIL $name: status $got, expected $status"
        failed=1
    fi
    for pattern in "$@"; do
        if ! grep -Eq -- "$pattern" "$work/$name.log"; then
            echo "FAIL $name: no line matches: $pattern"
            failed=1
        fi
    done
    if grep -Eq ' 0\.000 ' "$work/$name.log"; then
        echo "FAIL $name: a missing figure shows as 0.000"
        failed=1
    fi
    [ "$failed" -eq 0 ] || sed 's/^/  | /' "$work/$name.log"
    [ "$before" -eq 0 ] || failed=1
}

modes="good crash silent error few-tiles other-board late-failure hang prefixes garbled"
fake_build good good
for mode in $modes; do
    fake_build "$mode" "$mode"
done
# The limit of a run is the same for both builds, so that a build which
# ends is never run under a short one: whether it ends in time would be the
# host's load. The hanging build is compared with itself, under a limit of
# one second, which its runs reach at any load; every other case runs under
# the script's own limit, past the case's, and waits for its runs to end.
for mode in $modes; do
    case $mode in
    hang) run hang hang REAL_ROUND_RUN_LIMIT=1 ;;
    *) run "$mode" good ;;
    esac
done
run missing good
wait

expect good 0 '^BM_RealRound/tiles:20/reflect:1/shadow:1 +fps +100\.000 +100\.000 +1\.000$'
# The crash comes at 1280x1024 only, after the 1-tile figures: those count
# at 800x600 and not at 1280x1024.
expect crash 1 'round 1, new .*crash.*, 1280x1024:' 'killed by signal 11' 'llvmpipe: out of memory' \
    '^BM_RealRound/tiles:20/reflect:1/shadow:1 +fps +100\.000 +- +- \(new: 0 of 2 runs\)$' \
    '^BM_RealRound/tiles:1/reflect:1/shadow:1 +fps +200\.000 +200\.000 +1\.000$' \
    '^BM_RealRound/tiles:1/reflect:1/shadow:1 +fps +200\.000 +- +- \(new: 0 of 2 runs\)$' '^failed runs:'
expect silent 1 'printed no benchmark line' 'exited with status 1' 'Run on \(4 X 2000 MHz'
expect error 1 'BM_RealRound/tiles:20/.*: .the game did not start' \
    '^BM_RealRound/tiles:20/reflect:1/shadow:1 +fps +100\.000 +- +- \(new: 0 of 2 runs\)$'
expect few-tiles 1 'BM_RealRound/tiles:20/.*: laid 19 tiles' \
    '^BM_RealRound/tiles:1/reflect:1/shadow:1 +fps +200\.000 +- +- \(new: 0 of 2 runs\)$'
# Its figures count, but old and new played two boards at 20 tiles: the
# script names both, with their runs, and fails.
expect other-board 1 '^BM_RealRound/tiles:20/reflect:1/shadow:1: the runs played 2 boards:$' \
    '^  board 0badb0a2 hands 6a454706: new-1280x1024-1 new-1280x1024-2 new-800x600-1 new-800x600-2$' \
    '^  board d811bd6b hands 6a454706: old-1280x1024-1 old-1280x1024-2 old-800x600-1 old-800x600-2$' \
    '^BM_RealRound/tiles:20/reflect:1/shadow:1 +fps +100\.000 +100\.000 +1\.000$'
expect late-failure 1 'round 2, new .*late-failure.*, 800x600:' 'exited with status 3' \
    '^BM_IdleMenu +cores +0\.020 +- +- \(new: 0 of 2 runs\)$'
# Every run of either build is stopped and named; none of their figures,
# printed before the hang, goes into a median of either build.
expect hang 1 'ran past its limit of 1 s'
stopped=$(awk '/^round [12], (old|new) .*, [0-9x]+:$/ { run = $0; next }
    run != "" && /^  ran past its limit of 1 s and was stopped$/ { named[run] = 1 }
    { run = "" }
    END { n = 0; for (run in named) ++n; print n }' "$work/hang.log")
if [ "$stopped" -ne 8 ]; then
    echo "FAIL hang: $stopped of the 8 runs are named as stopped at their limit"
    sed 's/^/  | /' "$work/hang.log"
    failed=1
fi
if grep -E '^BM_[^ ]+ +[^ ]+ +([^ ]+ +)?[0-9]' "$work/hang.log"; then
    echo "FAIL hang: a stopped run's figure went into a median"
    failed=1
fi
# Each prefix read as its factor: the same figures as the old build's,
# written out there, give a ratio of 1.
expect prefixes 0 '^BM_Prefixes +k +1352\.170 +1352\.170 +1\.000$' \
    '^BM_Prefixes +M +2500000\.000 +2500000\.000 +1\.000$' \
    '^BM_Prefixes +G +3000000000\.000 +3000000000\.000 +1\.000$' \
    '^BM_Prefixes +T +4000000000000\.000 +4000000000000\.000 +1\.000$' \
    '^BM_Prefixes +m +0\.005 +0\.005 +1\.000$' \
    '^BM_Prefixes +u +2\.05e-05 +2\.05e-05 +1\.000$' \
    '^BM_Prefixes +n +3\.1e-09 +3\.1e-09 +1\.000$' \
    '^BM_Prefixes +p +7\.5e-12 +7\.5e-12 +1\.000$' \
    '^BM_Prefixes +Ki +2048\.000 +2048\.000 +1\.000$' \
    '^BM_Prefixes +Mi +3145728\.000 +3145728\.000 +1\.000$' \
    '^BM_Prefixes +rate +1500\.000 +1500\.000 +1\.000$' \
    '^BM_Powers +P +1500000000000000\.000 +1500000000000000\.000 +1\.000$' \
    '^BM_Powers +E +2500000000000000000\.000 +2500000000000000000\.000 +1\.000$' \
    '^BM_Powers +Z +[0-9]{22}\.000 +[0-9]{22}\.000 +1\.000$' \
    '^BM_Powers +Y +[0-9]{25}\.000 +[0-9]{25}\.000 +1\.000$' \
    '^BM_Powers +Gi +5368709120\.000 +5368709120\.000 +1\.000$' \
    '^BM_Powers +Ti +6597069766656\.000 +6597069766656\.000 +1\.000$' \
    '^BM_Powers +Pi +7881299347898368\.000 +7881299347898368\.000 +1\.000$' \
    '^BM_Powers +Ei +9223372036854775808\.000 +9223372036854775808\.000 +1\.000$' \
    '^BM_Powers +Zi +[0-9]{23}\.000 +[0-9]{23}\.000 +1\.000$' \
    '^BM_Powers +Yi +[0-9]{25}\.000 +[0-9]{25}\.000 +1\.000$' \
    '^BM_Powers +f +6\.5e-15 +6\.5e-15 +1\.000$' \
    '^BM_Powers +a +7e-18 +7e-18 +1\.000$' \
    '^BM_Powers +z +8e-21 +8e-21 +1\.000$' \
    '^BM_Powers +y +9e-24 +9e-24 +1\.000$'
# A figure that is no number Google Benchmark prints fails its run.
expect garbled 1 'BM_Garbled/real_time: the figure cores=0\.02q is not a number' \
    '^BM_IdleMenu +cores +0\.020 +- +- \(new: 0 of 2 runs\)$'
expect missing 2 'missing/bench/app/bench_real_round: no such executable'

exit "$failed"
