#!/usr/bin/env bash
# Times hushpad-cli on generated recordings and prints each figure beside the
# limit it is held to:
#   - `repair` of a one-hour file (find, repair, write): at most 12 s;
#   - ten ten-minute files with --out-dir and --jobs 2: at most 0.6 x the
#     same ten files with --jobs 1, measured in the same run.
#
#   scripts/bench-cli.sh [--small] [--reps N]
#
# --small uses one minute and ten one-minute files instead (quick; the
# one-hour limit is then scaled to the length). --reps runs each measurement
# N times (default 3) and shows the median. The recordings (44100 Hz
# stereo: a few tones, noise and a click every few seconds, 1.7 GB at full
# size) and every output are written into a temporary folder that is removed
# at the end. hushpad-cli is built in Release in build-bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

long=3600
short=600
reps=3
while [ $# -gt 0 ]; do
  case "$1" in
    --small) long=60; short=60 ;;
    --reps) reps="$2"; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DHUSHPAD_BUILD_TESTS=OFF -DHUSHPAD_BUILD_BENCH=ON >/dev/null
cmake --build build-bench --target hushpad-cli -- -j2 >/dev/null
cli=$PWD/build-bench/src/cli/hushpad-cli

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# A ten-second block repeated to the length asked for.
python3 - "$scratch" "$long" "$short" <<'EOF_PY'
import math, os, struct, sys
folder, long_s, short_s = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rate = 44100
n = rate * 10
seed = 12345
frames = bytearray()
for i in range(n):
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    noise = (seed >> 16) % 401 - 200
    t = i / rate
    l = 6000 * math.sin(2 * math.pi * 220 * t) + 3000 * math.sin(2 * math.pi * 331 * t) + noise
    r = 5000 * math.sin(2 * math.pi * 165 * t) + 2500 * math.sin(2 * math.pi * 497 * t) - noise
    if i % (rate * 3) < 6:  # a short click every three seconds
        l = 30000 if i % 2 else -30000
    frames += struct.pack('<hh', int(l), int(r))
block = bytes(frames)

def write(path, seconds):
    size = seconds * rate * 4
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', size + 36) + b'WAVEfmt ' +
                struct.pack('<IHHIIHH', 16, 1, 2, rate, rate * 4, 4, 16) + b'data' + struct.pack('<I', size))
        for _ in range(seconds // 10):
            f.write(block)
        f.write(block[: (seconds % 10) * rate * 4])

write(os.path.join(folder, 'long.wav'), long_s)
os.makedirs(os.path.join(folder, 'ten'))
for k in range(10):
    write(os.path.join(folder, 'ten', f'take{k}.wav'), short_s)
EOF_PY
mkdir -p "$scratch/out"

# seconds of wall time of one command
timed() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>"$scratch/stderr" || { cat "$scratch/stderr" >&2; exit 1; }
  local end=$EPOCHREALTIME
  python3 -c "print($end - $start)"
}

one=() serial=() parallel=()
for _ in $(seq 1 "$reps"); do
  one+=("$(timed "$cli" repair "$scratch/long.wav" "$scratch/out/long.wav")")
  rm -f "$scratch/out/long.wav"
  serial+=("$(timed "$cli" repair --jobs 1 --out-dir "$scratch/out" "$scratch"/ten/*.wav)")
  rm -f "$scratch"/out/*
  parallel+=("$(timed "$cli" repair --jobs 2 --out-dir "$scratch/out" "$scratch"/ten/*.wav)")
  rm -f "$scratch"/out/*
done

python3 - "$long" "$short" "${one[*]}" "${serial[*]}" "${parallel[*]}" <<'EOF_PY'
import os, statistics, sys
long_s, short_s = int(sys.argv[1]), int(sys.argv[2])
one, serial, parallel = (statistics.median(float(x) for x in a.split()) for a in sys.argv[3:6])
rows = [
    (f"repair, {long_s // 60} min file", one, 12.0 * long_s / 3600, f"12 s per hour"),
    (f"ten {short_s // 60} min files, --jobs 2", parallel, 0.6 * serial, f"0.6 x --jobs 1 ({serial:.2f} s)"),
]
over = 0
print(f"{'operation':34} {'time':>8}  {'limit':>8}  {'':26} ratio")
for name, t, limit, text in rows:
    ratio = t / limit
    over += ratio > 1
    print(f"{name:34} {t:7.2f}s  {limit:7.2f}s  {text:26} {ratio:.2f} {'ok' if ratio <= 1 else 'OVER'}")
print(f"\nmedian of {len(sys.argv[3].split())} runs; {os.cpu_count()} CPUs, load average "
      f"{', '.join(f'{x:.2f}' for x in os.getloadavg())}")
sys.exit(1 if over else 0)
EOF_PY
