#!/usr/bin/env bash
# Installs the Debian 12 packages Hushpad needs to build, run and test.
# Installs only what is missing; uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev
  libsndfile1-dev libpulse-dev libfftw3-dev qt6-l10n-tools qt6-tools-dev
  fonts-noto-cjk fonts-ipafont-gothic qt6-translations-l10n
  # tests: headless display, a private sound server, benchmarks, fuzzing
  xvfb xauth pulseaudio pulseaudio-utils
  libbenchmark-dev clang libclang-rt-14-dev python3
  # hushpad-cli's archive formats read back by other programs than libsndfile
  sox flac
  # real recorded music for the repair and click-finder benchmarks
  wesnoth-1.16-music singularity-music drascula-music hyperrogue-music asc-music
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
