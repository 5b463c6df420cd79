#!/bin/sh
# The real-round benchmark of two builds, run in turns on one machine, so that
# a load that comes and goes falls on both alike: 800x600 with 8 llvmpipe
# threads and 1280x1024 with 4, each build once per size per round.
#
#   bench/real_round_compare.sh OLD_BUILD NEW_BUILD [ROUNDS]
#
# Each build is a build folder configured with -DKESTRANE_BENCH=ON. Needs an X
# server in DISPLAY (e.g. Xvfb :NN -screen 0 1280x1024x24 +extension GLX).
# Prints every run's figures, then the median of each figure for old and new
# and their ratio (new / old).
set -eu
old=$1
new=$2
rounds=${3:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export LIBGL_ALWAYS_SOFTWARE=1

for round in $(seq "$rounds"); do
    for setting in 800x600:8 1280x1024:4; do
        size=${setting%:*}
        threads=${setting#*:}
        for build in old new; do
            eval dir=\$$build
            "$dir/bench/app/bench_real_round" --size="$size" --threads="$threads" \
                --benchmark_color=false 2>/dev/null | grep '^BM_' >"$out/$build-$size-$round.txt"
            echo "round $round $build $size ($threads threads):"
            sed 's/^/  /' "$out/$build-$size-$round.txt"
        done
    done
done

# One line per benchmark and figure: the median over the rounds of old and
# new, and new / old.
for setting in 800x600:8 1280x1024:4; do
    size=${setting%:*}
    echo
    echo "$size, ${setting#*:} threads: median of $rounds rounds"
    printf '%-44s %-14s %10s %10s %7s\n' benchmark figure old new ratio
    for build in old new; do
        for f in "$out/$build-$size-"*.txt; do
            # name, times, iterations, then figure=value (a rate ends in /s)
            awk -v build="$build" '{
                name = $1
                gsub("/(min_time:[0-9.]+|real_time|iterations:[0-9]+)", "", name)
                for (i = 2; i <= NF; ++i)
                    if (split($i, pair, "=") == 2 && pair[1] != "frames") {
                        sub("/s$", "", pair[2])
                        print build, name, pair[1], pair[2]
                    }
            }' "$f"
        done
    done | sort -k2,2 -k3,3 -k1,1 -k4,4g | awk '
        function median(list, n,   a, k) {
            k = split(list, a, " ")
            return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
        }
        { key = $2 " " $3; keys[key] = 1; values[key, $1] = values[key, $1] " " $4 }
        END {
            for (key in keys) {
                split(key, part, " ")
                o = median(values[key, "old"]); n = median(values[key, "new"])
                printf "%-44s %-14s %10.3f %10.3f %7.3f\n", part[1], part[2], o, n, o != 0 ? n / o : 0
            }
        }' | sort
done
