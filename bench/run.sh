#!/bin/bash
# The side-by-side benchmarks (`make bench`): each area's script in turn.
#
# Usage: bench/run.sh [RELEASE_BUILD]   (default build/release)
# The release build folder provides the program and the bench_* drivers.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/release}" 2>/dev/null && pwd || echo "$ROOT/build/release")
export QV_BINARY=${QV_BINARY:-$BUILD/src/startup/quorvalen}
export BENCH_ZIP=${BENCH_ZIP:-$BUILD/bench/bench_zip}
export BENCH_DISC=${BENCH_DISC:-$BUILD/bench/bench_disc}
export BENCH_WINDOW=${BENCH_WINDOW:-$BUILD/bench/window/bench_progress_window}
export BENCH_BROWSER=${BENCH_BROWSER:-$BUILD/bench/window/bench_restore_browser}
export BENCH_WIZARD=${BENCH_WIZARD:-$BUILD/bench/window/bench_wizard_backup}
status=0

# section NAME SCRIPT [ARGS...]: runs one area's script when it exists.
section() {
  local name=$1 script=$2; shift 2
  [ -f "$ROOT/bench/$script" ] || return 0
  echo "==== $name ===="
  bash "$ROOT/bench/$script" "$@" || { echo "$name: failed" >&2; status=1; }
  echo
}

section "Zip" zip.sh
section "Restore and verify" restore.sh
section "Calculate" calculate.sh
section "Backup" backup.sh
section "Disc writing" disc.sh
section "Progress window" progress_window.sh
section "Restore browser" restore_browser.sh
section "Wizard backup" wizard_backup.sh
exit $status
