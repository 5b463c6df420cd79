#!/bin/sh
# The real-round benchmark of two builds, run in turns on one machine, so that
# a load that comes and goes falls on both alike: 800x600 with 8 llvmpipe
# threads and 1280x1024 with 4, each build once per size per round.
#
#   bench/real_round_compare.sh OLD_BUILD NEW_BUILD [ROUNDS]
#
# Each build is a build folder configured with -DKESTRANE_BENCH=ON. Needs an X
# server in DISPLAY (e.g. Xvfb :NN -screen 0 1280x1024x24 -noreset +extension GLX).
# Prints every run's figures, then the median of each figure for old and new
# and their ratio (new / old).
#
# A run fails when the benchmark exits with an error or a signal, prints no
# benchmark line, reports a benchmark's error, lays another number of tiles
# than its name asks for, or runs past its time limit (REAL_ROUND_RUN_LIMIT
# seconds, 600 unless set; a whole run takes about a minute), when it is
# stopped. Each failure is named with the end of the run's error stream, and
# none of a failed run's figures goes into a median or ratio: the medians of
# the other runs are still printed, each figure that lacks a run marked with
# how many it has ("-" where none is left), and the script then ends with
# status 1. It ends so as well when the counted runs of a case, in either
# build, played more than one board (the hashes the benchmark labels a round
# case with): each board is then named with the runs that played it.
#
# Google Benchmark prints a counter of 1,000 or more, or under 0.01, with a
# prefix: 1.35217k is 1352.17, 20.5u is 0.0000205, 3Mi is 3 x 1024^2. Each
# figure is read with its prefix's factor (k M G T P E Z Y, Ki Mi ... Yi, and
# m u n p f a z y), and a run whose figure is no number so printed fails,
# so that a figure is never read as a thousandth of itself.
set -eu
if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_BUILD NEW_BUILD [ROUNDS]" >&2
    exit 2
fi
old=$1
new=$2
rounds=${3:-3}
limit=${REAL_ROUND_RUN_LIMIT:-600}
# Seconds a run stopped at its limit has between SIGTERM and SIGKILL.
kill_grace=10
for dir in "$old" "$new"; do
    if [ ! -x "$dir/bench/app/bench_real_round" ]; then
        echo "$dir/bench/app/bench_real_round: no such executable (configure with -DKESTRANE_BENCH=ON and build)" >&2
        exit 2
    fi
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export LIBGL_ALWAYS_SOFTWARE=1
failures="$out/failures"
: >"$failures"

# figure(text): the value of a counter as Google Benchmark prints it (a rate
# ends in /s), or "" when the text is no such number.
figure_awk='
function figure(text,   factor, mantissa, unit, k, n) {
    sub("/s$", "", text)
    factor = 1
    if (match(text, /[KMGTPEZY]i$/)) {
        unit = substr(text, RSTART, 1); k = 1024
    } else if (match(text, /[kMGTPEZYmunpfazy]$/)) {
        unit = substr(text, RSTART, 1); k = 1000
    } else {
        RSTART = length(text) + 1; unit = ""
    }
    mantissa = substr(text, 1, RSTART - 1)
    if (mantissa !~ /^-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/) return ""
    if (unit != "") {
        n = index("kMGTPEZY", unit)
        if (unit == "K") n = 1
        if (n == 0) n = -index("munpfazy", unit)
        for (; n > 0; --n) factor *= k
        for (; n < 0; ++n) factor /= k
    }
    return mantissa * factor
}'

# Why the run whose files start with $1 failed, one reason a line; nothing
# when it did not. $2 is the benchmark's exit status.
run_faults() {
    status=$2
    # timeout --verbose says on the run's error stream which signals it sent.
    if grep -q '^timeout: sending signal' "$1.err"; then
        echo "ran past its limit of $limit s and was stopped"
    elif [ "$status" -gt 128 ]; then
        echo "killed by signal $((status - 128))"
    elif [ "$status" -ne 0 ]; then
        echo "exited with status $status"
    fi
    if ! grep -q '^BM_' "$1.out"; then
        echo "printed no benchmark line"
    fi
    sed -n "s/^\(BM_[^ ]*\).*ERROR OCCURRED: *\(.*\)/\1: \2/p" "$1.out"
    # Every figure=value of a benchmark line must be a number as Google
    # Benchmark prints it.
    awk "$figure_awk"'
    /^BM_/ && !/ERROR OCCURRED/ {
        for (i = 2; i <= NF; ++i)
            if (split($i, pair, "=") == 2 && figure(pair[2]) == "")
                print $1 ": the figure " $i " is not a number"
    }' "$1.out"
    # A name's tiles:N must come with the counter tiles=N.
    awk "$figure_awk"'
    /^BM_/ && match($1, /tiles:[0-9]+/) {
        asked = substr($1, RSTART + 6, RLENGTH - 6)
        laid = ""
        for (i = 2; i <= NF; ++i)
            if ($i ~ /^tiles=/) laid = substr($i, 7)
        if (laid == "") print $1 ": no tiles counter"
        else if (figure(laid) != asked + 0) print $1 ": laid " laid " tiles"
    }' "$1.out"
}

