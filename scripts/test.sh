#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Hushpad and runs every test
# headless: the test suite (widgets on Qt's offscreen platform, playback
# through a private sound server), then the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short fuzz run of
# the loader (FUZZ_SECONDS, default 180; 0 skips all fuzzing) and of the
# clicks file of hushpad-cli (FUZZ_CLICKS_SECONDS, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

echo "== build and test"
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default
log=build/Testing/Temporary/LastTest.log
echo "hostile input: $(grep -c 'PASS   : TestWavLoad::load(' "$log") files loaded through the window," \
  "$(grep -m1 -o 'replay_wavload: [0-9]* inputs replayed' "$log" | cut -d' ' -f2-) by the loader's fuzz check," \
  "$(grep -m1 -o 'replay_clicks: [0-9]* inputs replayed' "$log" | cut -d' ' -f2-) by the clicks-file check," \
  "$(grep -c 'PASS   : TestClicksFile::refused(' "$log") malformed clicks files refused with their line," \
  "$(grep -c 'PASS   : TestFaults::fault(' "$log") faults injected with every earlier file unchanged"

echo "== sanitizer build and test"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

if [ "${FUZZ_SECONDS:-180}" != 0 ]; then
  echo "== fuzz the loader and the clicks file"
  scripts/fuzz.sh
fi
