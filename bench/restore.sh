#!/bin/bash
# Restore and verify, side by side with unzip and 7z, on two trees: the mixed
# corpus and a many-small-files tree (26,000 files of 0.1-8 KB).
#
# Usage: bench/restore.sh [RUNS]        (default 3 runs each; the median is kept)
# Env:   CORPUS=/tmp/quorvalen-corpus   the mixed files (built by make_corpus.sh when missing)
#        SMALL=/tmp/quorvalen-small-files  the small files (built by make_small_files.sh)
#        TREES="corpus small"           which trees to measure
#        QV_BINARY=path                 the program to measure (default: a release build
#                                       in build/bench, made when missing)
#        WORK=/tmp/quorvalen-bench-restore  scratch folder (archives and restored trees)
#
# Each archive is written once by zip (deflate level 6, the usual choice of
# other programs) and kept between runs. Each tool restores into an empty
# folder on the same file system; the page cache is warm for every tool
# alike. The tools take turns within each round, so a change in the
# machine's load falls on all of them. The load average is printed with the
# figures: the machine may be shared.
# Goals: restore at most 0.4 x unzip's wall time, verify at most 0.25 x
# unzip -t's.
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-3}
CORPUS=${CORPUS:-/tmp/quorvalen-corpus}
SMALL=${SMALL:-/tmp/quorvalen-small-files}
TREES=${TREES:-corpus small}
WORK=${WORK:-/tmp/quorvalen-bench-restore}
QV=${QV_BINARY:-$ROOT/build/bench/src/startup/quorvalen}

for tool in unzip zip 7z bc; do command -v $tool >/dev/null || { echo "missing $tool" >&2; exit 1; }; done
if [ ! -x "$QV" ]; then
  cmake -S "$ROOT" -B "$ROOT/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_WERROR=OFF \
    -DQV_SANITIZE=OFF -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null
  cmake --build "$ROOT/build/bench" --target quorvalen -j2 >/dev/null
fi
mkdir -p "$WORK"
export HOME=$WORK/home          # keep the program's settings and log out of the user's
mkdir -p "$HOME"

# tree_of NAME: the folder of a tree, built when missing.
tree_of() {
  case $1 in
  corpus)
    if [ ! -d "$CORPUS/big" ]; then
      bash "$ROOT/bench/make_corpus.sh" "$CORPUS" >&2
    fi
    echo "$CORPUS" ;;
  small)
    [ -d "$SMALL/area0" ] || bash "$ROOT/bench/make_small_files.sh" "$SMALL" >&2
    echo "$SMALL" ;;
  *) echo "unknown tree $1" >&2; exit 1 ;;
  esac
}

# timed NAME COMMAND...: runs the command once into an empty $WORK/out,
# appends its wall time in seconds to $WORK/NAME.times, fails on a non-zero exit.
timed() {
  local name=$1; shift
  rm -rf "$WORK/out"; mkdir -p "$WORK/out"
  sync
  cat "$ARCHIVE" >/dev/null     # the archive in the page cache for every tool alike
  local start end
  start=$(date +%s.%N)
  if ! "$@" >"$WORK/$name.log" 2>&1; then
    echo "$name failed (exit $?), see $WORK/$name.log" >&2; exit 1
  fi
  end=$(date +%s.%N)
  echo "$end - $start" | bc >>"$WORK/$name.times"
}

median() { sort -g "$WORK/$1.times" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
ratio() { echo "scale=2; $1 / $2" | bc; }

for tree in $TREES; do
  DIR=$(tree_of "$tree")
  ARCHIVE=$WORK/$tree.zip
  if [ ! -s "$ARCHIVE" ]; then
    echo "writing $ARCHIVE ..."
    (cd "$DIR" && zip -r -q "$ARCHIVE.part" .) && mv "$ARCHIVE.part" "$ARCHIVE"
  fi
  echo "==== $tree: $ARCHIVE ($(stat -c %s "$ARCHIVE") bytes, $(unzip -Z1 "$ARCHIVE" | wc -l) entries)"
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
  rm -f "$WORK"/*.times
  for ((i = 0; i < RUNS; i++)); do
    timed unzip      unzip -q "$ARCHIVE" -d "$WORK/out"
    timed 7z_x       7z x -y -bd -bso0 -bsp0 -o"$WORK/out" "$ARCHIVE"
    timed qv_restore "$QV" /Restore "/Source$ARCHIVE" "/Dest$WORK/out"
    # The restored tree must be the original, byte for byte.
    diff -r -q "$DIR" "$WORK/out" >/dev/null || { echo "restored tree differs from $DIR" >&2; exit 1; }
    timed unzip_t    unzip -tq "$ARCHIVE"
    timed 7z_t       7z t -bd -bso0 -bsp0 "$ARCHIVE"
    timed qv_verify  "$QV" /Verify "/Source$ARCHIVE"
  done
  rm -rf "$WORK/out"
  echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
  declare -A T=()
  for name in unzip 7z_x qv_restore unzip_t 7z_t qv_verify; do T[$name]=$(median "$name"); done
  printf '%-28s %9s %9s   (median of %d)\n' "operation" "seconds" "x unzip" "$RUNS"
  printf '%-28s %9.2f %9s\n' "unzip -q"           "${T[unzip]}"      "1.00"
  printf '%-28s %9.2f %9s\n' "7z x"               "${T[7z_x]}"       "$(ratio "${T[7z_x]}" "${T[unzip]}")"
  printf '%-28s %9.2f %9s   (goal 0.40)\n' "quorvalen /Restore" "${T[qv_restore]}" "$(ratio "${T[qv_restore]}" "${T[unzip]}")"
  printf '%-28s %9.2f %9s\n' "unzip -tq"          "${T[unzip_t]}"    "1.00"
  printf '%-28s %9.2f %9s\n' "7z t"               "${T[7z_t]}"       "$(ratio "${T[7z_t]}" "${T[unzip_t]}")"
  printf '%-28s %9.2f %9s   (goal 0.25)\n' "quorvalen /Verify" "${T[qv_verify]}" "$(ratio "${T[qv_verify]}" "${T[unzip_t]}")"
  echo
done