for round in $(seq "$rounds"); do
    for setting in 800x600:8 1280x1024:4; do
        size=${setting%:*}
        threads=${setting#*:}
        for build in old new; do
            eval dir=\$$build
            run="$out/$build-$size-$round"
            status=0
            # timeout stops the run's whole process group: the game it
            # started goes with it.
            timeout --verbose -k "$kill_grace" "$limit" "$dir/bench/app/bench_real_round" --size="$size" --threads="$threads" \
                --benchmark_color=false >"$run.out" 2>"$run.err" || status=$?
            # The figures of the benchmarks that ran to their end.
            grep '^BM_' "$run.out" | grep -v 'ERROR OCCURRED' >"$run.txt" || true
            echo "round $round $build $size ($threads threads):"
            sed 's/^/  /' "$run.txt"
            run_faults "$run" "$status" >"$run.faults"
            if [ -s "$run.faults" ]; then
                echo "  (failed: none of these figures is counted)"
                mv "$run.txt" "$run.uncounted"
                {
                    echo "round $round, $build ($dir), $size:"
                    sed 's/^/  /' "$run.faults"
                    if [ -s "$run.err" ]; then
                        echo "  its error stream ended with:"
                        tail -n 5 "$run.err" | sed 's/^/    /'
                    fi
                } | tee -a "$failures" >&2
            fi
        done
    done
done

# Every counted run of a case, in either build and at either size, must have
# played one board: a round case's label names its board and hands. Where
# they differ, each board is named with the runs that played it.
boards="$out/boards"
for f in "$out"/*.txt; do
    [ -e "$f" ] || continue
    run=${f##*/}
    awk -v run="${run%.txt}" '/^BM_/ {
        name = $1
        gsub("/(min_time:[0-9.]+|real_time|iterations:[0-9]+)", "", name)
        for (i = 2; i + 3 <= NF; ++i)
            if ($i == "board" && $(i + 2) == "hands") print name, $(i + 1), $(i + 3), run
    }' "$f"
done | sort | awk '
    { deal = $2 " hands " $3; runs[$1, deal] = runs[$1, deal] " " $4
      if (!(($1, deal) in seen)) { seen[$1, deal] = 1; deals[$1] = deals[$1] "\n" deal; ++count[$1] } }
    END {
        for (name in count) {
            if (count[name] < 2) continue
            print name ": the runs played " count[name] " boards:"
            k = split(substr(deals[name], 2), list, "\n")
            for (j = 1; j <= k; ++j) print "  board " list[j] ":" runs[name, list[j]]
        }
    }' >"$boards"
if [ -s "$boards" ]; then
    tee -a "$failures" <"$boards" >&2
fi

# One line per benchmark and figure: the median over the rounds of old and
# new, and new / old; "-" where no run that succeeded gave the figure, and
# the number of runs behind a median taken over fewer than were asked for.
# A failed run's figures only name the lines (build "uncounted").
for setting in 800x600:8 1280x1024:4; do
    size=${setting%:*}
    echo
    echo "$size, ${setting#*:} threads: median of $rounds rounds"
    printf '%-44s %-14s %10s %10s %7s\n' benchmark figure old new ratio
    for build in old new; do
        for f in "$out/$build-$size-"*.txt "$out/$build-$size-"*.uncounted; do
            [ -e "$f" ] || continue
            case $f in *.uncounted) counted=uncounted ;; *) counted=$build ;; esac
            # name, times, iterations, then figure=value, each value with
            # its prefix's factor
            awk -v build="$counted" "$figure_awk"'{
                name = $1
                gsub("/(min_time:[0-9.]+|real_time|iterations:[0-9]+)", "", name)
                for (i = 2; i <= NF; ++i)
                    if (split($i, pair, "=") == 2 && pair[1] != "frames" && (value = figure(pair[2])) != "")
                        printf "%s %s %s %.17g\n", build, name, pair[1], value
            }' "$f"
        done
    done | sort -k2,2 -k3,3 -k1,1 -k4,4g | awk -v rounds="$rounds" '
        function median(list,   a, k) {
            k = split(list, a, " ")
            return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
        }
        # Three decimals, or three digits for a figure under a thousandth,
        # which would otherwise show as 0.000.
        function shown(key, build,   m) {
            if (!((key, build) in count)) return "-"
            m = median(values[key, build])
            return sprintf(m != 0 && m < 0.001 && m > -0.001 ? "%.3g" : "%.3f", m)
        }
        {
            key = $2 " " $3; keys[key] = 1
            if ($1 == "uncounted") next
            values[key, $1] = values[key, $1] " " $4; ++count[key, $1]
        }
        END {
            for (key in keys) {
                split(key, part, " ")
                o = shown(key, "old"); n = shown(key, "new")
                ratio = o != "-" && n != "-" && o + 0 != 0 ? sprintf("%.3f", n / o) : "-"
                note = ""
                for (b = 1; b <= 2; ++b) {
                    build = b == 1 ? "old" : "new"
                    runs = (key, build) in count ? count[key, build] : 0
                    if (runs < rounds) note = note sprintf(" (%s: %d of %d runs)", build, runs, rounds)
                }
                printf "%-44s %-14s %10s %10s %7s%s\n", part[1], part[2], o, n, ratio, note
            }
        }' | sort
done

if [ -s "$failures" ]; then
    echo
    echo "failed runs:"
    cat "$failures"
    exit 1
fi
