#!/bin/bash
# Restore and verify of the corpus archive, side by side with unzip and 7z.
#
# Usage: bench/restore.sh [RUNS]        (default 3 runs each, the best is kept)
# Env:   CORPUS=/tmp/quorvalen-corpus   the files (built by make_corpus.sh when missing)
#        QV_BINARY=path                 the program to measure (default: a release build
#                                       in build/bench, made when missing)
#        WORK=/tmp/quorvalen-bench-restore  scratch folder (archive and restored trees)
#
# The archive is written once by zip (deflate level 6, the usual choice of
# other programs) and kept between runs. Each tool restores into an empty
# folder on the same file system; the page cache is warm for every tool alike.
# Goals: restore at most 0.5 x unzip's wall time, verify at most 0.35 x
# unzip -t's.
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-3}
CORPUS=${CORPUS:-/tmp/quorvalen-corpus}
WORK=${WORK:-/tmp/quorvalen-bench-restore}
QV=${QV_BINARY:-$ROOT/build/bench/src/app/startup/quorvalen}

if [ ! -d "$CORPUS/big" ]; then
  bash "$ROOT/bench/make_corpus.sh" "$CORPUS"
fi
if [ ! -x "$QV" ]; then
  cmake -S "$ROOT" -B "$ROOT/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_WERROR=OFF \
    -DQV_SANITIZE=OFF -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null
  cmake --build "$ROOT/build/bench" --target quorvalen -j2 >/dev/null
fi
for tool in unzip zip 7z; do command -v $tool >/dev/null || { echo "missing $tool" >&2; exit 1; }; done

mkdir -p "$WORK"
ARCHIVE=$WORK/corpus.zip
if [ ! -s "$ARCHIVE" ]; then
  echo "writing $ARCHIVE ..."
  (cd "$CORPUS" && zip -r -q "$ARCHIVE.part" .) && mv "$ARCHIVE.part" "$ARCHIVE"
fi
printf 'archive: %s (%s bytes, %s entries)\n' "$ARCHIVE" "$(stat -c %s "$ARCHIVE")" \
  "$(unzip -Z1 "$ARCHIVE" | wc -l)"
export HOME=$WORK/home          # keep the program's settings and log out of the user's
mkdir -p "$HOME"

# best_of NAME COMMAND...: runs the command RUNS times (a fresh output folder
# each time), prints the best wall time in seconds, fails on a non-zero exit.
best=""
best_of() {
  local name=$1; shift
  best=""
  for ((i = 0; i < RUNS; i++)); do
    rm -rf "$WORK/out"; mkdir -p "$WORK/out"
    local start end
    start=$(date +%s.%N)
    if ! "$@" >"$WORK/$name.log" 2>&1; then
      echo "$name failed (exit $?), see $WORK/$name.log" >&2; exit 1
    fi
    end=$(date +%s.%N)
    local t; t=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
}

declare -A T
best_of unzip      unzip -q "$ARCHIVE" -d "$WORK/out";                       T[unzip]=$best
best_of 7z_x       7z x -y -bd -bso0 -bsp0 -o"$WORK/out" "$ARCHIVE";          T[7z_x]=$best
best_of qv_restore "$QV" /Restore "/Source$ARCHIVE" "/Dest$WORK/out";         T[qv_restore]=$best
# The restored tree must be the corpus, byte for byte.
diff -r -q "$CORPUS" "$WORK/out" >/dev/null || { echo "restored tree differs from the corpus" >&2; exit 1; }
best_of unzip_t    unzip -tq "$ARCHIVE";                                      T[unzip_t]=$best
best_of 7z_t       7z t -bd -bso0 -bsp0 "$ARCHIVE";                           T[7z_t]=$best
best_of qv_verify  "$QV" /Verify "/Source$ARCHIVE";                           T[qv_verify]=$best
rm -rf "$WORK/out"

ratio() { echo "scale=2; $1 / $2" | bc; }
printf '\n%-28s %9s %9s\n' "operation" "seconds" "x unzip"
printf '%-28s %9.2f %9s\n' "unzip -q"           "${T[unzip]}"      "1.00"
printf '%-28s %9.2f %9s\n' "7z x"               "${T[7z_x]}"       "$(ratio "${T[7z_x]}" "${T[unzip]}")"
printf '%-28s %9.2f %9s   (goal 0.50)\n' "quorvalen /Restore" "${T[qv_restore]}" "$(ratio "${T[qv_restore]}" "${T[unzip]}")"
printf '%-28s %9.2f %9s\n' "unzip -tq"          "${T[unzip_t]}"    "1.00"
printf '%-28s %9.2f %9s\n' "7z t"               "${T[7z_t]}"       "$(ratio "${T[7z_t]}" "${T[unzip_t]}")"
printf '%-28s %9.2f %9s   (goal 0.35)\n' "quorvalen /Verify" "${T[qv_verify]}" "$(ratio "${T[qv_verify]}" "${T[unzip_t]}")"
