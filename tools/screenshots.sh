#!/usr/bin/env bash
# Screenshots of the program's windows on a virtual X display.
#   tools/screenshots.sh OUTPUT_FOLDER [BUILD_FOLDER]
# Builds nothing: runs every screenshot driver (qv_shots_<family>, built with
# the tests from tests/ui/<family>/*Shots.cpp) of BUILD_FOLDER (default
# build/test) under xvfb-run with the real X platform; each driver saves one
# PNG per window into OUTPUT_FOLDER. Look at the pictures afterwards.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 OUTPUT_FOLDER [BUILD_FOLDER]" >&2
  exit 2
fi
out=$1
build=${2:-build/test}

if ! command -v xvfb-run >/dev/null; then
  echo "screenshots: xvfb-run is missing (run tools/install-deps)" >&2
  exit 1
fi
mapfile -t drivers < <(find "$build/tests/ui" -maxdepth 1 -type f -name 'qv_shots_*' -perm -u+x | sort)
if [ ${#drivers[@]} -eq 0 ]; then
  echo "screenshots: no drivers under $build/tests/ui (build the tests first)" >&2
  exit 1
fi

mkdir -p "$out"
status=0
for driver in "${drivers[@]}"; do
  echo "screenshots: $(basename "$driver")"
  # Each driver gets its own server; 24-bit colour, a screen large enough
  # for every window at its natural size.
  if ! QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
      xvfb-run -a -s "-screen 0 1600x1200x24 -dpi 96" "$driver" "$out"; then
    echo "screenshots: $(basename "$driver") failed" >&2
    status=1
  fi
done
exit $status
