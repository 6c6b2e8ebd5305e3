#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Hushpad and runs every test
# headless (widgets on Qt's offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
ctest --output-on-failure --timeout 600
