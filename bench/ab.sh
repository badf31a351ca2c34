#!/usr/bin/env bash
# Compares two builds (or a build and BuDDy) on one workload: runs A, B, A, B, ... alternately, one
# process per run, and prints each round and the median of the rounds' ratios B/A. The host's speed
# moves by a third within minutes, so only runs that follow each other are compared: the median of
# the per-round ratios moves far less than the ratio of two medians.
#
#   bench/ab.sh ROUNDS WORKLOAD SIZE A B
#
# A and B each name one driver: cxx:DIR:ENGINE (DIR/bench/ddbench ENGINE, e.g. engine tarn-defaults,
# tarn or buddy) or java:DIR (JavaBench against DIR/libtarn.so, DIR/tarn.jar and
# DIR/java-bench.jar), where DIR is a build directory such as build-bench or a copy of it. Set CORE
# to pin every run to that core with taskset (the JVM's compiler threads then share it).
#
#   cp -r build-bench /tmp/before            # then change and rebuild build-bench
#   bench/ab.sh 10 milner 200 cxx:/tmp/before:tarn-defaults cxx:build-bench:tarn-defaults
set -euo pipefail

if [ $# -ne 5 ]; then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
rounds=$1 workload=$2 size=$3

# The command line of a driver spec.
command_of() {
  local kind dir engine
  IFS=: read -r kind dir engine <<<"$1"
  case "$kind" in
    cxx) echo "$dir/bench/ddbench $engine" ;;
    java) echo "${JAVA_HOME:+$JAVA_HOME/bin/}java -Dtarn.library=$(realpath "$dir")/libtarn.so -cp $dir/tarn.jar:$dir/java-bench.jar JavaBench" ;;
    *) echo "unknown driver: $1" >&2; exit 2 ;;
  esac
}

# Milliseconds of one run (the fourth field of the driver's line); a wrong count stops the script.
time_of() {
  local line
  # shellcheck disable=SC2086
  line=$(${CORE:+taskset -c "$CORE"} $1 "$workload" "$size") || { echo "run failed: $1: $line" >&2; exit 1; }
  echo "$line" | awk '{print $4}'
}

a=$(command_of "$4")
b=$(command_of "$5")
ratios=()
for round in $(seq "$rounds"); do
  ta=$(time_of "$a")
  tb=$(time_of "$b")
  ratio=$(awk -v x="$tb" -v y="$ta" 'BEGIN { printf "%.3f", x / y }')
  ratios+=("$ratio")
  echo "round $round: A $ta ms, B $tb ms, B/A $ratio"
done
printf '%s\n' "${ratios[@]}" | sort -g | awk '
  { r[NR] = $1 }
  END { m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
        printf "B/A: median %.3f of %d rounds (min %.3f, max %.3f)\n", m, NR, r[1], r[NR] }'
