#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench/), runs them and prints one
# table: each operation's time beside the limit it is held to, both measured
# in the same run, and their ratio (time / limit; above 1 is over the limit).
#
#   scripts/bench.sh [--small] [--reps N] [--json FILE] [--filter REGEX]
#
# --small runs on a one-minute long recording instead of an hour (quick, and
# the limits still apply); --reps sets how often each benchmark runs (the
# table shows medians; runs are interleaved so that the machine's moods fall
# on both sides of a comparison alike); --json keeps the raw results;
# --filter runs only the benchmarks whose names match. The long recording's
# WAV file (635 MB) is written into a temporary folder that is removed at the
# end.
set -euo pipefail
cd "$(dirname "$0")/.."

small=()
reps=5
json=""
filter=()
while [ $# -gt 0 ]; do
  case "$1" in
    --small) small=(--small) ;;
    --reps) reps="$2"; shift ;;
    --json) json="$2"; shift ;;
    --filter) filter=(--benchmark_filter="$2"); shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DHUSHPAD_BUILD_TESTS=OFF -DHUSHPAD_BUILD_BENCH=ON >/dev/null
cmake --build build-bench --target hushpad_bench -- -j2 >/dev/null

out="${json:-$(mktemp)}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"; [ -n "$json" ] || rm -f "$out"' EXIT
TMPDIR="$scratch" build-bench/bench/hushpad_bench "${small[@]}" "${filter[@]}" \
  --benchmark_repetitions="$reps" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$out"

python3 - "$out" <<'EOF'
import json
import re
import statistics
import sys

# Each row: the operation, its benchmark, and what it is held to: the
# benchmark of the plain operation it is compared with, times a factor, or
# (with no benchmark) a time in seconds. Rows whose benchmarks did not run
# are left out.
ROWS = [
    ("load, summary included", "load/long", "1.25 x one read() of the file", "read_file/long", 1.25),
    ("load, summary included", "load/long", "1.1 x one read() into a frame array", "read_file_zeroed/long", 1.1),
    ("erase (log), journal included", "erase/log_one_minute",
     "2 x memcpy + write() of the view", "copy_and_write/one_minute", 2.0),
    ("erase (hold), journal included", "erase/hold_one_minute",
     "2 x memcpy + write() of the view", "copy_and_write/one_minute", 2.0),
    ("undo", "undo/one_minute", "2 x memcpy + write() of the view", "copy_and_write/one_minute", 2.0),
    ("undo", "undo/one_minute", "1.2 x erase (log) of the view", "erase/log_one_minute", 1.2),
    ("undo, whole recording", "undo/whole_recording", "1.2 x erase (log) of the view",
     "erase/log_whole_recording", 1.2),
    ("erase (log), 1 s view after a 10 min one", "erase/log_one_second_after_ten_minutes", "3 ms", None, 3e-3),
    ("save (fsync)", "save/long", "1.25 x one write() of the file", "write_file/long", 1.25),
    ("save (fsync)", "save/long", "1.25 x write() + fsync of the file", "write_fsync_file/long", 1.25),
    ("save over an existing file", "save_over_existing/long",
     "1.25 x write() + fsync + rename over a file", "write_fsync_rename_over_existing/long", 1.25),
    ("excerpt", "excerpt/ten_seconds", "1.5 x one write() of its bytes", "write_file/ten_seconds", 1.5),
    ("wdraw (columns), whole recording", "wdraw_columns/long_view",
     "2 x wdraw (columns), 1 s view", "wdraw_columns/one_second_view", 2.0),
    ("wdraw (columns), 1 s view", "wdraw_columns/one_second_view",
     "1/20 x one stroke per frame (columns), 1 s view", "stroke_per_frame_columns/one_second_view", 1 / 20),
    ("wdraw (painted), whole recording", "wdraw_painted/long_view",
     "2 x wdraw (painted), 1 s view", "wdraw_painted/one_second_view", 2.0),
    ("wdraw (painted), 1 s view", "wdraw_painted/one_second_view",
     "1/20 x one stroke per frame (painted), 1 s view", "stroke_per_frame_painted/one_second_view", 1 / 20),
    # Held to nothing; shown for reference.
    ("wdraw (columns), 10 s view", "wdraw_columns/ten_second_view", None, None, None),
    ("one stroke per frame (columns), 1 s view", "stroke_per_frame_columns/one_second_view", None, None, None),
    ("one stroke per frame (painted), 1 s view", "stroke_per_frame_painted/one_second_view", None, None, None),
    ("erase (log), whole recording", "erase/log_whole_recording", None, None, None),
    ("erase (log), 1 s view", "erase/log_one_second", None, None, None),
    ("summary build", "summary_build/long", None, None, None),
    ("summary build", "summary_build/short", None, None, None),
    ("summary update", "summary_update/one_second", None, None, None),
    ("save without fsync", "save_without_fsync/long", None, None, None),
    ("one write() of the file", "write_file/long", None, None, None),
    ("write() + fsync of the file", "write_fsync_file/long", None, None, None),
    ("one read() of the file", "read_file/long", None, None, None),
    ("one read() into a frame array", "read_file_zeroed/long", None, None, None),
    ("write() + fsync + rename over a file", "write_fsync_rename_over_existing/long", None, None, None),
    ("memcpy + write() of the view", "copy_and_write/one_minute", None, None, None),
]

