#!/bin/bash
# A backup of the corpus behind the progress window (offscreen) against the
# same backup with no window, alternating, medians of RUNS (default 3).
# Goal: window / headless at most 1.05.
#
# Usage: bench/progress_window.sh [RUNS]
# Env:   CORPUS=/tmp/quorvalen-corpus    the files (built by make_corpus.sh when missing)
#        BENCH_WINDOW=path               the driver (default: the release build's)
#        WORK=/tmp/quorvalen-bench-window  scratch folder
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-3}
CORPUS=${CORPUS:-/tmp/quorvalen-corpus}
WORK=${WORK:-/tmp/quorvalen-bench-window}
BENCH=${BENCH_WINDOW:-$ROOT/build/release/bench/window/bench_progress_window}

if [ ! -d "$CORPUS/big" ]; then
  bash "$ROOT/bench/make_corpus.sh" "$CORPUS"
fi
if [ ! -x "$BENCH" ]; then
  echo "progress_window.sh: $BENCH is missing (make release)" >&2
  exit 1
fi
rm -rf "$WORK"
mkdir -p "$WORK/home"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_STATE_HOME="$WORK/home/.state"
echo "load before: $(uptime)"
QT_QPA_PLATFORM=offscreen "$BENCH" "$CORPUS" "$WORK" "$RUNS"
echo "load after:  $(uptime)"
rm -rf "$WORK"
