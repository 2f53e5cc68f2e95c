#!/bin/bash
# The unattended backup of the corpus, side by side with zip.
#
# Usage: bench/backup.sh [RUNS]         (default 3 runs each, the best is kept)
# Env:   CORPUS=/tmp/quorvalen-corpus   the files (built by make_corpus.sh when missing)
#        QV_BINARY=path                 the program to measure (default: a release build
#                                       in build/bench-backup, made when missing)
#        WORK=/tmp/quorvalen-bench-backup  scratch folder (archives, job files, home)
#
# Every tool writes a new archive of the same tree into the same folder, with
# a warm page cache. quorvalen runs as a scheduled task would: /Backup /Job,
# Medium compression (deflate level 6 like zip -6), no verify. Rows:
#   Normal        the archive marks of every file are recorded afterwards
#   Copy          no archive marks to record
#   Normal+verify the archive is read back and tested after writing
# Goals: Normal at most 0.35 x zip's wall time with an archive no larger,
# Copy at most 0.3 x, Normal with verify at most 0.45 x.
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-3}
CORPUS=${CORPUS:-/tmp/quorvalen-corpus}
WORK=${WORK:-/tmp/quorvalen-bench-backup}
QV=${QV_BINARY:-$ROOT/build/bench-backup/src/startup/quorvalen}

if [ ! -d "$CORPUS/big" ]; then
  bash "$ROOT/bench/make_corpus.sh" "$CORPUS"
fi
if [ ! -x "$QV" ]; then
  cmake -S "$ROOT" -B "$ROOT/build/bench-backup" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQV_SANITIZE=OFF -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null
  cmake --build "$ROOT/build/bench-backup" --target quorvalen -j2 >/dev/null
fi
command -v zip >/dev/null || { echo "missing zip" >&2; exit 1; }

rm -rf "$WORK"
mkdir -p "$WORK/out" "$WORK/home"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_STATE_HOME="$WORK/home/.state"

job() { # job NAME TYPE VERIFY
  cat > "$WORK/$1.qv" <<JOB
[Included Folders]
$CORPUS

[Options]
Backup Zip File = $WORK/out/$1.zip
Add Date to File Name = False
Add Time to File Name = False
Backup Type = $2
Report Type = 1
Compression Level = Medium
Hidden and System Files = True
Verify Zip File = $3
JOB
}
job normal 0 False
job copy 1 False
job verify 0 True

now() { date +%s.%N; }
best=()
# time_best LABEL COMMAND...: the best wall time of RUNS runs, archive removed before each.
time_best() {
  local label=$1; shift
  local best_time=""
  for ((i = 0; i < RUNS; i++)); do
    rm -f "$WORK"/out/*
    local start end
    start=$(now)
    "$@" >/dev/null 2>"$WORK/stderr" || { echo "$label failed:" >&2; cat "$WORK/stderr" >&2; exit 1; }
    end=$(now)
    local t
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best_time" ] || (( $(echo "$t < $best_time" | bc -l) )); then best_time=$t; fi
  done
  echo "$best_time"
}

echo "corpus: $CORPUS ($(find "$CORPUS" -type f | wc -l) files, $(du -sb "$CORPUS" | cut -f1) bytes), best of $RUNS"
zip_time=$(time_best zip bash -c "cd '$CORPUS' && zip -r -q -6 '$WORK/out/zip.zip' ." )
(cd "$CORPUS" && zip -r -q -6 "$WORK/out/zip.zip" .)
zip_size=$(stat -c %s "$WORK/out/zip.zip")

row() { # row LABEL JOBNAME GOAL
  local t size ratio
  t=$(time_best "$1" "$QV" /Backup "/Job$WORK/$2.qv")
  "$QV" /Backup "/Job$WORK/$2.qv" >/dev/null
  size=$(stat -c %s "$WORK/out/$2.zip")
  ratio=$(echo "$t / $zip_time" | bc -l)
  printf '%-22s %8.2f s %14d bytes   %5.2f x zip   goal %.2f x  %s\n' "quorvalen $1" "$t" "$size" \
    "$ratio" "$3" "$( (( $(echo "$ratio <= $3" | bc -l) )) && echo met || echo MISSED)"
}
printf '%-22s %8.2f s %14d bytes\n' "zip -r -q -6" "$zip_time" "$zip_size"
row Normal normal 0.35
row Copy copy 0.30
row "Normal+verify" verify 0.45
