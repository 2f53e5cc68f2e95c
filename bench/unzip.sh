#!/bin/bash
# Extracting and testing the corpus archive with the Zip engine, side by side
# with unzip, unzip -t, 7z x and 7z t.
#
# Usage: bench/unzip.sh [RUNS]          (default 3 runs each, the best wall time is kept)
# Env:   CORPUS=/tmp/quorvalen-corpus   the files (built by make_corpus.sh when missing)
#        BENCH_UNZIP=path               the engine's bench program (default: a release
#                                       build in build/bench, made when missing)
#        WORK=/tmp/quorvalen-bench-unzip  scratch folder (archive and extracted trees)
#
# The archive is written once by zip -6 (what other programs produce) and kept
# between runs. Every tool extracts into an empty folder on the same file
# system with a warm page cache. Reported per tool: wall time, CPU time (user +
# system), peak memory, and the ratio to unzip (extract) or unzip -t (test).
# Goals: extract at most 0.5 x unzip's wall time, test at most 0.35 x unzip -t's.
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-3}
CORPUS=${CORPUS:-/tmp/quorvalen-corpus}
WORK=${WORK:-/tmp/quorvalen-bench-unzip}
QV=${BENCH_UNZIP:-$ROOT/build/bench/bench/bench_unzip}

if [ ! -d "$CORPUS/big" ]; then
  bash "$ROOT/bench/make_corpus.sh" "$CORPUS"
fi
if [ ! -x "$QV" ]; then
  cmake -S "$ROOT" -B "$ROOT/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQV_SANITIZE=OFF -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
  cmake --build "$ROOT/build/bench" --target bench_unzip -j2 >/dev/null
fi
mkdir -p "$WORK"
ARCHIVE=$WORK/corpus.zip
if [ ! -f "$ARCHIVE" ]; then
  (cd "$CORPUS" && zip -q -r -6 "$ARCHIVE" .)
fi
echo "archive: $ARCHIVE ($(stat -c %s "$ARCHIVE") bytes, $(unzip -Z1 "$ARCHIVE" | wc -l) entries)"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# best NAME CLEAN-FOLDER COMMAND...: runs COMMAND $RUNS times, keeps the best wall time.
declare -A WALL
best() {
  local name=$1 clean=$2; shift 2
  local bestWall= bestLine=
  for _ in $(seq "$RUNS"); do
    [ -n "$clean" ] && rm -rf "$clean" && mkdir -p "$clean"
    sync
    local line
    /usr/bin/time -o "$WORK/time.txt" -f "%e %U %S %M" "$@" >/dev/null 2>&1 || true
    line=$(tail -1 "$WORK/time.txt")
    local wall=${line%% *}
    if [ -z "$bestWall" ] || awk "BEGIN{exit !($wall < $bestWall)}"; then bestWall=$wall; bestLine=$line; fi
  done
  read -r wall user sys mem <<<"$bestLine"
  WALL[$name]=$wall
  printf '%-12s wall %6.2f s   cpu %6.2f s   peak %7.1f MiB\n' "$name" "$wall" \
    "$(awk "BEGIN{print $user + $sys}")" "$(awk "BEGIN{print $mem / 1024}")"
}

OUT=$WORK/out
echo "-- extract"
best "quorvalen x" "$OUT" "$QV" x "$ARCHIVE" "$OUT"
diff -r -q "$CORPUS" "$OUT" >/dev/null && echo "   (tree identical to the corpus)" || echo "   TREE DIFFERS"
best "unzip" "$OUT" unzip -qq -o "$ARCHIVE" -d "$OUT"
best "7z x" "$OUT" 7z x -y -bd -o"$OUT" "$ARCHIVE"
rm -rf "$OUT"
echo "-- test"
best "quorvalen t" "" "$QV" t "$ARCHIVE"
best "unzip -t" "" unzip -tqq "$ARCHIVE"
best "7z t" "" 7z t -bd "$ARCHIVE"
echo "-- ratios (goal: extract <= 0.50, test <= 0.35)"
awk "BEGIN{printf \"extract: %.2f x unzip    (7z x: %.2f x unzip)\n\", ${WALL[quorvalen x]} / ${WALL[unzip]}, ${WALL[7z x]} / ${WALL[unzip]}}"
awk "BEGIN{printf \"test:    %.2f x unzip -t (7z t: %.2f x unzip -t)\n\", ${WALL[quorvalen t]} / ${WALL[unzip -t]}, ${WALL[7z t]} / ${WALL[unzip -t]}}"
