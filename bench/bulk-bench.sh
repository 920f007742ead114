#!/bin/sh
# Bulk runs measured against the anchors users would run, in the same run,
# each ratio printed against its goal:
#  - N monthly table files to EMF and to SVG by quorvel-render on all cores,
#    against gnuplot run as one process a core, each over its share of the
#    same tables; each tool's run ended by one `sync -f` of the output's file
#    system, so that both are durable; the ratios with and without that sync;
#  - against the floor writer (bench/FloorWriter.cpp): as many files of the
#    same size saved on as many threads as quorvel-render saves its own,
#    with nothing drawn;
#  - on a tmpfs and on the root file system;
#  - the jobs' scaling on the tmpfs, -j 1, 2, 4, 8 and all cores, EMF and PNG;
#  - the peak resident memory for 10 and for 100,000 inputs.
# The rounds alternate which tool goes first; each figure is given as the
# range over the rounds.
#   [ROUNDS=3] [N=10000] [TMPFS=/dev/shm] [ROOTFS=/var/tmp] bench/bulk-bench.sh [BUILD_DIR]
# (gnuplot: the gnuplot-nox package; /usr/bin/time: the time package)
set -eu
build=${1:-build}
render=$(realpath "$build/render/quorvel-render")
floor=$(realpath "$build/bench/quorvel_floor_writer")
rounds=${ROUNDS:-3}
n=${N:-10000}
cores=$(nproc)
tmpfs=${TMPFS:-/dev/shm}
rootfs=${ROOTFS:-/var/tmp}
[ "$(stat -f -c %T "$tmpfs")" = tmpfs ] || { echo "$tmpfs is not a tmpfs: give TMPFS" >&2; exit 2; }
[ "$(stat -f -c %T "$rootfs")" != tmpfs ] || { echo "$rootfs is a tmpfs: give ROOTFS" >&2; exit 2; }
work_tmpfs=$(mktemp -d "$tmpfs/quorvel-bulk-bench-XXXXXX")
work_root=$(mktemp -d "$rootfs/quorvel-bulk-bench-XXXXXX")
results=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bulk-results-XXXXXX")
trap 'rm -rf "$work_tmpfs" "$work_root" "$results"' EXIT
# The faces' facts kept by the warm-up run, as a user's later runs find them,
# in a cache folder of the benchmark's own.
export XDG_CACHE_HOME="$results/cache"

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
# Records figure $2 under the name $1, for the ranges.
keep() { echo "$2" >>"$results/$1"; }
range() { sort -n "$results/$1" | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s – %s", lo, hi }'; }
lowest() { sort -n "$results/$1" | head -n 1; }
# "met" when the lowest of figure $1 over the rounds is at least $2.
verdict() { awk -v x="$(lowest "$1")" -v g="$2" 'BEGIN { print (x >= g ? "met" : "not met") }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# gnuplot's polar chart of tables FIRST to LAST - 1, in the format given.
cat >"$results/plot.gp" <<'GP'
if (FORMAT eq "svg") set terminal svg size 553,385; else set terminal emf size 553,385
set polar
set angles degrees
set datafile separator ","
unset key
do for [i=FIRST:LAST-1] {
  set output sprintf("out/%06d.%s", i, FORMAT)
  plot sprintf("in/%06d.csv", i) skip 1 using (90-$3):2 with impulses
}
GP

# Each program's previous files are removed, and the removal synced, just
# before its own run: a removal still being written back slows the next
# run's making of files, and so every run starts alike.
fresh() { rm -rf out; mkdir out; sync -f .; }

# One run of tool $1 ("quorvel", "gnuplot" or "floor") in format $2 in the
# current folder (a work folder with the tables in in/), kept under the name
# $3: the rate without and with the final sync of the output's file system.
run() {
    fresh
    case $1 in
    quorvel)
        rmdir out # made by the run, as a user's run makes it
        a=$(now)
        "$render" -q -r in -d out -f "$2"
        ;;
    gnuplot)
        a=$(now)
        k=0
        while [ "$k" -lt "$cores" ]; do
            gnuplot -e "FORMAT='$2'; FIRST=$((k * n / cores)); LAST=$(((k + 1) * n / cores))" "$results/plot.gp" &
            k=$((k + 1))
        done
        wait
        ;;
    floor)
        # quorvel-render's own files' count and mean size, and its groups:
        # the room for two groups of 1,024 shared by the jobs.
        size=$(cat "$results/size-$2")
        a=$(now)
        "$floor" out "$n" "$size" "$cores" $((2048 / cores)) "$2" >/dev/null
        ;;
    esac
    b=$(now)
    sync -f out
    c=$(now)
    [ "$(ls out | wc -l)" -eq "$n" ] || { echo "$1 wrote $(ls out | wc -l) of $n files" >&2; exit 1; }
    if [ "$1" = quorvel ]; then
        echo $(($(cat out/* | wc -c) / n)) >"$results/size-$2"
    fi
    keep "$3-$1-nosync" "$(rate "$n" "$a" "$b")"
    keep "$3-$1-sync" "$(rate "$n" "$a" "$c")"
}

for fs in tmpfs root; do
    eval "dir=\$work_$fs"
    tables "$n" "$dir/in"
done
sync

for round in $(seq "$rounds"); do
    for fs in tmpfs root; do
        eval "dir=\$work_$fs"
        cd "$dir"
        for format in emf svg; do
            # Alternate rounds: the anchor first in every other round.
            if [ $((round % 2)) -eq 1 ]; then order="quorvel gnuplot floor"; else order="gnuplot floor quorvel"; fi
            [ -f "$results/size-$format" ] || run quorvel "$format" "warm-$fs"
            for tool in $order; do
                run "$tool" "$format" "$fs-$format"
            done
            for s in sync nosync; do
                keep "$fs-$format-vs-gnuplot-$s" \
                    "$(ratio "$(tail -n 1 "$results/$fs-$format-quorvel-$s")" "$(tail -n 1 "$results/$fs-$format-gnuplot-$s")")"
            done
            keep "$fs-$format-vs-floor" \
                "$(ratio "$(tail -n 1 "$results/$fs-$format-quorvel-sync")" "$(tail -n 1 "$results/$fs-$format-floor-sync")")"
            echo "round $round, $fs, $format: quorvel-render $(tail -n 1 "$results/$fs-$format-quorvel-sync") charts/s" \
                "($(tail -n 1 "$results/$fs-$format-quorvel-nosync") before the sync)," \
                "gnuplot on $cores processes $(tail -n 1 "$results/$fs-$format-gnuplot-sync")" \
                "($(tail -n 1 "$results/$fs-$format-gnuplot-nosync")), floor $(tail -n 1 "$results/$fs-$format-floor-sync")"
        done
    done
done

# The jobs' scaling: N EMF files, N / 5 PNG files, on the tmpfs.
cd "$work_tmpfs"
tables "$n" in-emf
tables $((n / 5)) in-png
for round in $(seq "$rounds"); do
    for format in emf png; do
        count=$n
        [ "$format" = png ] && count=$((n / 5))
        jobs="1 2 4 8 $cores"
        [ $((round % 2)) -eq 0 ] && jobs="$cores 8 4 2 1"
        for j in $jobs; do
            fresh
            rmdir out
            a=$(now)
            "$render" -q -j "$j" -r "in-$format" -d out -f "$format"
            b=$(now)
            keep "scale-$format-$j" "$(rate "$count" "$a" "$b")"
        done
        keep "scale-$format" "$(ratio "$(tail -n 1 "$results/scale-$format-$cores")" "$(tail -n 1 "$results/scale-$format-1")")"
    done
done

echo
echo "Goals (the range over $rounds rounds; met when the lowest round meets it):"
for fs in tmpfs root; do
    goal=3
    [ "$fs" = root ] && goal=1.3
    for format in emf svg; do
        echo "  $fs, $format: quorvel-render $(range "$fs-$format-quorvel-sync") charts/s, gnuplot on $cores processes $(range "$fs-$format-gnuplot-sync"), floor writer $(range "$fs-$format-floor-sync")"
        echo "    against gnuplot, both synced: $(range "$fs-$format-vs-gnuplot-sync") × (goal ≥ $goal ×: $(verdict "$fs-$format-vs-gnuplot-sync" "$goal"))"
        echo "    against gnuplot, neither synced: $(range "$fs-$format-vs-gnuplot-nosync") ×"
        echo "    against the floor writer: $(range "$fs-$format-vs-floor") × (goal ≥ 0.9 ×: $(verdict "$fs-$format-vs-floor" 0.9))"
    done
done
for format in emf png; do
    goal=8
    [ "$format" = png ] && goal=6
    line="  jobs, $format on tmpfs:"
    for j in 1 2 4 8 "$cores"; do
        line="$line -j $j $(range "scale-$format-$j");"
    done
    echo "$line charts/s"
    echo "    -j $cores against -j 1: $(range "scale-$format") × (goal ≥ $goal ×: $(verdict "scale-$format" "$goal"))"
done

# The peak resident memory for 10 and for 100,000 inputs, all in one folder.
cd "$work_tmpfs"
tables 10 ten
tables 100000 many
for round in $(seq "$rounds"); do
    for set in ten many; do
        rm -rf out
        keep "peak-$set" "$(/usr/bin/time -f %M "$render" -q -r "$set" -d out -f emf 2>&1 >/dev/null | tail -n 1)"
        [ "$(ls out | wc -l)" -eq "$(ls "$set" | wc -l)" ] || { echo "$set: not every file written" >&2; exit 1; }
    done
    keep peak-ratio "$(ratio "$(tail -n 1 "$results/peak-many")" "$(tail -n 1 "$results/peak-ten")")"
done
echo "  peak resident memory: 10 inputs $(range peak-ten) KiB, 100,000 inputs $(range peak-many) KiB," \
    "ratio $(range peak-ratio) (goal ≤ 1.10: $(awk -v x="$(sort -n "$results/peak-ratio" | tail -n 1)" 'BEGIN { print (x <= 1.10 ? "met" : "not met") }'))"
