#!/bin/sh
# Bulk runs measured: 10,000 monthly table files to EMF files in one run of
# quorvel-render on all cores, against gnuplot writing the same number of
# polar charts to EMF files from one process, in the same run; then the peak
# resident memory of quorvel-render for 10 and for 100,000 inputs.
#   [ROUNDS=3] bench/bulk-bench.sh [BUILD_DIR]
# (gnuplot: the gnuplot-nox package; /usr/bin/time: the time package)
set -eu
build=${1:-build}
render=$(realpath "$build/render/quorvel-render")
work=$(mktemp -d /tmp/quorvel-bulk-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# N table files of twelve pseudo-random months in folder $2.
tables() {
    mkdir -p "$2"
    awk -v n="$1" -v dir="$2" 'BEGIN {
        split("January February March April May June July August September October November December", m, " ")
        srand(7)
        for (i = 0; i < n; i++) {
            f = sprintf("%s/%06d.csv", dir, i)
            print "month,strength,direction" > f
            for (j = 1; j <= 12; j++)
                printf "%s,%.1f,%d\n", m[j], rand() * 20, int(rand() * 360) > f
            close(f)
        }
    }'
}

now() { date +%s.%N; }
rate() { awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%.0f", n / (b - a) }'; }

tables 10000 "$work/in"
sync

mkdir -p "$work/gnuplot"
cat >"$work/plot.gp" <<'GP'
set terminal emf size 553,385
set polar
set angles degrees
set datafile separator ","
unset key
do for [i=0:N-1] {
  set output sprintf("gnuplot/%06d.emf", i)
  plot sprintf("in/%06d.csv", i) skip 1 using (90-$3):2 with impulses
}
GP
cd "$work"
# Each program's previous files are removed, and the removal synced, just
# before its own run: a removal still being written back, or just done,
# slows the next run's making of files (the file system checks each new
# inode against recent deletions), and so both runs start alike.
for round in $(seq "${ROUNDS:-3}"); do
    rm -rf quorvel; sync
    a=$(now); "$render" -q -r in -d quorvel -f emf; b=$(now)
    rm -rf gnuplot/*; sync
    c=$(now); gnuplot -e "N=10000" plot.gp; d=$(now)
    q=$(rate 10000 "$a" "$b"); g=$(rate 10000 "$c" "$d")
    echo "round $round: quorvel-render $q charts/s ($(ls quorvel | wc -l) files), gnuplot $g charts/s ($(ls gnuplot | wc -l) files), ratio $(awk -v q="$q" -v g="$g" 'BEGIN { printf "%.1f", q / g }')"
done

tables 10 "$work/ten"
tables 100000 "$work/many"
for set in ten many; do
    rm -rf out
    peak=$(/usr/bin/time -f %M "$render" -q -r "$set" -d out -f emf 2>&1 >/dev/null | tail -n 1)
    echo "peak resident memory, $(find "$set" -type f | wc -l) inputs: $peak KiB ($(find out -type f | wc -l) files written)"
done
