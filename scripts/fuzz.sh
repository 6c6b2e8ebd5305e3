#!/usr/bin/env bash
# A short fuzz run of the loader: builds the libFuzzer target with clang
# (preset "fuzz": AddressSanitizer and UndefinedBehaviorSanitizer), writes the
# seed corpus and runs one fuzzing process per worker for FUZZ_SECONDS
# (default 180) on a shared corpus in build-fuzz/run. Prints the executions,
# the time and the crashes. Any crash, timeout or out-of-memory fails the
# script; its input stays in build-fuzz/run/crashes and is also written as
# fuzz/regressions/<name>.hex, to be committed so that the replay test keeps it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-180}
workers=${FUZZ_WORKERS:-2}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

run=build-fuzz/run
rm -rf "$run/logs" "$run/crashes"
mkdir -p "$run/corpus" "$run/crashes" "$run/logs"
start=$SECONDS
pids=()
for i in $(seq 1 "$workers"); do
  build-fuzz/fuzz/fuzz_wavload -dict=fuzz/wav.dict -max_total_time="$seconds" -max_len=4096 \
    -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$run/crashes/" \
    "$run/corpus" build-fuzz/fuzz/seeds >"$run/logs/worker-$i.log" 2>&1 &
  pids+=($!)
done
failed=0
for p in "${pids[@]}"; do
  wait "$p" || failed=1
done
elapsed=$((SECONDS - start))

execs=$(awk '/stat::number_of_executed_units:/ {n += $2} END {print n + 0}' "$run"/logs/worker-*.log)
crashes=$(find "$run/crashes" -type f | wc -l)
echo "fuzz_wavload: $execs executions in ${elapsed} s on $workers workers," \
  "$(find "$run/corpus" -type f | wc -l) corpus inputs, $crashes crashes"

if [ "$failed" -ne 0 ] || [ "$crashes" -ne 0 ]; then
  for f in "$run"/crashes/*; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    {
      echo "# $name, found by scripts/fuzz.sh on $(date -u +%Y-%m-%d)"
      od -An -v -tx1 "$f"
    } >"fuzz/regressions/$name.hex"
    echo "kept $f as fuzz/regressions/$name.hex:"
    cat "fuzz/regressions/$name.hex"
  done
  for log in "$run"/logs/worker-*.log; do
    echo "== $log"
    grep -B2 -A30 -m1 -E 'ERROR|check failed|deadly signal|Timeout|out-of-memory' "$log" || tail -40 "$log"
  done
  exit 1
fi
