#!/bin/bash
# Opening an archive of 200,000 entries in the restore browser: read, sort by
# folder, parent folders, tree and list filled, first paint (offscreen).
# Median of RUNS (default 3). Goal: at most 2 s. Prints the figure; never
# fails for being slow.
#
# Usage: bench/restore_browser.sh [RUNS]
# Env:   BENCH_BROWSER=path                  the driver (default: the release build's)
#        WORK=/tmp/quorvalen-bench-browser   scratch folder; the archive is kept there
#        ENTRIES=200000                      members in the archive
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-3}
WORK=${WORK:-/tmp/quorvalen-bench-browser}
ENTRIES=${ENTRIES:-200000}
BENCH=${BENCH_BROWSER:-$ROOT/build/release/bench/window/bench_restore_browser}

if [ ! -x "$BENCH" ]; then
  echo "restore_browser.sh: $BENCH is missing (make release)" >&2
  exit 1
fi
mkdir -p "$WORK/home"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_STATE_HOME="$WORK/home/.state"
echo "load before: $(uptime)"
QT_QPA_PLATFORM=offscreen "$BENCH" "$WORK" "$RUNS" "$ENTRIES"
echo "load after:  $(uptime)"
