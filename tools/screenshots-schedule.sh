#!/usr/bin/env bash
# Saves a picture of the schedule sheet and of the trigger dialog in its
# states into the folder given as the argument, on a real X server (Xvfb).
# Builds nothing: build the schedule_screenshots target first, e.g.
#   cmake --build build/test --target schedule_screenshots
# Usage: tools/screenshots-schedule.sh <folder> [build folder, default build/test]
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 <folder for the pictures> [build folder]" >&2
  exit 2
fi
out=$1
build=${2:-build/test}
driver=$build/tests/ui/schedule/schedule_screenshots
if [ ! -x "$driver" ]; then
  echo "screenshots-schedule: $driver is missing; build the schedule_screenshots target" >&2
  exit 2
fi
if ! command -v xvfb-run >/dev/null; then
  echo "screenshots-schedule: xvfb-run is missing (package xvfb; run tools/install-deps)" >&2
  exit 2
fi
# A sanitizer build would report what the X and D-Bus libraries keep until exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$driver" "$out"