data = json.load(open(sys.argv[1]))
UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
runs, labels, peak, undo_extra = {}, {}, None, None
for b in data["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name = re.sub(r"/iterations:\d+", "", b["run_name"].removesuffix("/real_time"))
    if name.startswith("load_peak_memory"):
        peak = (b.get("peak_bytes", -1), b.get("frames_bytes", 0))
        continue
    if name == "undo/whole_recording" and "extra_bytes" in b:
        undo_extra = max(undo_extra or 0, b["extra_bytes"])
    runs.setdefault(name, []).append(b["real_time"] * UNIT[b["time_unit"]])
    labels[name] = b.get("label", "")
median = {name: statistics.median(times) for name, times in runs.items()}


def show(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


table = [("operation", "size", "time", "limit", "", "ratio", "")]
over = 0
for op, name, limit_text, ref, factor in ROWS:
    if name not in median:
        continue
    t = median[name]
    size = labels[name].split(",")[0]
    if factor is None or (ref is not None and ref not in median):
        table.append((op, size, show(t), "", "", "", ""))
        continue
    limit = median[ref] * factor if ref is not None else factor
    ratio = t / limit
    over += ratio > 1
    table.append((op, size, show(t), limit_text, show(limit), f"{ratio:.2f}", "ok" if ratio <= 1 else "OVER"))

widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
for row in table:
    print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())
if peak:
    grew, frames = peak
    extra = grew / frames - 1 if frames else 0
    limit_ok = grew <= frames * 1.05
    over += not limit_ok
    print(f"\nload peak memory: {grew / 2**20:.1f} MiB for {frames / 2**20:.1f} MiB of frames "
          f"({extra * 100:+.1f} %; limit +5 %) {'ok' if limit_ok else 'OVER'}")
if undo_extra is not None:
    limit_ok = 0 <= undo_extra <= 64 * 2**20
    over += not limit_ok
    print(f"undo extra memory, whole recording: {undo_extra / 2**20:.1f} MiB (limit 64 MiB) "
          f"{'ok' if limit_ok else 'OVER'}")
ctx = data.get("context", {})
print(f"\ntimes: median wall time of each benchmark's runs; long recording: "
      f"{ctx.get('long recording', '?')}; {ctx.get('num_cpus', '?')} CPUs, load average "
      f"{', '.join(f'{x:.2f}' for x in ctx.get('load_avg', []))}")
sys.exit(1 if over else 0)
EOF
