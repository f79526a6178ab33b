#!/bin/sh
# Times two builds of the program on the same inputs, from the command line as a script runs it:
#   compare_builds.sh OLD_PROGRAM NEW_PROGRAM INPUTS [ROUNDS]
# INPUTS is a folder written by bench_inputs. For each shape, ROUNDS (default 3) alternating rounds
# of `PROGRAM --convert --separate --quiet`; the best wall time and the CPU seconds (user + system,
# converters included) of that round count for each side. Best run on a quiet machine.
set -eu
old=$1 new=$2 inputs=$3 rounds=${4:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# One timed run: prints "WALL CPU".
timed() {
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$1" --convert --separate --quiet --output "$work/out" "$2" \
        >/dev/null 2>"$work/errors" || { echo "failed: $1 $2" >&2; cat "$work/errors" >&2; exit 1; }
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}

printf '%-8s %10s %10s %8s %10s %10s\n' shape old-wall new-wall new/old old-cpu new-cpu
for shape in one singles mixed long pixels; do
    best_old="" best_new=""
    round=1
    while [ "$round" -le "$rounds" ]; do
        for side in old new; do
            eval program=\$$side
            figures=$(timed "$program" "$inputs/$shape")
            eval best=\$best_$side
            if [ -z "$best" ] || [ "$(echo "$figures $best" | awk '{ print ($1 < $3) }')" = 1 ]; then
                eval best_$side=\$figures
            fi
        done
        round=$((round + 1))
    done
    echo "$shape $best_old $best_new" |
        awk '{ printf "%-8s %10.3f %10.3f %8.2f %10.3f %10.3f\n", $1, $2, $4, $4 / $2, $3, $5 }'
done
