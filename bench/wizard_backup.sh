#!/bin/bash
# A backup of the corpus started from the wizard (offscreen, the progress
# window showing) against the headless /Backup of the same job, alternating,
# medians of RUNS (default 3). Goal: wizard / headless at most 1.05.
#
# Usage: bench/wizard_backup.sh [RUNS]
# Env:   CORPUS=/tmp/quorvalen-corpus    the files (built by make_corpus.sh when missing)
#        BENCH_WIZARD=path               the driver (default: the release build's)
#        WORK=/tmp/quorvalen-bench-wizard  scratch folder
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-3}
CORPUS=${CORPUS:-/tmp/quorvalen-corpus}
WORK=${WORK:-/tmp/quorvalen-bench-wizard}
BENCH=${BENCH_WIZARD:-$ROOT/build/release/bench/window/bench_wizard_backup}

if [ ! -d "$CORPUS/big" ]; then
  bash "$ROOT/bench/make_corpus.sh" "$CORPUS"
fi
if [ ! -x "$BENCH" ]; then
  echo "wizard_backup.sh: $BENCH is missing (make release)" >&2
  exit 1
fi
rm -rf "$WORK"
mkdir -p "$WORK/home/run"
chmod 700 "$WORK/home/run"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_STATE_HOME="$WORK/home/.state"
export XDG_DATA_HOME="$WORK/home/.local/share" XDG_RUNTIME_DIR="$WORK/home/run"
echo "load before: $(uptime)"
QT_QPA_PLATFORM=offscreen "$BENCH" "$CORPUS" "$WORK" "$RUNS"
echo "load after:  $(uptime)"
rm -rf "$WORK"
